// GetWorkloadsParams: the parameters of GetWorkloads (GET
// /workload/v1/stacks/{stack_id}/workloads), written into the request in this order after the
// timeout: "page_request.after", "page_request.filter", "page_request.first",
// "page_request.sort_by", "stack_id".
#pragma once

#include <optional>
#include <string>

#include "openapi/operation.h"

namespace veltorune::workload_client::workloads {

struct GetWorkloadsParams : openapi::OperationParams<GetWorkloadsParams> {
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestAfter)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestFilter)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestFirst)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestSortBy)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams = openapi::ParamTable(
      openapi::QueryParam("page_request.after", &GetWorkloadsParams::PageRequestAfter),
      openapi::QueryParam("page_request.filter", &GetWorkloadsParams::PageRequestFilter),
      openapi::QueryParam("page_request.first", &GetWorkloadsParams::PageRequestFirst),
      openapi::QueryParam("page_request.sort_by", &GetWorkloadsParams::PageRequestSortBy),
      openapi::PathParam("stack_id", &GetWorkloadsParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline GetWorkloadsParams NewGetWorkloadsParams() { return GetWorkloadsParams::New(); }

}  // namespace veltorune::workload_client::workloads
