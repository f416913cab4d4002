// The operation GetNetworkPolicy (GET
// /ipam/v1/stacks/{stack_id}/network_policies/{network_policy_id}, success 200) and its typed
// responses: GetNetworkPolicyOK (payload V1GetNetworkPolicyResponse), GetNetworkPolicyUnauthorized
// (401), GetNetworkPolicyInternalServerError (500) and GetNetworkPolicyDefault (any other status,
// which it keeps and which alone answers Code()); the three errors carry the status record of the
// body. GetNetworkPolicyReader picks one by the status.
#pragma once

#include "api/ipam/ipam_client/ipam_operations.h"
#include "api/ipam/ipam_client/network_policies/get_network_policy_parameters.h"
#include "api/ipam/ipam_models/network_policy.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client::network_policies {

struct GetNetworkPolicyOperation {
  using API = IpamOperations;
  using Params = GetNetworkPolicyParams;
  using Payload = ipam_models::V1GetNetworkPolicyResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "GetNetworkPolicy",
      .method = "GET",
      .path_pattern = "/ipam/v1/stacks/{stack_id}/network_policies/{network_policy_id}"};
};

using GetNetworkPolicyOK = openapi::OK<GetNetworkPolicyOperation>;
using GetNetworkPolicyUnauthorized = openapi::Unauthorized<GetNetworkPolicyOperation>;
using GetNetworkPolicyInternalServerError = openapi::InternalServerError<GetNetworkPolicyOperation>;
using GetNetworkPolicyDefault = openapi::Default<GetNetworkPolicyOperation>;
using GetNetworkPolicyReader = openapi::Reader<GetNetworkPolicyOperation>;

}  // namespace veltorune::ipam_client::network_policies
