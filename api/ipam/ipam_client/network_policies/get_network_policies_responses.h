// The operation GetNetworkPolicies (GET /ipam/v1/stacks/{stack_id}/network_policies, success 200)
// and its typed responses: GetNetworkPoliciesOK (payload V1GetNetworkPoliciesResponse),
// GetNetworkPoliciesUnauthorized (401), GetNetworkPoliciesInternalServerError (500) and
// GetNetworkPoliciesDefault (any other status, which it keeps and which alone answers Code()); the
// three errors carry the status record of the body. GetNetworkPoliciesReader picks one by the
// status.
#pragma once

#include "api/ipam/ipam_client/ipam_operations.h"
#include "api/ipam/ipam_client/network_policies/get_network_policies_parameters.h"
#include "api/ipam/ipam_models/network_policy.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client::network_policies {

struct GetNetworkPoliciesOperation {
  using API = IpamOperations;
  using Params = GetNetworkPoliciesParams;
  using Payload = ipam_models::V1GetNetworkPoliciesResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "GetNetworkPolicies",
      .method = "GET",
      .path_pattern = "/ipam/v1/stacks/{stack_id}/network_policies"};
};

using GetNetworkPoliciesOK = openapi::OK<GetNetworkPoliciesOperation>;
using GetNetworkPoliciesUnauthorized = openapi::Unauthorized<GetNetworkPoliciesOperation>;
using GetNetworkPoliciesInternalServerError =
    openapi::InternalServerError<GetNetworkPoliciesOperation>;
using GetNetworkPoliciesDefault = openapi::Default<GetNetworkPoliciesOperation>;
using GetNetworkPoliciesReader = openapi::Reader<GetNetworkPoliciesOperation>;

}  // namespace veltorune::ipam_client::network_policies
