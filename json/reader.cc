/*
 * Reads JSON text on demand: the caller asks for the value it expects next, and no tree is built
 * unless it calls ReadValue. After BeginObject or BeginArray, NextMember or NextItem comes before
 * each element until it returns false, at the end of the container or on an error. expect_value_
 * tells whether a value or such a step is due, and stack_ holds a flag byte per open container. A
 * failure sticks in failed_. Strings come back as views into the input, or into buffer_ when they
 * hold an escape; the next escaped string overwrites that buffer.
 */
#include "json/reader.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace veltorune::json {
namespace {

constexpr auto kSpace = [] {
  std::array<bool, 256> space{};
  space[' '] = space['\t'] = space['\n'] = space['\r'] = true;
  return space;
}();

// The cast matters where char is signed: a byte from 0x80 would otherwise index before the table.
bool IsSpace(char c) { return kSpace[static_cast<unsigned char>(c)]; }

// The bytes a string holds as they are: printable ASCII but the quote and the backslash.
constexpr auto kPlain = [] {
  // 0x7F counts as plain, since JSON bars unescaped control bytes only below 0x20.
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

bool Plain(const char* p) { return kPlain[static_cast<unsigned char>(*p)]; }

#if defined(__SSE2__)
constexpr size_t kBlock = 16;

// The first of the kBlock bytes at p that is no plain one (a quote, a backslash, a control byte
// or one from 0x80), or kBlock when all are plain.
size_t PlainPrefix(const char* p) {
  // Reads all 16 bytes, at any alignment, so the caller must make sure that many are left.
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // As signed bytes, those below 0x20 and those from 0x80 are the ones less than 0x20.
  const __m128i stop = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
      _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));
  // One bit per byte, the first byte lowest: for a block that starts with ab" the lowest set bit
  // is bit 2, so the prefix is 2 long.
  const auto hits = static_cast<unsigned>(_mm_movemask_epi8(stop));
  return hits == 0 ? kBlock : static_cast<size_t>(std::countr_zero(hits));
}
#else
constexpr size_t kBlock = 8;

// The same a word at a time.
size_t PlainPrefix(const char* p) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  // The XOR turns each byte equal to the quote into zero, which the test below can find; the same
  // goes for the backslash. The lone v in that test marks the bytes from 0x80.
  const uint64_t quote = v ^ (kOnes * '"');
  const uint64_t backslash = v ^ (kOnes * '\\');
  // (x - ones) & ~x sets the high bit of each zero byte of x, and none below the lowest zero
  // byte; with 0x20s in place of the ones, of each byte below 0x20.
  const uint64_t hits = (((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
                         ((v - kOnes * 0x20) & ~v) | v) &
                        kHigh;
  if (hits == 0) return kBlock;
  if constexpr (std::endian::native == std::endian::little) {
    // The mark of byte n is bit 8n+7, so byte 2 gives 23 / 8 = 2.
    return static_cast<size_t>(std::countr_zero(hits)) / 8;  // the lowest byte comes first
  } else {
    // Here the first byte is the highest, where a borrow from a later byte can leave a false mark,
    // so the bytes are looked at again. A mark means that the block does hold a stop byte, which
    // ends the loop.
    size_t n = 0;
    while (kPlain[static_cast<unsigned char>(p[n])]) ++n;
    return n;
  }
}
#endif

// The string whose opening quote is at p when it is plain and closes within the block after
// the quote: its text, and p past its closing quote. Otherwise false, and nothing taken.
[[gnu::always_inline]] inline bool TakeShortString(const char*& p, const char* end,
                                                   std::string_view& s) {
  // The opening quote and a whole block after it must be readable, hence more than kBlock bytes.
  if (static_cast<size_t>(end - p) <= kBlock) return false;
  const size_t n = PlainPrefix(p + 1);
  if (n == kBlock || p[1 + n] != '"') return false;
  s = std::string_view(p + 1, n);
  // The 2 stands for both quotes: for "id" n is 2 and p moves by 4.
  p += n + 2;
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool InRange(const char* p, const char* end, unsigned lo, unsigned hi) {
  // Past the end counts as out of range, so a sequence cut off by the end of the text is refused.
  if (p >= end) return false;
  const auto u = static_cast<unsigned char>(*p);
  return u >= lo && u <= hi;
}

// The length of the UTF-8 sequence that starts at p (a byte from 0x80), or 0 when it is not
// well-formed: no overlong forms, no surrogates, nothing above U+10FFFF.
size_t Utf8Length(const char* p, const char* end) {
  const auto c = static_cast<unsigned char>(*p);
  const auto tail = [&](size_t n) {
    for (size_t i = 1; i <= n; ++i) {
      if (!InRange(p + i, end, 0x80, 0xBF)) return false;
    }
    return true;
  };
  if (c >= 0xC2 && c <= 0xDF) return tail(1) ? 2 : 0;
  // Some lead bytes narrow the second byte. After E0 it starts at A0, as a lower one would be an
  // overlong form of a code point below U+0800; after ED it ends at 9F, as A0 and up would be
  // surrogates. F0 and F4 bound the four-byte range in the same way.
  if (c == 0xE0) return InRange(p + 1, end, 0xA0, 0xBF) && tail(2) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return tail(2) ? 3 : 0;
  if (c == 0xED) return InRange(p + 1, end, 0x80, 0x9F) && tail(2) ? 3 : 0;
  if (c == 0xF0) return InRange(p + 1, end, 0x90, 0xBF) && tail(3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return tail(3) ? 4 : 0;
  if (c == 0xF4) return InRange(p + 1, end, 0x80, 0x8F) && tail(3) ? 4 : 0;
  // Stray continuation bytes, C0, C1 and everything from F5 end here.
  return 0;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits at p, or -1.
long Hex4(const char* p, const char* end) {
  if (end - p < 4) return -1;
  long v = 0;
  for (int i = 0; i < 4; ++i) {
    const int d = HexDigit(p[i]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// Takes a code point that is no surrogate; Unescape sees to that. U+20AC takes the third branch:
// 0xE0|0x2, 0x80|0x02 and 0x80|0x2C give E2 82 AC.
void AppendUtf8(std::string& out, long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The rest of a string from its first escape at p, unescaped into `buffer` after the plain
// part from `start`: true past the closing quote, false where the string is malformed. Kept
// apart so that the plain strings' path stays small.
[[gnu::noinline]] bool Unescape(const char*& p, const char* end, const char* start,
                                std::string& buffer) {
  // Drops what an earlier string left and copies the part already scanned, so that the buffer ends
  // up with the whole string.
  buffer.assign(start, p);
  while (p < end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"') {
      ++p;
      return true;
    }
    if (c < 0x20) return false;
    if (c >= 0x80) {
      const size_t n = Utf8Length(p, end);
      if (n == 0) return false;
      buffer.append(p, n);
      p += n;
      continue;
    }
    if (c != '\\') {
      // The byte at p is plain at this point, so the run is at least one byte long and the loop
      // moves on.
      const char* run = p;
      while (p < end && Plain(p)) ++p;
      buffer.append(run, p);
      continue;
    }
    // A backslash as the last byte has nothing to escape.
    if (++p == end) return false;
    const char e = *p++;
    switch (e) {
      case '"':
      case '\\':
      case '/':
        buffer += e;
        break;
      case 'b':
        buffer += '\b';
        break;
      case 'f':
        buffer += '\f';
        break;
      case 'n':
        buffer += '\n';
        break;
      case 'r':
        buffer += '\r';
        break;
      case 't':
        buffer += '\t';
        break;
      case 'u': {
        long cp = Hex4(p, end);
        if (cp < 0) return false;
        p += 4;
        // A low surrogate is valid only as the second half of a pair, which the next block
        // consumes whole.
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (end - p < 2 || p[0] != '\\' || p[1] != 'u') return false;
          const long low = Hex4(p + 2, end);
          if (low < 0xDC00 || low > 0xDFFF) return false;
          p += 6;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(buffer, cp);
        break;
      }
      default:
        return false;
    }
  }
  // The text ended before the closing quote.
  return false;
}

}  // namespace

// Keeps pointers into `text` and no copy, so the text must outlive the reader and the views it
// returns.
Reader::Reader(std::string_view text, const ParseOptions& options)
    : p_(text.data()), end_(text.data() + text.size()), max_depth_(options.max_depth) {}

// Failures share one error object, built on first use, which carries no position, unlike the
// message of Parse.
const base::ErrorPtr& Reader::Malformed() {
  static const base::ErrorPtr kMalformed = base::NewError("invalid JSON");
  return kMalformed;
}

// Moving p_ to the end leaves nothing for later scans to read. The result is always false, so that
// callers can write `return Fail()`.
bool Reader::Fail() {
  failed_ = true;
  p_ = end_;
  return false;
}

void Reader::SkipSpace() {
  while (p_ < end_ && IsSpace(*p_)) ++p_;
}

bool Reader::AtValueEnd() const { return p_ == end_ || IsSpace(*p_) || *p_ == '\0'; }

bool Reader::Expect(char c) {
  SkipSpace();
  if (p_ < end_ && *p_ == c) {
    ++p_;
    return true;
  }
  return Fail();
}

bool Reader::PeekPastSpace(Kind& kind) {
  if (failed_ || !expect_value_) return Fail();
  SkipSpace();
  if (p_ == end_) return Fail();
  // The first byte alone decides the kind; a negative entry refuses it. Whether the rest fits is
  // left to the read that follows.
  const int8_t k = internal::kOpens[static_cast<unsigned char>(*p_)];
  if (k < 0) return Fail();
  kind = static_cast<Kind>(k);
  return true;
}

bool Reader::ScanLiteral(std::string_view word) {
  // The length is tested first, so that memcmp stays within the text.
  if (static_cast<size_t>(end_ - p_) < word.size() ||
      std::memcmp(p_, word.data(), word.size()) != 0) {
    return Fail();
  }
  p_ += word.size();
  AfterValue();
  return true;
}

bool Reader::ReadNull() {
  Kind kind;
  if (!Peek(kind) || kind != Kind::kNull) return Fail();
  return ScanLiteral("null");
}

bool Reader::ReadBool(bool& b) {
  Kind kind;
  if (!Peek(kind) || kind != Kind::kBool) return Fail();
  b = *p_ == 't';
  return ScanLiteral(b ? "true" : "false");
}

bool Reader::ReadNumber(std::string_view& literal) {
  Kind kind;
  if (!Peek(kind) || kind != Kind::kNumber) return Fail();
  return ScanNumber(literal);
}

bool Reader::ReadString(std::string_view& s) {
  Kind kind;
  if (!Peek(kind) || kind != Kind::kString) return Fail();
  // TakeShortString leaves p_ on the quote when it gives up, so ScanString can start over from
  // there.
  if (!TakeShortString(p_, end_, s) && !ScanString(s)) return false;
  AfterValue();
  return true;
}

// Expects p_ on the first byte of a number, as established by Peek, and checks the grammar while
// it moves. The literal is a view and is not converted, except to test very large numbers.
bool Reader::ScanNumber(std::string_view& literal) {
  const char* start = p_;
  if (*p_ == '-') ++p_;
  const char* int_start = p_;
  // A leading zero stands alone: in [01] the 1 is left over, and Advance refuses it as neither a
  // comma nor a bracket.
  if (p_ < end_ && *p_ == '0') {
    ++p_;
  } else if (p_ < end_ && *p_ >= '1' && *p_ <= '9') {
    while (p_ < end_ && IsDigit(*p_)) ++p_;
  } else {
    return Fail();
  }
  const long int_digits = p_ - int_start;
  if (p_ < end_ && *p_ == '.') {
    ++p_;
    if (p_ == end_ || !IsDigit(*p_)) return Fail();
    while (p_ < end_ && IsDigit(*p_)) ++p_;
  }
  long exponent = 0;
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    bool negative = false;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) negative = *p_++ == '-';
    if (p_ == end_ || !IsDigit(*p_)) return Fail();
    for (; p_ < end_ && IsDigit(*p_); ++p_) {
      // Once the exponent reaches 100000 it stops growing but its digits are still consumed, so a
      // long one cannot overflow.
      if (exponent < 100000) exponent = exponent * 10 + (*p_ - '0');
    }
    if (negative) exponent = -exponent;
  }
  literal = std::string_view(start, static_cast<size_t>(p_ - start));
  // Parse refuses a number whose double is infinite; below 10^308 none is.
  if (int_digits + exponent > 308) {
    // The digit count is only an estimate, so strtod decides: "1e308" counts 309 and passes,
    // "1e309" is infinite and fails. The copy gives strtod the terminating zero that a view lacks.
    const std::string text(literal);
    if (std::isinf(std::strtod(text.c_str(), nullptr))) return Fail();
  }
  // Only the bare integer changes; "-0.0" keeps its text.
  if (literal == "-0") literal = "0";  // Parse holds an integer by its value
  AfterValue();
  return true;
}

bool Reader::ScanString(std::string_view& s) {
  ++p_;  // the opening quote
  const char* start = p_;
  while (p_ < end_) {
    // Whole blocks go first and the loop after them takes the tail, where fewer than kBlock bytes
    // are left to load.
    while (static_cast<size_t>(end_ - p_) >= kBlock) {  // a block of bytes a step
      const size_t plain = PlainPrefix(p_);
      p_ += plain;
      if (plain < kBlock) break;
    }
    while (p_ < end_ && Plain(p_)) ++p_;
    if (p_ == end_) break;
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      s = std::string_view(start, static_cast<size_t>(p_ - start));
      ++p_;
      return true;
    }
    if (c == '\\') break;
    if (c < 0x20) return Fail();
    const size_t n = Utf8Length(p_, end_);  // from 0x80
    if (n == 0) return Fail();
    // A valid sequence stays in place, and the scan resumes behind it, so text beyond ASCII needs
    // no copy.
    p_ += n;
  }
  // An escape: the rest goes through the buffer.
  if (p_ == end_ || !Unescape(p_, end_, start, buffer_)) return Fail();
  s = buffer_;
  return true;
}

// Expects p_ on the opening bracket. Clearing expect_value_ means that NextMember or NextItem has
// to come before a value is read.
bool Reader::Open(uint8_t level) {
  if (stack_.size() >= max_depth_) return Fail();
  ++p_;
  stack_.push_back(level);
  expect_value_ = false;
  return true;
}

bool Reader::BeginObject() {
  Kind kind;
  if (!Peek(kind) || kind != Kind::kObject) return Fail();
  return Open(kInObject);
}

bool Reader::BeginArray() {
  Kind kind;
  if (!Peek(kind) || kind != Kind::kArray) return Fail();
  return Open(0);
}

// Moves to the next element of the innermost container: 1 when one is to follow, 0 when the
// container was closed, -1 on failure.
inline int Reader::Advance(uint8_t in_object, char close) {
  // Also refuses calls out of turn, such as NextItem within an object or a second step before the
  // value of the first was read.
  if (failed_ || expect_value_ || stack_.empty() || (stack_.back() & kInObject) != in_object) {
    Fail();
    return -1;
  }
  SkipSpace();
  if (p_ == end_) {
    Fail();
    return -1;
  }
  if (*p_ == close) {
    ++p_;
    // expect_value_ is still false here, so the parent is ready for its own next step.
    stack_.pop_back();
    return 0;
  }
  // A comma is required from the second element on. In [1,] it is taken and a value is then due,
  // so the bracket fails as the start of one.
  if ((stack_.back() & kHasElements) != 0) {
    if (*p_ != ',') {
      Fail();
      return -1;
    }
    ++p_;
  }
  stack_.back() |= kHasElements;
  return 1;
}

bool Reader::NextMember(std::string_view& key) {
  // False means the end or a failure alike; callers tell them apart by failed_.
  if (Advance(kInObject, '}') <= 0) return false;
  SkipSpace();
  if (p_ == end_ || *p_ != '"') return Fail();
  if (!TakeShortString(p_, end_, key) && !ScanString(key)) return false;
  if (p_ != end_ && *p_ == ':') {  // the usual case: no space before the colon
    ++p_;
  } else if (!Expect(':')) {
    return false;
  }
  expect_value_ = true;
  return true;
}

bool Reader::NextItem() {
  if (Advance(0, ']') <= 0) return false;
  expect_value_ = true;
  return true;
}

// Passes over one value with all that it holds, checking it on the way. It loops instead of
// recursing: base is the depth at entry, and the value is done when stack_ is back at it. In
// [[1],2] the depth goes 1, 2, 1, 0 above base.
bool Reader::Skip() {
  const size_t base = stack_.size();
  std::string_view ignored;
  do {
    if (expect_value_) {
      Kind kind;
      if (!Peek(kind)) return false;
      bool ok = true;
      switch (kind) {
        case Kind::kNull:
          ok = ReadNull();
          break;
        case Kind::kBool: {
          bool b;
          ok = ReadBool(b);
          break;
        }
        case Kind::kNumber:
          ok = ScanNumber(ignored);
          break;
        case Kind::kString:
          ok = ReadString(ignored);
          break;
        case Kind::kArray:
          ok = Open(0);
          break;
        case Kind::kObject:
          ok = Open(kInObject);
          break;
      }
      if (!ok) return false;
    }
    // A step that returns false without a failure has closed a container, so the loop goes on with
    // its parent until an element is due or base is reached.
    while (stack_.size() > base) {
      const bool more = (stack_.back() & kInObject) != 0 ? NextMember(ignored) : NextItem();
      if (failed_) return false;
      if (more) break;
    }
  } while (stack_.size() > base);
  return !failed_;
}

// Finishes the text from any point, for instance midway through an object, and returns true once
// no container is open.
bool Reader::SkipRest() {
  while (!failed_) {
    if (expect_value_ && !Skip()) return false;
    if (stack_.empty()) return true;
    std::string_view ignored;
    if ((stack_.back() & kInObject) != 0) {
      // The result can be ignored, since the loop looks at failed_, expect_value_ and stack_
      // itself.
      NextMember(ignored);
    } else {
      NextItem();
    }
  }
  return false;
}

// Builds a Value by calling itself for each element. Open bounds the recursion, as it refuses
// containers beyond max_depth_.
base::Result<Value> Reader::ReadValue() {
  Kind kind;
  if (!Peek(kind)) return Malformed();
  switch (kind) {
    case Kind::kNull:
      if (!ReadNull()) return Malformed();
      return Value();
    case Kind::kBool: {
      bool b;
      if (!ReadBool(b)) return Malformed();
      return Value::Bool(b);
    }
    case Kind::kNumber: {
      std::string_view literal;
      if (!ScanNumber(literal)) return Malformed();
      return Value::Number(std::string(literal));
    }
    case Kind::kString: {
      std::string_view s;
      if (!ReadString(s)) return Malformed();
      return Value::String(std::string(s));
    }
    case Kind::kArray: {
      if (!Open(0)) return Malformed();
      Array items;
      while (NextItem()) {
        auto item = ReadValue();
        if (!item.ok()) return item.error();
        items.push_back(std::move(*item));
      }
      // NextItem also ends the loop on an error; without this test a broken array would pass as a
      // shorter one.
      if (failed_) return Malformed();
      return Value::MakeArray(std::move(items));
    }
    case Kind::kObject: {
      if (!Open(kInObject)) return Malformed();
      Object members;
      std::string_view key;
      while (NextMember(key)) {
        // Copied before the value is read, because an escaped string in the value would overwrite
        // the buffer that key may point into.
        std::string name(key);
        auto value = ReadValue();
        if (!value.ok()) return value.error();
        // Duplicates are all kept in document order; Find picks the last.
        members.emplace_back(std::move(name), std::move(*value));
      }
      if (failed_) return Malformed();
      return Value::MakeObject(std::move(members));
    }
  }
  return Malformed();
}

}  // namespace veltorune::json
