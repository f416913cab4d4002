// DeleteRouteParams: the parameters of DeleteRoute (DELETE
// /ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/routes/{route_id}), written into the
// request in this order after the timeout: "network_id", "route_id", "stack_id".
#pragma once

#include <string>

#include "openapi/operation.h"

namespace veltorune::ipam_client::virtual_private_cloud {

struct DeleteRouteParams : openapi::OperationParams<DeleteRouteParams> {
  VELTORUNE_PARAM(std::string, NetworkID)
  VELTORUNE_PARAM(std::string, RouteID)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::PathParam("network_id", &DeleteRouteParams::NetworkID),
                          openapi::PathParam("route_id", &DeleteRouteParams::RouteID),
                          openapi::PathParam("stack_id", &DeleteRouteParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline DeleteRouteParams NewDeleteRouteParams() { return DeleteRouteParams::New(); }

}  // namespace veltorune::ipam_client::virtual_private_cloud
