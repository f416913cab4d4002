// GetWorkloadInstanceInitialPasswordParams: the parameters of GetWorkloadInstanceInitialPassword
// (GET
// /workload/v1/stacks/{stack_id}/workloads/{workload_id}/instances/{instance_name}/passwords/initial),
// written into the request in this order after the timeout: "instance_name", "stack_id",
// "workload_id".
#pragma once

#include <string>

#include "openapi/operation.h"

namespace veltorune::workload_client::instance {

struct GetWorkloadInstanceInitialPasswordParams
    : openapi::OperationParams<GetWorkloadInstanceInitialPasswordParams> {
  VELTORUNE_PARAM(std::string, InstanceName)
  VELTORUNE_PARAM(std::string, StackID)
  VELTORUNE_PARAM(std::string, WorkloadID)
  static constexpr auto kParams = openapi::ParamTable(
      openapi::PathParam("instance_name", &GetWorkloadInstanceInitialPasswordParams::InstanceName),
      openapi::PathParam("stack_id", &GetWorkloadInstanceInitialPasswordParams::StackID),
      openapi::PathParam("workload_id", &GetWorkloadInstanceInitialPasswordParams::WorkloadID));
};

// Timeout 30 seconds, nothing else set.
inline GetWorkloadInstanceInitialPasswordParams NewGetWorkloadInstanceInitialPasswordParams() {
  return GetWorkloadInstanceInitialPasswordParams::New();
}

}  // namespace veltorune::workload_client::instance
