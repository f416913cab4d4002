// UpdateNetworkSubnetParams: the parameters of UpdateNetworkSubnet (PUT
// /ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/subnets/{subnet_id}), written into the
// request in this order after the timeout: the body, "network_id", "stack_id", "subnet_id".
#pragma once

#include <memory>
#include <string>

#include "api/ipam/ipam_models/subnet.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client::virtual_private_cloud {

struct UpdateNetworkSubnetParams : openapi::OperationParams<UpdateNetworkSubnetParams> {
  VELTORUNE_PARAM(std::shared_ptr<ipam_models::NetworkUpdateNetworkSubnetRequest>, Body)
  VELTORUNE_PARAM(std::string, NetworkID)
  VELTORUNE_PARAM(std::string, StackID)
  VELTORUNE_PARAM(std::string, SubnetID)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::BodyParam(&UpdateNetworkSubnetParams::Body),
                          openapi::PathParam("network_id", &UpdateNetworkSubnetParams::NetworkID),
                          openapi::PathParam("stack_id", &UpdateNetworkSubnetParams::StackID),
                          openapi::PathParam("subnet_id", &UpdateNetworkSubnetParams::SubnetID));
};

// Timeout 30 seconds, nothing else set.
inline UpdateNetworkSubnetParams NewUpdateNetworkSubnetParams() {
  return UpdateNetworkSubnetParams::New();
}

}  // namespace veltorune::ipam_client::virtual_private_cloud
