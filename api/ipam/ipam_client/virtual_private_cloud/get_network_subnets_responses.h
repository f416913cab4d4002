// The operation GetNetworkSubnets (GET
// /ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/subnets, success 200) and its typed
// responses: GetNetworkSubnetsOK (payload NetworkGetNetworkSubnetsResponse),
// GetNetworkSubnetsUnauthorized (401), GetNetworkSubnetsInternalServerError (500) and
// GetNetworkSubnetsDefault (any other status, which it keeps and which alone answers Code()); the
// three errors carry the status record of the body. GetNetworkSubnetsReader picks one by the
// status.
#pragma once

#include "api/ipam/ipam_client/ipam_operations.h"
#include "api/ipam/ipam_client/virtual_private_cloud/get_network_subnets_parameters.h"
#include "api/ipam/ipam_models/subnet.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client::virtual_private_cloud {

struct GetNetworkSubnetsOperation {
  using API = IpamOperations;
  using Params = GetNetworkSubnetsParams;
  using Payload = ipam_models::NetworkGetNetworkSubnetsResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "GetNetworkSubnets",
      .method = "GET",
      .path_pattern = "/ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/subnets"};
};

using GetNetworkSubnetsOK = openapi::OK<GetNetworkSubnetsOperation>;
using GetNetworkSubnetsUnauthorized = openapi::Unauthorized<GetNetworkSubnetsOperation>;
using GetNetworkSubnetsInternalServerError =
    openapi::InternalServerError<GetNetworkSubnetsOperation>;
using GetNetworkSubnetsDefault = openapi::Default<GetNetworkSubnetsOperation>;
using GetNetworkSubnetsReader = openapi::Reader<GetNetworkSubnetsOperation>;

}  // namespace veltorune::ipam_client::virtual_private_cloud
