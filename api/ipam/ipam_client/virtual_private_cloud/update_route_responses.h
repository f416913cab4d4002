// The operation UpdateRoute (PUT
// /ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/routes/{route_id}, success 200) and its
// typed responses: UpdateRouteOK (payload NetworkUpdateRouteResponse), UpdateRouteUnauthorized
// (401), UpdateRouteInternalServerError (500) and UpdateRouteDefault (any other status, which it
// keeps and which alone answers Code()); the three errors carry the status record of the body.
// UpdateRouteReader picks one by the status.
#pragma once

#include "api/ipam/ipam_client/ipam_operations.h"
#include "api/ipam/ipam_client/virtual_private_cloud/update_route_parameters.h"
#include "api/ipam/ipam_models/route.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client::virtual_private_cloud {

struct UpdateRouteOperation {
  using API = IpamOperations;
  using Params = UpdateRouteParams;
  using Payload = ipam_models::NetworkUpdateRouteResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "UpdateRoute",
      .method = "PUT",
      .path_pattern = "/ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/routes/{route_id}"};
};

using UpdateRouteOK = openapi::OK<UpdateRouteOperation>;
using UpdateRouteUnauthorized = openapi::Unauthorized<UpdateRouteOperation>;
using UpdateRouteInternalServerError = openapi::InternalServerError<UpdateRouteOperation>;
using UpdateRouteDefault = openapi::Default<UpdateRouteOperation>;
using UpdateRouteReader = openapi::Reader<UpdateRouteOperation>;

}  // namespace veltorune::ipam_client::virtual_private_cloud
