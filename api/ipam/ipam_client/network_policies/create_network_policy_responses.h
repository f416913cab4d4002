// The operation CreateNetworkPolicy (POST /ipam/v1/stacks/{stack_id}/network_policies, success 200)
// and its typed responses: CreateNetworkPolicyOK (payload V1CreateNetworkPolicyResponse),
// CreateNetworkPolicyUnauthorized (401), CreateNetworkPolicyInternalServerError (500) and
// CreateNetworkPolicyDefault (any other status, which it keeps and which alone answers Code()); the
// three errors carry the status record of the body. CreateNetworkPolicyReader picks one by the
// status.
#pragma once

#include "api/ipam/ipam_client/ipam_operations.h"
#include "api/ipam/ipam_client/network_policies/create_network_policy_parameters.h"
#include "api/ipam/ipam_models/network_policy.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client::network_policies {

struct CreateNetworkPolicyOperation {
  using API = IpamOperations;
  using Params = CreateNetworkPolicyParams;
  using Payload = ipam_models::V1CreateNetworkPolicyResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "CreateNetworkPolicy",
      .method = "POST",
      .path_pattern = "/ipam/v1/stacks/{stack_id}/network_policies"};
};

using CreateNetworkPolicyOK = openapi::OK<CreateNetworkPolicyOperation>;
using CreateNetworkPolicyUnauthorized = openapi::Unauthorized<CreateNetworkPolicyOperation>;
using CreateNetworkPolicyInternalServerError =
    openapi::InternalServerError<CreateNetworkPolicyOperation>;
using CreateNetworkPolicyDefault = openapi::Default<CreateNetworkPolicyOperation>;
using CreateNetworkPolicyReader = openapi::Reader<CreateNetworkPolicyOperation>;

}  // namespace veltorune::ipam_client::network_policies
