// The operation CreateWorkload (POST /workload/v1/stacks/{stack_id}/workloads, success 200) and its
// typed responses: CreateWorkloadOK (payload V1CreateWorkloadResponse), CreateWorkloadUnauthorized
// (401), CreateWorkloadInternalServerError (500) and CreateWorkloadDefault (any other status, which
// it keeps); the three errors carry the status record of the body. CreateWorkloadReader picks one
// by the status.
#pragma once

#include "api/workload/workload_client/workload_operations.h"
#include "api/workload/workload_client/workloads/create_workload_parameters.h"
#include "api/workload/workload_models/workload.h"
#include "openapi/operation.h"

namespace veltorune::workload_client::workloads {

struct CreateWorkloadOperation {
  using API = WorkloadOperations;
  using Params = CreateWorkloadParams;
  using Payload = workload_models::V1CreateWorkloadResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "CreateWorkload",
      .method = "POST",
      .path_pattern = "/workload/v1/stacks/{stack_id}/workloads"};
};

using CreateWorkloadOK = openapi::OK<CreateWorkloadOperation>;
using CreateWorkloadUnauthorized = openapi::Unauthorized<CreateWorkloadOperation>;
using CreateWorkloadInternalServerError = openapi::InternalServerError<CreateWorkloadOperation>;
using CreateWorkloadDefault = openapi::Default<CreateWorkloadOperation>;
using CreateWorkloadReader = openapi::Reader<CreateWorkloadOperation>;

}  // namespace veltorune::workload_client::workloads
