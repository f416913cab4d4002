// Records that the networking API's records share: `NetworkStringMapEntry` (labels and
// annotations, a JSON object of string members), `NetworkMatchExpression` (one selector term:
// key, free-text operator, values) and `NetworkMetadata` (labels, annotations, version and the
// API's three dates) of networks, subnets, routes and network policies.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "openapi/datetime.h"
#include "openapi/record.h"

namespace veltorune::ipam_models {

// Answers Validate and ContextValidate only; it has no byte form of its own.
struct NetworkStringMapEntry : openapi::StringMap {
  using StringMap::StringMap;
};

// "key" and "operator" are left out when empty; "values" is always written (null when absent).
// No check looks into a term.
struct NetworkMatchExpression : openapi::Record<NetworkMatchExpression> {
  std::string Key;
  std::string Operator;
  std::optional<std::vector<std::string>> Values;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("key", &NetworkMatchExpression::Key, "Key"),
                      openapi::Field("operator", &NetworkMatchExpression::Operator, "Operator"),
                      openapi::Field("values", &NetworkMatchExpression::Values, "Values"));
};

// The dates are the API's: held by reference and left out when absent, checked for their form
// by Validate and refused in a request by ContextValidate.
struct NetworkMetadata : openapi::Record<NetworkMetadata> {
  NetworkStringMapEntry Annotations;
  std::optional<openapi::DateTime> CreatedAt;
  std::optional<openapi::DateTime> DeleteRequestedAt;
  NetworkStringMapEntry Labels;
  std::optional<openapi::DateTime> UpdatedAt;
  std::string Version;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("annotations", &NetworkMetadata::Annotations, "Annotations"),
      openapi::Field("createdAt", &NetworkMetadata::CreatedAt, "CreatedAt", openapi::kReadOnly),
      openapi::Field("deleteRequestedAt", &NetworkMetadata::DeleteRequestedAt, "DeleteRequestedAt",
                     openapi::kReadOnly),
      openapi::Field("labels", &NetworkMetadata::Labels, "Labels"),
      openapi::Field("updatedAt", &NetworkMetadata::UpdatedAt, "UpdatedAt", openapi::kReadOnly),
      openapi::Field("version", &NetworkMetadata::Version, "Version"));
};

}  // namespace veltorune::ipam_models

// The engine's code for these records is compiled once, in shared_records.cc.
namespace veltorune {
extern template class openapi::Record<ipam_models::NetworkMatchExpression>;
extern template class openapi::Record<ipam_models::NetworkMetadata>;
}  // namespace veltorune
