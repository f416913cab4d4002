// GetWorkloadInstanceParams: the parameters of GetWorkloadInstance (GET
// /workload/v1/stacks/{stack_id}/workloads/{workload_id}/instances/{instance_name}), written into
// the request in this order after the timeout: "instance_name", "stack_id", "workload_id".
#pragma once

#include <string>

#include "openapi/operation.h"

namespace veltorune::workload_client::instances {

struct GetWorkloadInstanceParams : openapi::OperationParams<GetWorkloadInstanceParams> {
  VELTORUNE_PARAM(std::string, InstanceName)
  VELTORUNE_PARAM(std::string, StackID)
  VELTORUNE_PARAM(std::string, WorkloadID)
  static constexpr auto kParams = openapi::ParamTable(
      openapi::PathParam("instance_name", &GetWorkloadInstanceParams::InstanceName),
      openapi::PathParam("stack_id", &GetWorkloadInstanceParams::StackID),
      openapi::PathParam("workload_id", &GetWorkloadInstanceParams::WorkloadID));
};

// Timeout 30 seconds, nothing else set.
inline GetWorkloadInstanceParams NewGetWorkloadInstanceParams() {
  return GetWorkloadInstanceParams::New();
}

}  // namespace veltorune::workload_client::instances
