// GetNetworkSubnetParams: the parameters of GetNetworkSubnet (GET
// /ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/subnets/{subnet_id}), written into the
// request in this order after the timeout: "network_id", "stack_id", "subnet_id".
#pragma once

#include <string>

#include "openapi/operation.h"

namespace veltorune::ipam_client::virtual_private_cloud {

struct GetNetworkSubnetParams : openapi::OperationParams<GetNetworkSubnetParams> {
  VELTORUNE_PARAM(std::string, NetworkID)
  VELTORUNE_PARAM(std::string, StackID)
  VELTORUNE_PARAM(std::string, SubnetID)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::PathParam("network_id", &GetNetworkSubnetParams::NetworkID),
                          openapi::PathParam("stack_id", &GetNetworkSubnetParams::StackID),
                          openapi::PathParam("subnet_id", &GetNetworkSubnetParams::SubnetID));
};

// Timeout 30 seconds, nothing else set.
inline GetNetworkSubnetParams NewGetNetworkSubnetParams() { return GetNetworkSubnetParams::New(); }

}  // namespace veltorune::ipam_client::virtual_private_cloud
