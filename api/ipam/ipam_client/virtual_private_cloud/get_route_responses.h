// The operation GetRoute (GET
// /ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/routes/{route_id}, success 200) and its
// typed responses: GetRouteOK (payload NetworkGetRouteResponse), GetRouteUnauthorized (401),
// GetRouteInternalServerError (500) and GetRouteDefault (any other status, which it keeps and which
// alone answers Code()); the three errors carry the status record of the body. GetRouteReader picks
// one by the status.
#pragma once

#include "api/ipam/ipam_client/ipam_operations.h"
#include "api/ipam/ipam_client/virtual_private_cloud/get_route_parameters.h"
#include "api/ipam/ipam_models/route.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client::virtual_private_cloud {

struct GetRouteOperation {
  using API = IpamOperations;
  using Params = GetRouteParams;
  using Payload = ipam_models::NetworkGetRouteResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "GetRoute",
      .method = "GET",
      .path_pattern = "/ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/routes/{route_id}"};
};

using GetRouteOK = openapi::OK<GetRouteOperation>;
using GetRouteUnauthorized = openapi::Unauthorized<GetRouteOperation>;
using GetRouteInternalServerError = openapi::InternalServerError<GetRouteOperation>;
using GetRouteDefault = openapi::Default<GetRouteOperation>;
using GetRouteReader = openapi::Reader<GetRouteOperation>;

}  // namespace veltorune::ipam_client::virtual_private_cloud
