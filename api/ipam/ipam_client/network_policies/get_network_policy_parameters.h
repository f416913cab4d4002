// GetNetworkPolicyParams: the parameters of GetNetworkPolicy (GET
// /ipam/v1/stacks/{stack_id}/network_policies/{network_policy_id}), written into the request in
// this order after the timeout: "network_policy_id", "stack_id".
#pragma once

#include <string>

#include "openapi/operation.h"

namespace veltorune::ipam_client::network_policies {

struct GetNetworkPolicyParams : openapi::OperationParams<GetNetworkPolicyParams> {
  VELTORUNE_PARAM(std::string, NetworkPolicyID)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams = openapi::ParamTable(
      openapi::PathParam("network_policy_id", &GetNetworkPolicyParams::NetworkPolicyID),
      openapi::PathParam("stack_id", &GetNetworkPolicyParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline GetNetworkPolicyParams NewGetNetworkPolicyParams() { return GetNetworkPolicyParams::New(); }

}  // namespace veltorune::ipam_client::network_policies
