// The operation DeleteRoute (DELETE
// /ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/routes/{route_id}, success 204) and its
// typed responses: DeleteRouteNoContent, DeleteRouteUnauthorized (401),
// DeleteRouteInternalServerError (500) and DeleteRouteDefault (any other status, which it keeps and
// which alone answers Code()); the three errors carry the status record of the body.
// DeleteRouteReader picks one by the status.
#pragma once

#include "api/ipam/ipam_client/ipam_operations.h"
#include "api/ipam/ipam_client/virtual_private_cloud/delete_route_parameters.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client::virtual_private_cloud {

struct DeleteRouteOperation {
  using API = IpamOperations;
  using Params = DeleteRouteParams;
  using Payload = void;
  static constexpr openapi::OperationInfo kInfo{
      .id = "DeleteRoute",
      .method = "DELETE",
      .path_pattern = "/ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/routes/{route_id}",
      .success = 204};
};

using DeleteRouteNoContent = openapi::NoContent<DeleteRouteOperation>;
using DeleteRouteUnauthorized = openapi::Unauthorized<DeleteRouteOperation>;
using DeleteRouteInternalServerError = openapi::InternalServerError<DeleteRouteOperation>;
using DeleteRouteDefault = openapi::Default<DeleteRouteOperation>;
using DeleteRouteReader = openapi::Reader<DeleteRouteOperation>;

}  // namespace veltorune::ipam_client::virtual_private_cloud
