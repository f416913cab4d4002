// The operation GetRoutes (GET /ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/routes,
// success 200) and its typed responses: GetRoutesOK (payload NetworkGetRoutesResponse),
// GetRoutesUnauthorized (401), GetRoutesInternalServerError (500) and GetRoutesDefault (any other
// status, which it keeps and which alone answers Code()); the three errors carry the status record
// of the body. GetRoutesReader picks one by the status.
#pragma once

#include "api/ipam/ipam_client/ipam_operations.h"
#include "api/ipam/ipam_client/virtual_private_cloud/get_routes_parameters.h"
#include "api/ipam/ipam_models/route.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client::virtual_private_cloud {

struct GetRoutesOperation {
  using API = IpamOperations;
  using Params = GetRoutesParams;
  using Payload = ipam_models::NetworkGetRoutesResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "GetRoutes",
      .method = "GET",
      .path_pattern = "/ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/routes"};
};

using GetRoutesOK = openapi::OK<GetRoutesOperation>;
using GetRoutesUnauthorized = openapi::Unauthorized<GetRoutesOperation>;
using GetRoutesInternalServerError = openapi::InternalServerError<GetRoutesOperation>;
using GetRoutesDefault = openapi::Default<GetRoutesOperation>;
using GetRoutesReader = openapi::Reader<GetRoutesOperation>;

}  // namespace veltorune::ipam_client::virtual_private_cloud
