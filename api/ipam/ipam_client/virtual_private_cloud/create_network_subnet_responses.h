// The operation CreateNetworkSubnet (POST
// /ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/subnets, success 200) and its typed
// responses: CreateNetworkSubnetOK (payload NetworkCreateNetworkSubnetResponse),
// CreateNetworkSubnetUnauthorized (401), CreateNetworkSubnetInternalServerError (500) and
// CreateNetworkSubnetDefault (any other status, which it keeps and which alone answers Code()); the
// three errors carry the status record of the body. CreateNetworkSubnetReader picks one by the
// status.
#pragma once

#include "api/ipam/ipam_client/ipam_operations.h"
#include "api/ipam/ipam_client/virtual_private_cloud/create_network_subnet_parameters.h"
#include "api/ipam/ipam_models/subnet.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client::virtual_private_cloud {

struct CreateNetworkSubnetOperation {
  using API = IpamOperations;
  using Params = CreateNetworkSubnetParams;
  using Payload = ipam_models::NetworkCreateNetworkSubnetResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "CreateNetworkSubnet",
      .method = "POST",
      .path_pattern = "/ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/subnets"};
};

using CreateNetworkSubnetOK = openapi::OK<CreateNetworkSubnetOperation>;
using CreateNetworkSubnetUnauthorized = openapi::Unauthorized<CreateNetworkSubnetOperation>;
using CreateNetworkSubnetInternalServerError =
    openapi::InternalServerError<CreateNetworkSubnetOperation>;
using CreateNetworkSubnetDefault = openapi::Default<CreateNetworkSubnetOperation>;
using CreateNetworkSubnetReader = openapi::Reader<CreateNetworkSubnetOperation>;

}  // namespace veltorune::ipam_client::virtual_private_cloud
