// The operation UpdateWorkload (PATCH /workload/v1/stacks/{stack_id}/workloads/{workload_id},
// success 200) and its typed responses: UpdateWorkloadOK (payload V1UpdateWorkloadResponse),
// UpdateWorkloadUnauthorized (401), UpdateWorkloadInternalServerError (500) and
// UpdateWorkloadDefault (any other status, which it keeps); the three errors carry the status
// record of the body. UpdateWorkloadReader picks one by the status.
#pragma once

#include "api/workload/workload_client/workload_operations.h"
#include "api/workload/workload_client/workloads/update_workload_parameters.h"
#include "api/workload/workload_models/workload.h"
#include "openapi/operation.h"

namespace veltorune::workload_client::workloads {

struct UpdateWorkloadOperation {
  using API = WorkloadOperations;
  using Params = UpdateWorkloadParams;
  using Payload = workload_models::V1UpdateWorkloadResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "UpdateWorkload",
      .method = "PATCH",
      .path_pattern = "/workload/v1/stacks/{stack_id}/workloads/{workload_id}"};
};

using UpdateWorkloadOK = openapi::OK<UpdateWorkloadOperation>;
using UpdateWorkloadUnauthorized = openapi::Unauthorized<UpdateWorkloadOperation>;
using UpdateWorkloadInternalServerError = openapi::InternalServerError<UpdateWorkloadOperation>;
using UpdateWorkloadDefault = openapi::Default<UpdateWorkloadOperation>;
using UpdateWorkloadReader = openapi::Reader<UpdateWorkloadOperation>;

}  // namespace veltorune::workload_client::workloads
