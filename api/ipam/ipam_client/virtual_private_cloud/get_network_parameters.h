// GetNetworkParams: the parameters of GetNetwork (GET
// /ipam/v1/stacks/{stack_id}/networks/{network_id}), written into the request in this order after
// the timeout: "network_id", "stack_id".
#pragma once

#include <string>

#include "openapi/operation.h"

namespace veltorune::ipam_client::virtual_private_cloud {

struct GetNetworkParams : openapi::OperationParams<GetNetworkParams> {
  VELTORUNE_PARAM(std::string, NetworkID)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::PathParam("network_id", &GetNetworkParams::NetworkID),
                          openapi::PathParam("stack_id", &GetNetworkParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline GetNetworkParams NewGetNetworkParams() { return GetNetworkParams::New(); }

}  // namespace veltorune::ipam_client::virtual_private_cloud
