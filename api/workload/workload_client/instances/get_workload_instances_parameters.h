// GetWorkloadInstancesParams: the parameters of GetWorkloadInstances (GET
// /workload/v1/stacks/{stack_id}/workloads/{workload_id}/instances), written into the request in
// this order after the timeout: "page_request.after", "page_request.filter", "page_request.first",
// "page_request.sort_by", "stack_id", "workload_id".
#pragma once

#include <optional>
#include <string>

#include "openapi/operation.h"

namespace veltorune::workload_client::instances {

// The four paging members are optional and stay out of the query while unset; StackID and
// WorkloadID fill the path and are written even when empty.
struct GetWorkloadInstancesParams : openapi::OperationParams<GetWorkloadInstancesParams> {
  // The paging values are all text, the page size included: PageRequestFirst set to "50" gives
  // page_request.first=50, and no range is checked here.
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestAfter)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestFilter)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestFirst)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestSortBy)
  VELTORUNE_PARAM(std::string, StackID)
  VELTORUNE_PARAM(std::string, WorkloadID)
  static constexpr auto kParams = openapi::ParamTable(
      openapi::QueryParam("page_request.after", &GetWorkloadInstancesParams::PageRequestAfter),
      openapi::QueryParam("page_request.filter", &GetWorkloadInstancesParams::PageRequestFilter),
      openapi::QueryParam("page_request.first", &GetWorkloadInstancesParams::PageRequestFirst),
      openapi::QueryParam("page_request.sort_by", &GetWorkloadInstancesParams::PageRequestSortBy),
      openapi::PathParam("stack_id", &GetWorkloadInstancesParams::StackID),
      openapi::PathParam("workload_id", &GetWorkloadInstancesParams::WorkloadID));
};

// Timeout 30 seconds, nothing else set.
inline GetWorkloadInstancesParams NewGetWorkloadInstancesParams() {
  // The record is returned by value, so callers chain the With setters on it and keep the result
  // in a local whose address they pass to the client method.
  return GetWorkloadInstancesParams::New();
}

}  // namespace veltorune::workload_client::instances
