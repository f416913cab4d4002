// UpdateNetworkParams: the parameters of UpdateNetwork (PATCH
// /ipam/v1/stacks/{stack_id}/networks/{network_id}), written into the request in this order after
// the timeout: the body, "network_id", "stack_id".
#pragma once

#include <memory>
#include <string>

#include "api/ipam/ipam_models/network.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client::virtual_private_cloud {

struct UpdateNetworkParams : openapi::OperationParams<UpdateNetworkParams> {
  VELTORUNE_PARAM(std::shared_ptr<ipam_models::NetworkUpdateNetworkRequest>, Body)
  VELTORUNE_PARAM(std::string, NetworkID)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::BodyParam(&UpdateNetworkParams::Body),
                          openapi::PathParam("network_id", &UpdateNetworkParams::NetworkID),
                          openapi::PathParam("stack_id", &UpdateNetworkParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline UpdateNetworkParams NewUpdateNetworkParams() { return UpdateNetworkParams::New(); }

}  // namespace veltorune::ipam_client::virtual_private_cloud
