// The operation CreateRoute (POST /ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/routes,
// success 200) and its typed responses: CreateRouteOK (payload NetworkCreateRouteResponse),
// CreateRouteUnauthorized (401), CreateRouteInternalServerError (500) and CreateRouteDefault (any
// other status, which it keeps and which alone answers Code()); the three errors carry the status
// record of the body. CreateRouteReader picks one by the status.
#pragma once

#include "api/ipam/ipam_client/ipam_operations.h"
#include "api/ipam/ipam_client/virtual_private_cloud/create_route_parameters.h"
#include "api/ipam/ipam_models/route.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client::virtual_private_cloud {

struct CreateRouteOperation {
  using API = IpamOperations;
  using Params = CreateRouteParams;
  using Payload = ipam_models::NetworkCreateRouteResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "CreateRoute",
      .method = "POST",
      .path_pattern = "/ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/routes"};
};

using CreateRouteOK = openapi::OK<CreateRouteOperation>;
using CreateRouteUnauthorized = openapi::Unauthorized<CreateRouteOperation>;
using CreateRouteInternalServerError = openapi::InternalServerError<CreateRouteOperation>;
using CreateRouteDefault = openapi::Default<CreateRouteOperation>;
using CreateRouteReader = openapi::Reader<CreateRouteOperation>;

}  // namespace veltorune::ipam_client::virtual_private_cloud
