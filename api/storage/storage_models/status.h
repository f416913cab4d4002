// The object storage API's status records: `VeltoruneapiStatus` (the error body of every failed
// operation), its detail records chosen by "@type" (`APIStatusDetail`, `apiStatusDetail`,
// `VeltoruneRPCBadRequest`, `VeltoruneRPCRequestInfo`, ...), `UnmarshalAPIStatusDetailSlice`,
// and `PaginationPageInfo` of list responses. The family is written once in
// api/common/status.h; these are its object storage types, distinct from the other APIs'.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "api/common/status.h"

namespace veltorune::storage_models {

struct StorageAPI {
  static constexpr std::string_view kPackage = "storage_models";
  static constexpr std::string_view kStatusName = "VeltoruneapiStatus";
};
using StatusAPI = StorageAPI;

using VeltoruneapiStatus = api_common::StatusRecord<StatusAPI>;
#include "api/common/status_names.inc"

}  // namespace veltorune::storage_models

namespace veltorune {
VR_STATUS_FAMILY_INSTANCES(extern, storage_models::StorageAPI);
}  // namespace veltorune
