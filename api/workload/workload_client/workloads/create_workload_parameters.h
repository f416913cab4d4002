// CreateWorkloadParams: the parameters of CreateWorkload (POST
// /workload/v1/stacks/{stack_id}/workloads), written into the request in this order after the
// timeout: the body when present, then "stack_id".
#pragma once

#include <memory>
#include <string>

#include "api/workload/workload_models/workload.h"
#include "openapi/operation.h"

namespace veltorune::workload_client::workloads {

struct CreateWorkloadParams : openapi::OperationParams<CreateWorkloadParams> {
  VELTORUNE_PARAM(std::shared_ptr<workload_models::V1CreateWorkloadRequest>, Body)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::BodyParam(&CreateWorkloadParams::Body),
                          openapi::PathParam("stack_id", &CreateWorkloadParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline CreateWorkloadParams NewCreateWorkloadParams() { return CreateWorkloadParams::New(); }

}  // namespace veltorune::workload_client::workloads
