// Helpers for the record tests: date-times from text and the single failures that a
// validation result holds, in the order found.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "openapi/datetime.h"
#include "openapi/validation.h"

namespace veltorune::workload_models::testing_util {

inline openapi::DateTime At(std::string_view text) { return *openapi::DateTime::Parse(text); }

struct Failure {
  int32_t code;
  std::string name;
  std::string message;
  friend bool operator==(const Failure&, const Failure&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Failure& f) {
    return os << "{" << f.code << ", " << f.name << ", " << f.message << "}";
  }
};

// The single failures inside `err`, depth-first; a foreign error shows as code 0.
inline void AppendLeaves(const base::ErrorPtr& err, std::vector<Failure>& out) {
  if (!err) return;
  if (auto composite = base::As<openapi::CompositeError>(err)) {
    for (const auto& e : composite->errors()) AppendLeaves(e, out);
  } else if (auto single = base::As<openapi::ValidationError>(err)) {
    out.push_back({single->code(), single->name(), single->Message()});
  } else {
    out.push_back({0, "", err->Message()});
  }
}

inline std::vector<Failure> Leaves(const base::ErrorPtr& err) {
  std::vector<Failure> out;
  AppendLeaves(err, out);
  return out;
}

}  // namespace veltorune::workload_models::testing_util
