// The operation GetWorkloadInstance (GET
// /workload/v1/stacks/{stack_id}/workloads/{workload_id}/instances/{instance_name}, success 200)
// and its typed responses: GetWorkloadInstanceOK (payload V1GetWorkloadInstanceResponse),
// GetWorkloadInstanceUnauthorized (401), GetWorkloadInstanceInternalServerError (500) and
// GetWorkloadInstanceDefault (any other status, which it keeps); the three errors carry the status
// record of the body. GetWorkloadInstanceReader picks one by the status.
#pragma once

#include "api/workload/workload_client/instances/get_workload_instance_parameters.h"
#include "api/workload/workload_client/workload_operations.h"
#include "api/workload/workload_models/instance.h"
#include "openapi/operation.h"

namespace veltorune::workload_client::instances {

struct GetWorkloadInstanceOperation {
  using API = WorkloadOperations;
  using Params = GetWorkloadInstanceParams;
  using Payload = workload_models::V1GetWorkloadInstanceResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "GetWorkloadInstance",
      .method = "GET",
      .path_pattern =
          "/workload/v1/stacks/{stack_id}/workloads/{workload_id}/instances/{instance_name}"};
};

using GetWorkloadInstanceOK = openapi::OK<GetWorkloadInstanceOperation>;
using GetWorkloadInstanceUnauthorized = openapi::Unauthorized<GetWorkloadInstanceOperation>;
using GetWorkloadInstanceInternalServerError =
    openapi::InternalServerError<GetWorkloadInstanceOperation>;
using GetWorkloadInstanceDefault = openapi::Default<GetWorkloadInstanceOperation>;
using GetWorkloadInstanceReader = openapi::Reader<GetWorkloadInstanceOperation>;

}  // namespace veltorune::workload_client::instances
