// The operation GetNetworkSubnet (GET
// /ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/subnets/{subnet_id}, success 200) and its
// typed responses: GetNetworkSubnetOK (payload NetworkGetNetworkSubnetResponse),
// GetNetworkSubnetUnauthorized (401), GetNetworkSubnetInternalServerError (500) and
// GetNetworkSubnetDefault (any other status, which it keeps and which alone answers Code()); the
// three errors carry the status record of the body. GetNetworkSubnetReader picks one by the status.
#pragma once

#include "api/ipam/ipam_client/ipam_operations.h"
#include "api/ipam/ipam_client/virtual_private_cloud/get_network_subnet_parameters.h"
#include "api/ipam/ipam_models/subnet.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client::virtual_private_cloud {

struct GetNetworkSubnetOperation {
  using API = IpamOperations;
  using Params = GetNetworkSubnetParams;
  using Payload = ipam_models::NetworkGetNetworkSubnetResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "GetNetworkSubnet",
      .method = "GET",
      .path_pattern = "/ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/subnets/{subnet_id}"};
};

using GetNetworkSubnetOK = openapi::OK<GetNetworkSubnetOperation>;
using GetNetworkSubnetUnauthorized = openapi::Unauthorized<GetNetworkSubnetOperation>;
using GetNetworkSubnetInternalServerError = openapi::InternalServerError<GetNetworkSubnetOperation>;
using GetNetworkSubnetDefault = openapi::Default<GetNetworkSubnetOperation>;
using GetNetworkSubnetReader = openapi::Reader<GetNetworkSubnetOperation>;

}  // namespace veltorune::ipam_client::virtual_private_cloud
