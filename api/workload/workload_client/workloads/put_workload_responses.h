// The operation PutWorkload (PUT /workload/v1/stacks/{stack_id}/workloads/{workload_id}, success
// 200) and its typed responses: PutWorkloadOK (payload V1PutWorkloadResponse),
// PutWorkloadUnauthorized (401), PutWorkloadInternalServerError (500) and PutWorkloadDefault (any
// other status, which it keeps); the three errors carry the status record of the body.
// PutWorkloadReader picks one by the status.
#pragma once

#include "api/workload/workload_client/workload_operations.h"
#include "api/workload/workload_client/workloads/put_workload_parameters.h"
#include "api/workload/workload_models/workload.h"
#include "openapi/operation.h"

namespace veltorune::workload_client::workloads {

struct PutWorkloadOperation {
  using API = WorkloadOperations;
  using Params = PutWorkloadParams;
  using Payload = workload_models::V1PutWorkloadResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "PutWorkload",
      .method = "PUT",
      .path_pattern = "/workload/v1/stacks/{stack_id}/workloads/{workload_id}"};
};

using PutWorkloadOK = openapi::OK<PutWorkloadOperation>;
using PutWorkloadUnauthorized = openapi::Unauthorized<PutWorkloadOperation>;
using PutWorkloadInternalServerError = openapi::InternalServerError<PutWorkloadOperation>;
using PutWorkloadDefault = openapi::Default<PutWorkloadOperation>;
using PutWorkloadReader = openapi::Reader<PutWorkloadOperation>;

}  // namespace veltorune::workload_client::workloads
