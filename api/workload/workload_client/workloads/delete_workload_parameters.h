// DeleteWorkloadParams: the parameters of DeleteWorkload (DELETE
// /workload/v1/stacks/{stack_id}/workloads/{workload_id}), written into the request in this order
// after the timeout: "stack_id", "workload_id".
#pragma once

#include <string>

#include "openapi/operation.h"

namespace veltorune::workload_client::workloads {

struct DeleteWorkloadParams : openapi::OperationParams<DeleteWorkloadParams> {
  VELTORUNE_PARAM(std::string, StackID)
  VELTORUNE_PARAM(std::string, WorkloadID)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::PathParam("stack_id", &DeleteWorkloadParams::StackID),
                          openapi::PathParam("workload_id", &DeleteWorkloadParams::WorkloadID));
};

// Timeout 30 seconds, nothing else set.
inline DeleteWorkloadParams NewDeleteWorkloadParams() { return DeleteWorkloadParams::New(); }

}  // namespace veltorune::workload_client::workloads
