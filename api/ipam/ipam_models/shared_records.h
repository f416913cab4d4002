// Records that the networking API's resources share: `NetworkStringMapEntry` (labels and
// annotations, a JSON object of string members) and `NetworkMatchExpression` (one selector
// term: key, free-text operator, values). Neither has a check that can fail.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "openapi/record.h"

namespace veltorune::ipam_models {

// Answers Validate and ContextValidate only; it has no byte form of its own.
struct NetworkStringMapEntry : openapi::StringMap {
  using StringMap::StringMap;
};

// "key" and "operator" are left out when empty; "values" is always written (null when absent).
struct NetworkMatchExpression : openapi::Record<NetworkMatchExpression> {
  std::string Key;
  std::string Operator;
  std::optional<std::vector<std::string>> Values;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("key", &NetworkMatchExpression::Key, "Key"),
                      openapi::Field("operator", &NetworkMatchExpression::Operator, "Operator"),
                      openapi::Field("values", &NetworkMatchExpression::Values, "Values"));
};

}  // namespace veltorune::ipam_models
