// CreateNetworkSubnetParams: the parameters of CreateNetworkSubnet (POST
// /ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/subnets), written into the request in this
// order after the timeout: the body, "network_id", "stack_id".
#pragma once

#include <memory>
#include <string>

#include "api/ipam/ipam_models/subnet.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client::virtual_private_cloud {

struct CreateNetworkSubnetParams : openapi::OperationParams<CreateNetworkSubnetParams> {
  VELTORUNE_PARAM(std::shared_ptr<ipam_models::NetworkCreateNetworkSubnetRequest>, Body)
  VELTORUNE_PARAM(std::string, NetworkID)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::BodyParam(&CreateNetworkSubnetParams::Body),
                          openapi::PathParam("network_id", &CreateNetworkSubnetParams::NetworkID),
                          openapi::PathParam("stack_id", &CreateNetworkSubnetParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline CreateNetworkSubnetParams NewCreateNetworkSubnetParams() {
  return CreateNetworkSubnetParams::New();
}

}  // namespace veltorune::ipam_client::virtual_private_cloud
