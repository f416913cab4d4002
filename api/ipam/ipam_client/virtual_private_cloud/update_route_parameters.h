// UpdateRouteParams: the parameters of UpdateRoute (PUT
// /ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/routes/{route_id}), written into the
// request in this order after the timeout: the body, "network_id", "route_id", "stack_id".
#pragma once

#include <memory>
#include <string>

#include "api/ipam/ipam_models/route.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client::virtual_private_cloud {

struct UpdateRouteParams : openapi::OperationParams<UpdateRouteParams> {
  VELTORUNE_PARAM(std::shared_ptr<ipam_models::NetworkUpdateRouteRequest>, Body)
  VELTORUNE_PARAM(std::string, NetworkID)
  VELTORUNE_PARAM(std::string, RouteID)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::BodyParam(&UpdateRouteParams::Body),
                          openapi::PathParam("network_id", &UpdateRouteParams::NetworkID),
                          openapi::PathParam("route_id", &UpdateRouteParams::RouteID),
                          openapi::PathParam("stack_id", &UpdateRouteParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline UpdateRouteParams NewUpdateRouteParams() { return UpdateRouteParams::New(); }

}  // namespace veltorune::ipam_client::virtual_private_cloud
