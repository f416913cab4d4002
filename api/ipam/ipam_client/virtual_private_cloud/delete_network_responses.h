// The operation DeleteNetwork (DELETE /ipam/v1/stacks/{stack_id}/networks/{network_id}, success
// 204) and its typed responses: DeleteNetworkNoContent, DeleteNetworkUnauthorized (401),
// DeleteNetworkInternalServerError (500) and DeleteNetworkDefault (any other status, which it keeps
// and which alone answers Code()); the three errors carry the status record of the body.
// DeleteNetworkReader picks one by the status.
#pragma once

#include "api/ipam/ipam_client/ipam_operations.h"
#include "api/ipam/ipam_client/virtual_private_cloud/delete_network_parameters.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client::virtual_private_cloud {

struct DeleteNetworkOperation {
  using API = IpamOperations;
  using Params = DeleteNetworkParams;
  using Payload = void;
  static constexpr openapi::OperationInfo kInfo{
      .id = "DeleteNetwork",
      .method = "DELETE",
      .path_pattern = "/ipam/v1/stacks/{stack_id}/networks/{network_id}",
      .success = 204};
};

using DeleteNetworkNoContent = openapi::NoContent<DeleteNetworkOperation>;
using DeleteNetworkUnauthorized = openapi::Unauthorized<DeleteNetworkOperation>;
using DeleteNetworkInternalServerError = openapi::InternalServerError<DeleteNetworkOperation>;
using DeleteNetworkDefault = openapi::Default<DeleteNetworkOperation>;
using DeleteNetworkReader = openapi::Reader<DeleteNetworkOperation>;

}  // namespace veltorune::ipam_client::virtual_private_cloud
