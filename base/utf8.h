// UTF-8 decoding shared by Go-style quoting and the JSON writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace veltorune::base {

// Decodes the UTF-8 sequence at s[i] into *rune and returns its length; returns 0 for a byte that
// starts no valid sequence (a stray continuation byte, a truncated sequence, an overlong form, a
// surrogate or a value beyond U+10FFFF). i must be below s.size().
size_t DecodeRune(std::string_view s, size_t i, uint32_t* rune);

}  // namespace veltorune::base
