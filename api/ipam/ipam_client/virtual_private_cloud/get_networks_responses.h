// The operation GetNetworks (GET /ipam/v1/stacks/{stack_id}/networks, success 200) and its typed
// responses: GetNetworksOK (payload NetworkGetNetworksResponse), GetNetworksUnauthorized (401),
// GetNetworksInternalServerError (500) and GetNetworksDefault (any other status, which it keeps and
// which alone answers Code()); the three errors carry the status record of the body.
// GetNetworksReader picks one by the status.
#pragma once

#include "api/ipam/ipam_client/ipam_operations.h"
#include "api/ipam/ipam_client/virtual_private_cloud/get_networks_parameters.h"
#include "api/ipam/ipam_models/network.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client::virtual_private_cloud {

struct GetNetworksOperation {
  using API = IpamOperations;
  using Params = GetNetworksParams;
  using Payload = ipam_models::NetworkGetNetworksResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "GetNetworks", .method = "GET", .path_pattern = "/ipam/v1/stacks/{stack_id}/networks"};
};

using GetNetworksOK = openapi::OK<GetNetworksOperation>;
using GetNetworksUnauthorized = openapi::Unauthorized<GetNetworksOperation>;
using GetNetworksInternalServerError = openapi::InternalServerError<GetNetworksOperation>;
using GetNetworksDefault = openapi::Default<GetNetworksOperation>;
using GetNetworksReader = openapi::Reader<GetNetworksOperation>;

}  // namespace veltorune::ipam_client::virtual_private_cloud
