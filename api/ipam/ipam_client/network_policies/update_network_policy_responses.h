// The operation UpdateNetworkPolicy (PUT
// /ipam/v1/stacks/{stack_id}/network_policies/{network_policy_id}, success 200) and its typed
// responses: UpdateNetworkPolicyOK (payload V1UpdateNetworkPolicyResponse),
// UpdateNetworkPolicyUnauthorized (401), UpdateNetworkPolicyInternalServerError (500) and
// UpdateNetworkPolicyDefault (any other status, which it keeps and which alone answers Code()); the
// three errors carry the status record of the body. UpdateNetworkPolicyReader picks one by the
// status.
#pragma once

#include "api/ipam/ipam_client/ipam_operations.h"
#include "api/ipam/ipam_client/network_policies/update_network_policy_parameters.h"
#include "api/ipam/ipam_models/network_policy.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client::network_policies {

struct UpdateNetworkPolicyOperation {
  using API = IpamOperations;
  using Params = UpdateNetworkPolicyParams;
  using Payload = ipam_models::V1UpdateNetworkPolicyResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "UpdateNetworkPolicy",
      .method = "PUT",
      .path_pattern = "/ipam/v1/stacks/{stack_id}/network_policies/{network_policy_id}"};
};

using UpdateNetworkPolicyOK = openapi::OK<UpdateNetworkPolicyOperation>;
using UpdateNetworkPolicyUnauthorized = openapi::Unauthorized<UpdateNetworkPolicyOperation>;
using UpdateNetworkPolicyInternalServerError =
    openapi::InternalServerError<UpdateNetworkPolicyOperation>;
using UpdateNetworkPolicyDefault = openapi::Default<UpdateNetworkPolicyOperation>;
using UpdateNetworkPolicyReader = openapi::Reader<UpdateNetworkPolicyOperation>;

}  // namespace veltorune::ipam_client::network_policies
