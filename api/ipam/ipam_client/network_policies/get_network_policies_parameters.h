// GetNetworkPoliciesParams: the parameters of GetNetworkPolicies (GET
// /ipam/v1/stacks/{stack_id}/network_policies), written into the request in this order after the
// timeout: "page_request.after", "page_request.filter", "page_request.first",
// "page_request.sort_by", "stack_id".
#pragma once

#include <optional>
#include <string>

#include "openapi/operation.h"

namespace veltorune::ipam_client::network_policies {

struct GetNetworkPoliciesParams : openapi::OperationParams<GetNetworkPoliciesParams> {
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestAfter)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestFilter)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestFirst)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestSortBy)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams = openapi::ParamTable(
      openapi::QueryParam("page_request.after", &GetNetworkPoliciesParams::PageRequestAfter),
      openapi::QueryParam("page_request.filter", &GetNetworkPoliciesParams::PageRequestFilter),
      openapi::QueryParam("page_request.first", &GetNetworkPoliciesParams::PageRequestFirst),
      openapi::QueryParam("page_request.sort_by", &GetNetworkPoliciesParams::PageRequestSortBy),
      openapi::PathParam("stack_id", &GetNetworkPoliciesParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline GetNetworkPoliciesParams NewGetNetworkPoliciesParams() {
  return GetNetworkPoliciesParams::New();
}

}  // namespace veltorune::ipam_client::network_policies
