// The operation UpdateNetworkSubnet (PUT
// /ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/subnets/{subnet_id}, success 200) and its
// typed responses: UpdateNetworkSubnetOK (payload NetworkUpdateNetworkSubnetResponse),
// UpdateNetworkSubnetUnauthorized (401), UpdateNetworkSubnetInternalServerError (500) and
// UpdateNetworkSubnetDefault (any other status, which it keeps and which alone answers Code()); the
// three errors carry the status record of the body. UpdateNetworkSubnetReader picks one by the
// status.
#pragma once

#include "api/ipam/ipam_client/ipam_operations.h"
#include "api/ipam/ipam_client/virtual_private_cloud/update_network_subnet_parameters.h"
#include "api/ipam/ipam_models/subnet.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client::virtual_private_cloud {

struct UpdateNetworkSubnetOperation {
  using API = IpamOperations;
  using Params = UpdateNetworkSubnetParams;
  using Payload = ipam_models::NetworkUpdateNetworkSubnetResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "UpdateNetworkSubnet",
      .method = "PUT",
      .path_pattern = "/ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/subnets/{subnet_id}"};
};

using UpdateNetworkSubnetOK = openapi::OK<UpdateNetworkSubnetOperation>;
using UpdateNetworkSubnetUnauthorized = openapi::Unauthorized<UpdateNetworkSubnetOperation>;
using UpdateNetworkSubnetInternalServerError =
    openapi::InternalServerError<UpdateNetworkSubnetOperation>;
using UpdateNetworkSubnetDefault = openapi::Default<UpdateNetworkSubnetOperation>;
using UpdateNetworkSubnetReader = openapi::Reader<UpdateNetworkSubnetOperation>;

}  // namespace veltorune::ipam_client::virtual_private_cloud
