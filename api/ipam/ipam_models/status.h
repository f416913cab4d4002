// The networking API's status records: `APIStatus` (the error body of every failed
// operation), its detail records chosen by "@type" (`APIStatusDetail`, `apiStatusDetail`,
// `VeltoruneRPCBadRequest`, `VeltoruneRPCRequestInfo`, ...), `UnmarshalAPIStatusDetailSlice`,
// and `PaginationPageInfo` of list responses. The family is written once in
// api/common/status.h; these are its networking types, distinct from the other APIs'.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "api/common/status.h"

namespace veltorune::ipam_models {

struct IpamAPI {
  static constexpr std::string_view kPackage = "ipam_models";
  static constexpr std::string_view kStatusName = "APIStatus";
};
using StatusAPI = IpamAPI;

using APIStatus = api_common::StatusRecord<StatusAPI>;
#include "api/common/status_names.inc"

}  // namespace veltorune::ipam_models

namespace veltorune {
VR_STATUS_FAMILY_INSTANCES(extern, ipam_models::IpamAPI);
}  // namespace veltorune
