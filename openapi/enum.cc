/*
 * Looks a value up in its type's allowed texts and, if none matches exactly, returns an error
 * listing them.
 */
#include "openapi/enum.h"

#include "openapi/validation.h"

namespace veltorune::openapi {

base::ErrorPtr EnumBase::Check(const std::string_view* allowed, size_t n) const {
  for (size_t i = 0; i < n; ++i) {
    if (allowed[i] == *this) return nullptr;
  }
  return EnumError("", kInBody, *this, std::vector<std::string>(allowed, allowed + n));
}

}  // namespace veltorune::openapi
