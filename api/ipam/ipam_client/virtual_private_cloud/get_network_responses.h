// The operation GetNetwork (GET /ipam/v1/stacks/{stack_id}/networks/{network_id}, success 200) and
// its typed responses: GetNetworkOK (payload NetworkGetNetworkResponse), GetNetworkUnauthorized
// (401), GetNetworkInternalServerError (500) and GetNetworkDefault (any other status, which it
// keeps and which alone answers Code()); the three errors carry the status record of the body.
// GetNetworkReader picks one by the status.
#pragma once

#include "api/ipam/ipam_client/ipam_operations.h"
#include "api/ipam/ipam_client/virtual_private_cloud/get_network_parameters.h"
#include "api/ipam/ipam_models/network.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client::virtual_private_cloud {

struct GetNetworkOperation {
  using API = IpamOperations;
  using Params = GetNetworkParams;
  using Payload = ipam_models::NetworkGetNetworkResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "GetNetwork",
      .method = "GET",
      .path_pattern = "/ipam/v1/stacks/{stack_id}/networks/{network_id}"};
};

using GetNetworkOK = openapi::OK<GetNetworkOperation>;
using GetNetworkUnauthorized = openapi::Unauthorized<GetNetworkOperation>;
using GetNetworkInternalServerError = openapi::InternalServerError<GetNetworkOperation>;
using GetNetworkDefault = openapi::Default<GetNetworkOperation>;
using GetNetworkReader = openapi::Reader<GetNetworkOperation>;

}  // namespace veltorune::ipam_client::virtual_private_cloud
