// GetRouteParams: the parameters of GetRoute (GET
// /ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/routes/{route_id}), written into the
// request in this order after the timeout: "network_id", "route_id", "stack_id".
#pragma once

#include <string>

#include "openapi/operation.h"

namespace veltorune::ipam_client::virtual_private_cloud {

struct GetRouteParams : openapi::OperationParams<GetRouteParams> {
  VELTORUNE_PARAM(std::string, NetworkID)
  VELTORUNE_PARAM(std::string, RouteID)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::PathParam("network_id", &GetRouteParams::NetworkID),
                          openapi::PathParam("route_id", &GetRouteParams::RouteID),
                          openapi::PathParam("stack_id", &GetRouteParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline GetRouteParams NewGetRouteParams() { return GetRouteParams::New(); }

}  // namespace veltorune::ipam_client::virtual_private_cloud
