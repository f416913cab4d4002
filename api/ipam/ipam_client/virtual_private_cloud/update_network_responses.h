// The operation UpdateNetwork (PATCH /ipam/v1/stacks/{stack_id}/networks/{network_id}, success 200)
// and its typed responses: UpdateNetworkOK (payload NetworkUpdateNetworkResponse),
// UpdateNetworkUnauthorized (401), UpdateNetworkInternalServerError (500) and UpdateNetworkDefault
// (any other status, which it keeps and which alone answers Code()); the three errors carry the
// status record of the body. UpdateNetworkReader picks one by the status.
#pragma once

#include "api/ipam/ipam_client/ipam_operations.h"
#include "api/ipam/ipam_client/virtual_private_cloud/update_network_parameters.h"
#include "api/ipam/ipam_models/network.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client::virtual_private_cloud {

struct UpdateNetworkOperation {
  using API = IpamOperations;
  using Params = UpdateNetworkParams;
  using Payload = ipam_models::NetworkUpdateNetworkResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "UpdateNetwork",
      .method = "PATCH",
      .path_pattern = "/ipam/v1/stacks/{stack_id}/networks/{network_id}"};
};

using UpdateNetworkOK = openapi::OK<UpdateNetworkOperation>;
using UpdateNetworkUnauthorized = openapi::Unauthorized<UpdateNetworkOperation>;
using UpdateNetworkInternalServerError = openapi::InternalServerError<UpdateNetworkOperation>;
using UpdateNetworkDefault = openapi::Default<UpdateNetworkOperation>;
using UpdateNetworkReader = openapi::Reader<UpdateNetworkOperation>;

}  // namespace veltorune::ipam_client::virtual_private_cloud
