// Result<T>: a value or an error, never both.
#pragma once

#include <cassert>
#include <utility>
#include <variant>

#include "base/error.h"

namespace veltorune::base {

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(ErrorPtr error) : v_(std::in_place_index<1>, std::move(error)) {  // NOLINT
    assert(std::get<1>(v_) != nullptr);
  }

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  // The error; null when ok().
  ErrorPtr error() const { return ok() ? nullptr : std::get<1>(v_); }

 private:
  std::variant<T, ErrorPtr> v_;
};

// For operations that return nothing but may fail: null means success.
using Status = ErrorPtr;

}  // namespace veltorune::base
