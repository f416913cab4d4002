// GetRoutesParams: the parameters of GetRoutes (GET
// /ipam/v1alpha/stacks/{stack_id}/networks/{network_id}/routes), written into the request in this
// order after the timeout: "network_id", "page_request.after", "page_request.filter",
// "page_request.first", "page_request.sort_by", "stack_id".
#pragma once

#include <optional>
#include <string>

#include "openapi/operation.h"

namespace veltorune::ipam_client::virtual_private_cloud {

struct GetRoutesParams : openapi::OperationParams<GetRoutesParams> {
  VELTORUNE_PARAM(std::string, NetworkID)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestAfter)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestFilter)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestFirst)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestSortBy)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams = openapi::ParamTable(
      openapi::PathParam("network_id", &GetRoutesParams::NetworkID),
      openapi::QueryParam("page_request.after", &GetRoutesParams::PageRequestAfter),
      openapi::QueryParam("page_request.filter", &GetRoutesParams::PageRequestFilter),
      openapi::QueryParam("page_request.first", &GetRoutesParams::PageRequestFirst),
      openapi::QueryParam("page_request.sort_by", &GetRoutesParams::PageRequestSortBy),
      openapi::PathParam("stack_id", &GetRoutesParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline GetRoutesParams NewGetRoutesParams() { return GetRoutesParams::New(); }

}  // namespace veltorune::ipam_client::virtual_private_cloud
