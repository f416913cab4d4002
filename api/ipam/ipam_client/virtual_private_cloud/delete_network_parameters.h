// DeleteNetworkParams: the parameters of DeleteNetwork (DELETE
// /ipam/v1/stacks/{stack_id}/networks/{network_id}), written into the request in this order after
// the timeout: "network_id", "stack_id".
#pragma once

#include <string>

#include "openapi/operation.h"

namespace veltorune::ipam_client::virtual_private_cloud {

struct DeleteNetworkParams : openapi::OperationParams<DeleteNetworkParams> {
  VELTORUNE_PARAM(std::string, NetworkID)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::PathParam("network_id", &DeleteNetworkParams::NetworkID),
                          openapi::PathParam("stack_id", &DeleteNetworkParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline DeleteNetworkParams NewDeleteNetworkParams() { return DeleteNetworkParams::New(); }

}  // namespace veltorune::ipam_client::virtual_private_cloud
