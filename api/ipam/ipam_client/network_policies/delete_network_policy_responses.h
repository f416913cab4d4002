// The operation DeleteNetworkPolicy (DELETE
// /ipam/v1/stacks/{stack_id}/network_policies/{network_policy_id}, success 204) and its typed
// responses: DeleteNetworkPolicyNoContent, DeleteNetworkPolicyUnauthorized (401),
// DeleteNetworkPolicyInternalServerError (500) and DeleteNetworkPolicyDefault (any other status,
// which it keeps and which alone answers Code()); the three errors carry the status record of the
// body. DeleteNetworkPolicyReader picks one by the status.
#pragma once

#include "api/ipam/ipam_client/ipam_operations.h"
#include "api/ipam/ipam_client/network_policies/delete_network_policy_parameters.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client::network_policies {

struct DeleteNetworkPolicyOperation {
  using API = IpamOperations;
  using Params = DeleteNetworkPolicyParams;
  using Payload = void;
  static constexpr openapi::OperationInfo kInfo{
      .id = "DeleteNetworkPolicy",
      .method = "DELETE",
      .path_pattern = "/ipam/v1/stacks/{stack_id}/network_policies/{network_policy_id}",
      .success = 204};
};

using DeleteNetworkPolicyNoContent = openapi::NoContent<DeleteNetworkPolicyOperation>;
using DeleteNetworkPolicyUnauthorized = openapi::Unauthorized<DeleteNetworkPolicyOperation>;
using DeleteNetworkPolicyInternalServerError =
    openapi::InternalServerError<DeleteNetworkPolicyOperation>;
using DeleteNetworkPolicyDefault = openapi::Default<DeleteNetworkPolicyOperation>;
using DeleteNetworkPolicyReader = openapi::Reader<DeleteNetworkPolicyOperation>;

}  // namespace veltorune::ipam_client::network_policies
