// The operation GetWorkloads (GET /workload/v1/stacks/{stack_id}/workloads, success 200) and its
// typed responses: GetWorkloadsOK (payload V1GetWorkloadsResponse), GetWorkloadsUnauthorized (401),
// GetWorkloadsInternalServerError (500) and GetWorkloadsDefault (any other status, which it keeps);
// the three errors carry the status record of the body. GetWorkloadsReader picks one by the status.
#pragma once

#include "api/workload/workload_client/workload_operations.h"
#include "api/workload/workload_client/workloads/get_workloads_parameters.h"
#include "api/workload/workload_models/workload.h"
#include "openapi/operation.h"

namespace veltorune::workload_client::workloads {

struct GetWorkloadsOperation {
  using API = WorkloadOperations;
  using Params = GetWorkloadsParams;
  using Payload = workload_models::V1GetWorkloadsResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "GetWorkloads",
      .method = "GET",
      .path_pattern = "/workload/v1/stacks/{stack_id}/workloads"};
};

using GetWorkloadsOK = openapi::OK<GetWorkloadsOperation>;
using GetWorkloadsUnauthorized = openapi::Unauthorized<GetWorkloadsOperation>;
using GetWorkloadsInternalServerError = openapi::InternalServerError<GetWorkloadsOperation>;
using GetWorkloadsDefault = openapi::Default<GetWorkloadsOperation>;
using GetWorkloadsReader = openapi::Reader<GetWorkloadsOperation>;

}  // namespace veltorune::workload_client::workloads
