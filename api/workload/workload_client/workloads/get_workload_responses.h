// The operation GetWorkload (GET /workload/v1/stacks/{stack_id}/workloads/{workload_id}, success
// 200) and its typed responses: GetWorkloadOK (payload V1GetWorkloadResponse),
// GetWorkloadUnauthorized (401), GetWorkloadInternalServerError (500) and GetWorkloadDefault (any
// other status, which it keeps); the three errors carry the status record of the body.
// GetWorkloadReader picks one by the status.
#pragma once

#include "api/workload/workload_client/workload_operations.h"
#include "api/workload/workload_client/workloads/get_workload_parameters.h"
#include "api/workload/workload_models/workload.h"
#include "openapi/operation.h"

namespace veltorune::workload_client::workloads {

struct GetWorkloadOperation {
  using API = WorkloadOperations;
  using Params = GetWorkloadParams;
  using Payload = workload_models::V1GetWorkloadResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "GetWorkload",
      .method = "GET",
      .path_pattern = "/workload/v1/stacks/{stack_id}/workloads/{workload_id}"};
};

using GetWorkloadOK = openapi::OK<GetWorkloadOperation>;
using GetWorkloadUnauthorized = openapi::Unauthorized<GetWorkloadOperation>;
using GetWorkloadInternalServerError = openapi::InternalServerError<GetWorkloadOperation>;
using GetWorkloadDefault = openapi::Default<GetWorkloadOperation>;
using GetWorkloadReader = openapi::Reader<GetWorkloadOperation>;

}  // namespace veltorune::workload_client::workloads
