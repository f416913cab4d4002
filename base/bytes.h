// Byte comparison for the short texts the hot paths compare by the hundred (attribute and member
// names): words compared, the last one overlapping the one before, and no call into the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace veltorune::base {

namespace internal {
template <class Word>
Word LoadWord(const char* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
}  // namespace internal

// Whether the n bytes at a and at b are the same.
inline bool SameBytes(const char* a, const char* b, size_t n) {
  using internal::LoadWord;
  if (n >= 8) {
    for (; n > 8; n -= 8, a += 8, b += 8) {
      if (LoadWord<uint64_t>(a) != LoadWord<uint64_t>(b)) return false;
    }
    return LoadWord<uint64_t>(a + n - 8) == LoadWord<uint64_t>(b + n - 8);
  }
  if (n >= 4) {
    return LoadWord<uint32_t>(a) == LoadWord<uint32_t>(b) &&
           LoadWord<uint32_t>(a + n - 4) == LoadWord<uint32_t>(b + n - 4);
  }
  for (; n > 0; --n) {
    if (*a++ != *b++) return false;
  }
  return true;
}

}  // namespace veltorune::base
