// DeleteNetworkPolicyParams: the parameters of DeleteNetworkPolicy (DELETE
// /ipam/v1/stacks/{stack_id}/network_policies/{network_policy_id}), written into the request in
// this order after the timeout: "network_policy_id", "stack_id".
#pragma once

#include <string>

#include "openapi/operation.h"

namespace veltorune::ipam_client::network_policies {

struct DeleteNetworkPolicyParams : openapi::OperationParams<DeleteNetworkPolicyParams> {
  VELTORUNE_PARAM(std::string, NetworkPolicyID)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams = openapi::ParamTable(
      openapi::PathParam("network_policy_id", &DeleteNetworkPolicyParams::NetworkPolicyID),
      openapi::PathParam("stack_id", &DeleteNetworkPolicyParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline DeleteNetworkPolicyParams NewDeleteNetworkPolicyParams() {
  return DeleteNetworkPolicyParams::New();
}

}  // namespace veltorune::ipam_client::network_policies
