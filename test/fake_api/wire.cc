/*
 * Turns raw request text into values and values back into wire text for the fake server. Query
 * strings go through ParseForm, which splits them and hands each half to PercentDecode; times and
 * base64 have a parser and a formatter each. The parsers hold no state and report bad input as
 * nullopt instead of throwing, leaving the caller to choose the error answer. StatusRecordBody
 * builds the JSON of such an answer and falls back on GrpcCodeForStatus for its code.
 */
#include "test/fake_api/wire.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

namespace veltorune::fake_api {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The padding sign is not in the alphabet and gives -1 like any foreign character, so Base64Decode
// has to deal with padding before it calls this.
int Base64Value(char c) {
  auto pos = kBase64Alphabet.find(c);
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

// Reads exactly `width` decimal digits at `pos`.
std::optional<int> Digits(std::string_view text, size_t pos, size_t width) {
  // Too short a text ends here, so ParseTime can ask for fixed positions before it knows the
  // length.
  if (pos + width > text.size()) return std::nullopt;
  int value = 0;
  for (size_t i = pos; i < pos + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::optional<std::string> PercentDecode(std::string_view text, bool plus_as_space) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: in "a%4" the sign is at 1 and the size is 3, so 1 +
      // 2 >= 3 refuses it.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = HexValue(text[i + 1]);
      int lo = HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plus_as_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<Params> ParseForm(std::string_view text, bool plus_as_space) {
  Params params;
  size_t start = 0;
  // The bound is inclusive so that text ending in '&' finishes with one empty, skipped pair. The
  // last pair sets start to size + 1, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view pair = text.substr(start, end - start);
    if (!pair.empty()) {
      // Splitting comes before decoding, so an escaped '&' or '=' stays part of the data. Only the
      // first '=' divides: "a=b=c" gives the value "b=c", and a bare "a" gives an empty value.
      size_t eq = pair.find('=');
      auto key = PercentDecode(pair.substr(0, eq), plus_as_space);
      auto value =
          PercentDecode(eq == std::string_view::npos ? "" : pair.substr(eq + 1), plus_as_space);
      if (!key || !value) return std::nullopt;
      params.emplace_back(std::move(*key), std::move(*value));
    }
    start = end + 1;
  }
  return params;
}

std::optional<std::string> FindParam(const Params& params, std::string_view key) {
  for (const auto& [k, v] : params) {
    if (k == key) return v;
  }
  return std::nullopt;
}

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts to uint8_t keep bytes of 0x80 and above from being sign-extended into the
    // neighbouring bits. "Man" becomes 24 bits and comes out as "TWFu".
    uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out.push_back(kBase64Alphabet[(n >> shift) & 63]);
  }
  size_t rest = bytes.size() - i;
  // One or two bytes are left over. They are padded with zero bits, and '=' fills the group up to
  // four: "M" gives "TQ==" and "Ma" gives "TWE=".
  if (rest > 0) {
    uint32_t n = uint8_t(bytes[i]) << 16;
    if (rest == 2) n |= uint8_t(bytes[i + 1]) << 8;
    out.push_back(kBase64Alphabet[(n >> 18) & 63]);
    out.push_back(kBase64Alphabet[(n >> 12) & 63]);
    out.push_back(rest == 2 ? kBase64Alphabet[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    std::array<int, 4> v{};
    int pad = 0;
    for (int j = 0; j < 4; ++j) {
      char c = text[i + j];
      // Padding counts only in the last two places of the last group; anywhere else '=' falls
      // through to Base64Value and is refused.
      if (c == '=' && last && j >= 2) {
        ++pad;
        v[j] = 0;
        continue;
      }
      if (pad > 0) return std::nullopt;  // data after padding
      v[j] = Base64Value(c);
      if (v[j] < 0) return std::nullopt;
    }
    uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<char>((n >> 16) & 0xff));
    // Each padding sign stands for one byte fewer, so "TQ==" yields one byte and "TWE=" two.
    if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 0xff));
    if (pad < 1) out.push_back(static_cast<char>(n & 0xff));
  }
  return out;
}

bool ValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    size_t len;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is invalid, and the loop below may then read len
    // bytes without a further check.
    if (i + len > text.size()) return false;
    for (size_t j = 1; j < len; ++j) {
      auto cc = static_cast<unsigned char>(text[i + j]);
      if ((cc & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82 and ends as
      // 0x20AC.
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // kMin is indexed by the sequence length. C0 80 decodes to 0, below the 0x80 that two bytes
    // must reach, and is refused.
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

bool EqualsFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII letters only and ignores the locale; other bytes must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool IsMediaType(std::string_view content_type, std::string_view media_type) {
  std::string_view base = content_type.substr(0, content_type.find(';'));
  while (!base.empty() && (base.back() == ' ' || base.back() == '\t')) base.remove_suffix(1);
  while (!base.empty() && (base.front() == ' ' || base.front() == '\t')) base.remove_prefix(1);
  return EqualsFold(base, media_type);
}

std::string FormatTime(Clock::time_point t) {
  // Rounding down instead of towards zero keeps the fraction non-negative before 1970: -1 ms
  // becomes second -1 plus 999 ms.
  auto ms = std::chrono::floor<std::chrono::milliseconds>(t);
  auto secs = std::chrono::floor<std::chrono::seconds>(ms);
  std::time_t tt = Clock::to_time_t(secs);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>((ms - secs).count()));
  return buf;
}

std::optional<Clock::time_point> ParseTime(std::string_view text) {
  using namespace std::chrono;
  auto year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
  auto hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // All digit groups were found, the last ending at 18, so these indexes lie within the text.
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  year_month_day ymd{std::chrono::year(*year), std::chrono::month(unsigned(*month)),
                     std::chrono::day(unsigned(*day))};
  // ok() knows the month lengths and leap years, so 30 February fails here. A leap second written
  // as 60 is refused too.
  if (!ymd.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  size_t pos = 19;
  nanoseconds fraction{0};
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    size_t begin = pos;
    // The first digit is worth 100,000,000 ns, so ".25" adds 200,000,000 and 50,000,000. After
    // nine digits the scale is 0, and further digits are accepted without effect.
    int64_t scale = 100000000;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      fraction += nanoseconds((text[pos] - '0') * scale);
      scale /= 10;
      ++pos;
    }
    if (pos == begin) return std::nullopt;
  }
  minutes offset{0};
  if (pos < text.size() && text[pos] == 'Z') {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    auto oh = Digits(text, pos + 1, 2), om = Digits(text, pos + 4, 2);
    // Digits has checked only the two number groups; the colon between them is tested here.
    if (!oh || !om || pos + 3 >= text.size() || text[pos + 3] != ':' || *oh > 23 || *om > 59) {
      return std::nullopt;
    }
    offset = hours(*oh) + minutes(*om);
    if (text[pos] == '-') offset = -offset;
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  // The text gives local time, so the offset is subtracted: 12:00 at +02:00 is 10:00 UTC.
  auto tp = sys_days(ymd) + hours(*hour) + minutes(*minute) + seconds(*second) - offset;
  return time_point_cast<Clock::duration>(tp + fraction);
}

int GrpcCodeForStatus(int http_status) {
  switch (http_status) {
    case 400:
      return 3;  // INVALID_ARGUMENT
    case 401:
      return 16;  // UNAUTHENTICATED
    case 403:
      return 7;  // PERMISSION_DENIED
    case 404:
      return 5;  // NOT_FOUND
    case 405:
      return 12;  // UNIMPLEMENTED
    case 408:
      return 1;  // CANCELLED
    case 409:
      return 6;  // ALREADY_EXISTS
    case 413:
      return 8;  // RESOURCE_EXHAUSTED
    case 414:
      return 3;  // INVALID_ARGUMENT
    case 429:
      return 8;  // RESOURCE_EXHAUSTED
    case 500:
      return 13;  // INTERNAL
    case 501:
      return 12;  // UNIMPLEMENTED
    case 503:
      return 14;  // UNAVAILABLE
    case 504:
      return 4;  // DEADLINE_EXCEEDED
    default:
      break;
  }
  // Statuses without a case fall into ranges: 204 gives 0, 418 gives 9, and 302 or 502 gives 2.
  if (http_status >= 200 && http_status < 300) return 0;
  return http_status >= 400 && http_status < 500 ? 9 : 2;  // FAILED_PRECONDITION, UNKNOWN
}

// The ordered JSON type keeps members as inserted, so the text has a fixed order. In the details
// the field violations precede the request information, and either is left out when empty.
std::string StatusRecordBody(int http_status, std::string_view message, std::string_view request_id,
                             const std::vector<FieldViolation>& violations, int code) {
  using Ordered = nlohmann::ordered_json;
  Ordered details = Ordered::array();
  if (!violations.empty()) {
    Ordered list = Ordered::array();
    for (const auto& v : violations) {
      list.push_back(Ordered{{"description", v.description}, {"field", v.field}});
    }
    details.push_back(Ordered{{"fieldViolations", list}, {"@type", "veltorune.rpc.BadRequest"}});
  }
  if (!request_id.empty()) {
    details.push_back(Ordered{{"requestId", request_id}, {"@type", "veltorune.rpc.RequestInfo"}});
  }
  // A code of zero or more wins over the one derived from the status; the default of -1 asks for
  // the derived one.
  Ordered record{{"code", code >= 0 ? code : GrpcCodeForStatus(http_status)},
                 {"message", message},
                 {"details", details}};
  // Invalid UTF-8 in the message is replaced instead of making dump throw, so an error that quotes
  // raw request text can still be sent.
  return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace veltorune::fake_api
