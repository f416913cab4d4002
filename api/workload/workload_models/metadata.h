// Metadata and string maps of the workload API: `V1StringMapEntry` (labels, annotations,
// resource amounts, HTTP headers) and `V1Metadata`, which workloads, volume claims and
// instances carry.
#pragma once

#include <optional>
#include <string>

#include "openapi/record.h"

namespace veltorune::workload_models {

struct V1StringMapEntry : openapi::StringMap {
  using StringMap::StringMap;
};

// The dates are the API's: set in a response, refused in a request.
struct V1Metadata : openapi::Record<V1Metadata> {
  V1StringMapEntry Annotations;
  std::optional<openapi::DateTime> CreatedAt;
  std::optional<openapi::DateTime> DeleteRequestedAt;
  V1StringMapEntry Labels;
  std::optional<openapi::DateTime> UpdatedAt;
  std::string Version;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("annotations", &V1Metadata::Annotations, "Annotations"),
      openapi::Field("createdAt", &V1Metadata::CreatedAt, "CreatedAt", openapi::kReadOnly),
      openapi::Field("deleteRequestedAt", &V1Metadata::DeleteRequestedAt, "DeleteRequestedAt",
                     openapi::kReadOnly),
      openapi::Field("labels", &V1Metadata::Labels, "Labels"),
      openapi::Field("updatedAt", &V1Metadata::UpdatedAt, "UpdatedAt", openapi::kReadOnly),
      openapi::Field("version", &V1Metadata::Version, "Version"));
};

}  // namespace veltorune::workload_models

// The engine's code for these records is compiled once, in metadata.cc.
namespace veltorune {
extern template class openapi::Record<workload_models::V1Metadata>;
}  // namespace veltorune
