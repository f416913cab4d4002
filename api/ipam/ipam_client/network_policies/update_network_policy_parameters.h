// UpdateNetworkPolicyParams: the parameters of UpdateNetworkPolicy (PUT
// /ipam/v1/stacks/{stack_id}/network_policies/{network_policy_id}), written into the request in
// this order after the timeout: the body, "network_policy_id", "stack_id".
#pragma once

#include <memory>
#include <string>

#include "api/ipam/ipam_models/network_policy.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client::network_policies {

struct UpdateNetworkPolicyParams : openapi::OperationParams<UpdateNetworkPolicyParams> {
  VELTORUNE_PARAM(std::shared_ptr<ipam_models::V1UpdateNetworkPolicyRequest>, Body)
  VELTORUNE_PARAM(std::string, NetworkPolicyID)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams = openapi::ParamTable(
      openapi::BodyParam(&UpdateNetworkPolicyParams::Body),
      openapi::PathParam("network_policy_id", &UpdateNetworkPolicyParams::NetworkPolicyID),
      openapi::PathParam("stack_id", &UpdateNetworkPolicyParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline UpdateNetworkPolicyParams NewUpdateNetworkPolicyParams() {
  return UpdateNetworkPolicyParams::New();
}

}  // namespace veltorune::ipam_client::network_policies
