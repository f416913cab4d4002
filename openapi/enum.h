// Enumerations of API records: named string types with a fixed, ordered list of allowed values.
// A value may hold any text; only Validate tests it (exactly: case matters, nothing trimmed).
//
//   struct V1IPFamily : openapi::PointerEnum<V1IPFamily> {
//     using PointerEnum::PointerEnum;
//     static constexpr std::string_view kValues[] = {"IP_FAMILY_UNSPECIFIED", "IPv4", "IPv6"};
//   };
//
// PointerEnum adds Pointer() (the workload API's enumerations have it); the networking and
// object storage enumerations derive from Enum<E> and have no Pointer. The allowed values are a
// constant table: nothing is built at start-up.
#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/format.h"
#include "openapi/formats.h"

namespace veltorune::openapi {

// What every enumeration is: a string.
class EnumBase : public std::string {
 public:
  EnumBase() = default;
  EnumBase(std::string s) : std::string(std::move(s)) {}  // NOLINT: a value is its text
  EnumBase(std::string_view s) : std::string(s) {}        // NOLINT
  EnumBase(const char* s) : std::string(s) {}             // NOLINT

  friend void AppendFormat(std::string& out, const EnumBase& v, const base::FormatSpec& spec) {
    base::AppendValue(out, static_cast<const std::string&>(v), spec);
  }

 protected:
  // The single failure (code 606, no name, location "body") when the value is not allowed.
  base::ErrorPtr Check(const std::string_view* allowed, size_t n) const;
};

template <class E>
class Enum : public EnumBase {
 public:
  using EnumBase::EnumBase;

  base::ErrorPtr Validate(const FormatRegistry* formats = nullptr) const {
    (void)formats;
    return Check(std::data(E::kValues), std::size(E::kValues));
  }
  base::ErrorPtr ContextValidate(const base::ContextPtr& ctx,
                                 const FormatRegistry* formats = nullptr) const {
    (void)ctx, (void)formats;
    return nullptr;
  }
};

template <class E>
class PointerEnum : public Enum<E> {
 public:
  using Enum<E>::Enum;

  // A new optional holding a copy of the value.
  std::optional<E> Pointer() const { return static_cast<const E&>(*this); }
};

}  // namespace veltorune::openapi
