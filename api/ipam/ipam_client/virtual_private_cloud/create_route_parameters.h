// CreateRouteParams: the parameters of CreateRoute (POST
// /ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/routes), written into the request in this
// order after the timeout: the body, "network_id", "stack_id".
#pragma once

#include <memory>
#include <string>

#include "api/ipam/ipam_models/route.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client::virtual_private_cloud {

struct CreateRouteParams : openapi::OperationParams<CreateRouteParams> {
  VELTORUNE_PARAM(std::shared_ptr<ipam_models::NetworkCreateRouteRequest>, Body)
  VELTORUNE_PARAM(std::string, NetworkID)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::BodyParam(&CreateRouteParams::Body),
                          openapi::PathParam("network_id", &CreateRouteParams::NetworkID),
                          openapi::PathParam("stack_id", &CreateRouteParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline CreateRouteParams NewCreateRouteParams() { return CreateRouteParams::New(); }

}  // namespace veltorune::ipam_client::virtual_private_cloud
