// GetNetworksParams: the parameters of GetNetworks (GET /ipam/v1/stacks/{stack_id}/networks),
// written into the request in this order after the timeout: "page_request.after",
// "page_request.filter", "page_request.first", "page_request.sort_by", "stack_id".
#pragma once

#include <optional>
#include <string>

#include "openapi/operation.h"

namespace veltorune::ipam_client::virtual_private_cloud {

struct GetNetworksParams : openapi::OperationParams<GetNetworksParams> {
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestAfter)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestFilter)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestFirst)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestSortBy)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams = openapi::ParamTable(
      openapi::QueryParam("page_request.after", &GetNetworksParams::PageRequestAfter),
      openapi::QueryParam("page_request.filter", &GetNetworksParams::PageRequestFilter),
      openapi::QueryParam("page_request.first", &GetNetworksParams::PageRequestFirst),
      openapi::QueryParam("page_request.sort_by", &GetNetworksParams::PageRequestSortBy),
      openapi::PathParam("stack_id", &GetNetworksParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline GetNetworksParams NewGetNetworksParams() { return GetNetworksParams::New(); }

}  // namespace veltorune::ipam_client::virtual_private_cloud
