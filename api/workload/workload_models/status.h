// The workload API's status records: `VeltoruneapiStatus` (the error body of every failed
// operation), its detail records chosen by "@type" (`APIStatusDetail`, `apiStatusDetail`,
// `VeltoruneRPCBadRequest`, `VeltoruneRPCRequestInfo`, ...), `UnmarshalAPIStatusDetailSlice`,
// and `PaginationPageInfo` of list responses. The family is written once in
// api/common/status.h; these are its workload types, distinct from the other APIs'.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "api/common/status.h"

namespace veltorune::workload_models {

struct WorkloadAPI {
  static constexpr std::string_view kPackage = "workload_models";
  static constexpr std::string_view kStatusName = "VeltoruneapiStatus";
};
using StatusAPI = WorkloadAPI;

using VeltoruneapiStatus = api_common::StatusRecord<StatusAPI>;
#include "api/common/status_names.inc"

}  // namespace veltorune::workload_models

namespace veltorune {
VR_STATUS_FAMILY_INSTANCES(extern, workload_models::WorkloadAPI);
}  // namespace veltorune
