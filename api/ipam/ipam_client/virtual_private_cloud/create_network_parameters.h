// CreateNetworkParams: the parameters of CreateNetwork (POST /ipam/v1/stacks/{stack_id}/networks),
// written into the request in this order after the timeout: the body, "stack_id".
#pragma once

#include <memory>
#include <string>

#include "api/ipam/ipam_models/network.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client::virtual_private_cloud {

struct CreateNetworkParams : openapi::OperationParams<CreateNetworkParams> {
  VELTORUNE_PARAM(std::shared_ptr<ipam_models::NetworkCreateNetworkRequest>, Body)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::BodyParam(&CreateNetworkParams::Body),
                          openapi::PathParam("stack_id", &CreateNetworkParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline CreateNetworkParams NewCreateNetworkParams() { return CreateNetworkParams::New(); }

}  // namespace veltorune::ipam_client::virtual_private_cloud
