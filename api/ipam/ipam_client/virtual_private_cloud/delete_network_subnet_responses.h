// The operation DeleteNetworkSubnet (DELETE
// /ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/subnets/{subnet_id}, success 204) and its
// typed responses: DeleteNetworkSubnetNoContent, DeleteNetworkSubnetUnauthorized (401),
// DeleteNetworkSubnetInternalServerError (500) and DeleteNetworkSubnetDefault (any other status,
// which it keeps and which alone answers Code()); the three errors carry the status record of the
// body. DeleteNetworkSubnetReader picks one by the status.
#pragma once

#include "api/ipam/ipam_client/ipam_operations.h"
#include "api/ipam/ipam_client/virtual_private_cloud/delete_network_subnet_parameters.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client::virtual_private_cloud {

struct DeleteNetworkSubnetOperation {
  using API = IpamOperations;
  using Params = DeleteNetworkSubnetParams;
  using Payload = void;
  static constexpr openapi::OperationInfo kInfo{
      .id = "DeleteNetworkSubnet",
      .method = "DELETE",
      .path_pattern = "/ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/subnets/{subnet_id}",
      .success = 204};
};

using DeleteNetworkSubnetNoContent = openapi::NoContent<DeleteNetworkSubnetOperation>;
using DeleteNetworkSubnetUnauthorized = openapi::Unauthorized<DeleteNetworkSubnetOperation>;
using DeleteNetworkSubnetInternalServerError =
    openapi::InternalServerError<DeleteNetworkSubnetOperation>;
using DeleteNetworkSubnetDefault = openapi::Default<DeleteNetworkSubnetOperation>;
using DeleteNetworkSubnetReader = openapi::Reader<DeleteNetworkSubnetOperation>;

}  // namespace veltorune::ipam_client::virtual_private_cloud
