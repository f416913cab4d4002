/*
 * Converts between raw bytes and padded base64 text by moving 24 bits at a time, three bytes
 * against four characters. Both directions rest on kAlphabet, from which the reverse table is
 * built at compile time; decoding stops at the first bad group and reports a byte offset into the
 * input.
 */
#include "openapi/base64.h"

#include <array>
#include <cstdint>

#include "base/format.h"

namespace veltorune::openapi {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Characters outside the alphabet map to -1. That includes "=", so padding in a wrong place is
// refused by the ordinary lookup.
constexpr std::array<int8_t, 256> kDecode = [] {
  std::array<int8_t, 256> t{};
  t.fill(-1);
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return t;
}();

base::ErrorPtr IllegalAt(size_t offset) {
  return base::Errorf("illegal base64 data at input byte %d", offset);
}

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts matter where char is signed: a byte above 127 would otherwise spread its sign over
    // the higher bits.
    const uint32_t v = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const size_t rest = bytes.size() - i;
  // One byte left gives two characters and "==", two give three and "=". "M" (77) yields 19 and
  // 16, hence "TQ==".
  if (rest > 0) {
    uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

base::Result<std::string> DecodeBase64(std::string_view text) {
  // Reports where the incomplete group starts: a text of 6 characters fails at offset 4.
  if (text.size() % 4 != 0) return IllegalAt(text.size() / 4 * 4);
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int8_t d[4];
    int pad = 0;
    for (size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      if (c == '=' && last && k >= 2) {
        // Padding only at the end: "x===" is not valid, nor "xx=x".
        if (k == 2 && text[i + 3] != '=') return IllegalAt(i + 2);
        ++pad;
        d[k] = 0;
        continue;
      }
      if (pad > 0) return IllegalAt(i + k);
      d[k] = kDecode[static_cast<unsigned char>(c)];
      if (d[k] < 0) return IllegalAt(i + k);
    }
    const uint32_t v = static_cast<uint32_t>(d[0]) << 18 | static_cast<uint32_t>(d[1]) << 12 |
                       static_cast<uint32_t>(d[2]) << 6 | static_cast<uint32_t>(d[3]);
    out += static_cast<char>(v >> 16);
    // Each "=" stands for one byte less in the last group.
    if (pad < 2) out += static_cast<char>((v >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(v & 0xFF);
  }
  return out;
}

}  // namespace veltorune::openapi
