// The operation CreateNetwork (POST /ipam/v1/stacks/{stack_id}/networks, success 200) and its typed
// responses: CreateNetworkOK (payload NetworkCreateNetworkResponse), CreateNetworkUnauthorized
// (401), CreateNetworkInternalServerError (500) and CreateNetworkDefault (any other status, which
// it keeps and which alone answers Code()); the three errors carry the status record of the body.
// CreateNetworkReader picks one by the status.
#pragma once

#include "api/ipam/ipam_client/ipam_operations.h"
#include "api/ipam/ipam_client/virtual_private_cloud/create_network_parameters.h"
#include "api/ipam/ipam_models/network.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client::virtual_private_cloud {

struct CreateNetworkOperation {
  using API = IpamOperations;
  using Params = CreateNetworkParams;
  using Payload = ipam_models::NetworkCreateNetworkResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "CreateNetwork",
      .method = "POST",
      .path_pattern = "/ipam/v1/stacks/{stack_id}/networks"};
};

using CreateNetworkOK = openapi::OK<CreateNetworkOperation>;
using CreateNetworkUnauthorized = openapi::Unauthorized<CreateNetworkOperation>;
using CreateNetworkInternalServerError = openapi::InternalServerError<CreateNetworkOperation>;
using CreateNetworkDefault = openapi::Default<CreateNetworkOperation>;
using CreateNetworkReader = openapi::Reader<CreateNetworkOperation>;

}  // namespace veltorune::ipam_client::virtual_private_cloud
