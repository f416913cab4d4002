// PutWorkloadParams: the parameters of PutWorkload (PUT
// /workload/v1/stacks/{stack_id}/workloads/{workload_id}), written into the request in this order
// after the timeout: the body when present, then "stack_id", "workload_id".
#pragma once

#include <memory>
#include <string>

#include "api/workload/workload_models/workload.h"
#include "openapi/operation.h"

namespace veltorune::workload_client::workloads {

struct PutWorkloadParams : openapi::OperationParams<PutWorkloadParams> {
  VELTORUNE_PARAM(std::shared_ptr<workload_models::V1PutWorkloadRequest>, Body)
  VELTORUNE_PARAM(std::string, StackID)
  VELTORUNE_PARAM(std::string, WorkloadID)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::BodyParam(&PutWorkloadParams::Body),
                          openapi::PathParam("stack_id", &PutWorkloadParams::StackID),
                          openapi::PathParam("workload_id", &PutWorkloadParams::WorkloadID));
};

// Timeout 30 seconds, nothing else set.
inline PutWorkloadParams NewPutWorkloadParams() { return PutWorkloadParams::New(); }

}  // namespace veltorune::workload_client::workloads
