// The operation GetWorkloadInstances (GET
// /workload/v1/stacks/{stack_id}/workloads/{workload_id}/instances, success 200) and its typed
// responses: GetWorkloadInstancesOK (payload V1GetWorkloadInstancesResponse),
// GetWorkloadInstancesUnauthorized (401), GetWorkloadInstancesInternalServerError (500) and
// GetWorkloadInstancesDefault (any other status, which it keeps); the three errors carry the status
// record of the body. GetWorkloadInstancesReader picks one by the status.
#pragma once

#include "api/workload/workload_client/instances/get_workload_instances_parameters.h"
#include "api/workload/workload_client/workload_operations.h"
#include "api/workload/workload_models/instance.h"
#include "openapi/operation.h"

namespace veltorune::workload_client::instances {

struct GetWorkloadInstancesOperation {
  using API = WorkloadOperations;
  using Params = GetWorkloadInstancesParams;
  using Payload = workload_models::V1GetWorkloadInstancesResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "GetWorkloadInstances",
      .method = "GET",
      .path_pattern = "/workload/v1/stacks/{stack_id}/workloads/{workload_id}/instances"};
};

using GetWorkloadInstancesOK = openapi::OK<GetWorkloadInstancesOperation>;
using GetWorkloadInstancesUnauthorized = openapi::Unauthorized<GetWorkloadInstancesOperation>;
using GetWorkloadInstancesInternalServerError =
    openapi::InternalServerError<GetWorkloadInstancesOperation>;
using GetWorkloadInstancesDefault = openapi::Default<GetWorkloadInstancesOperation>;
using GetWorkloadInstancesReader = openapi::Reader<GetWorkloadInstancesOperation>;

}  // namespace veltorune::workload_client::instances
