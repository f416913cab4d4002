// RestartInstanceParams: the parameters of RestartInstance (POST
// /workload/v1/stacks/{stack_id}/workloads/{workload_id}/instances/{instance_name}/power/restart),
// written into the request in this order after the timeout: "instance_name", "stack_id",
// "workload_id".
#pragma once

#include <string>

#include "openapi/operation.h"

namespace veltorune::workload_client::instances {

struct RestartInstanceParams : openapi::OperationParams<RestartInstanceParams> {
  VELTORUNE_PARAM(std::string, InstanceName)
  VELTORUNE_PARAM(std::string, StackID)
  VELTORUNE_PARAM(std::string, WorkloadID)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::PathParam("instance_name", &RestartInstanceParams::InstanceName),
                          openapi::PathParam("stack_id", &RestartInstanceParams::StackID),
                          openapi::PathParam("workload_id", &RestartInstanceParams::WorkloadID));
};

// Timeout 30 seconds, nothing else set.
inline RestartInstanceParams NewRestartInstanceParams() { return RestartInstanceParams::New(); }

}  // namespace veltorune::workload_client::instances
