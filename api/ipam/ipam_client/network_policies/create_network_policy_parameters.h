// CreateNetworkPolicyParams: the parameters of CreateNetworkPolicy (POST
// /ipam/v1/stacks/{stack_id}/network_policies), written into the request in this order after the
// timeout: the body, "stack_id".
#pragma once

#include <memory>
#include <string>

#include "api/ipam/ipam_models/network_policy.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client::network_policies {

struct CreateNetworkPolicyParams : openapi::OperationParams<CreateNetworkPolicyParams> {
  VELTORUNE_PARAM(std::shared_ptr<ipam_models::V1CreateNetworkPolicyRequest>, Body)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::BodyParam(&CreateNetworkPolicyParams::Body),
                          openapi::PathParam("stack_id", &CreateNetworkPolicyParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline CreateNetworkPolicyParams NewCreateNetworkPolicyParams() {
  return CreateNetworkPolicyParams::New();
}

}  // namespace veltorune::ipam_client::network_policies
