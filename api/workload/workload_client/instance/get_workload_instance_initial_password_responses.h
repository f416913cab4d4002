// The operation GetWorkloadInstanceInitialPassword (GET
// /workload/v1/stacks/{stack_id}/workloads/{workload_id}/instances/{instance_name}/passwords/initial,
// success 200) and its typed responses: GetWorkloadInstanceInitialPasswordOK (payload
// V1GetWorkloadInstanceInitialPasswordResponse), GetWorkloadInstanceInitialPasswordUnauthorized
// (401), GetWorkloadInstanceInitialPasswordInternalServerError (500) and
// GetWorkloadInstanceInitialPasswordDefault (any other status, which it keeps); the three errors
// carry the status record of the body. GetWorkloadInstanceInitialPasswordReader picks one by the
// status.
#pragma once

#include "api/workload/workload_client/instance/get_workload_instance_initial_password_parameters.h"
#include "api/workload/workload_client/workload_operations.h"
#include "api/workload/workload_models/instance.h"
#include "openapi/operation.h"

namespace veltorune::workload_client::instance {

struct GetWorkloadInstanceInitialPasswordOperation {
  using API = WorkloadOperations;
  using Params = GetWorkloadInstanceInitialPasswordParams;
  using Payload = workload_models::V1GetWorkloadInstanceInitialPasswordResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "GetWorkloadInstanceInitialPassword",
      .method = "GET",
      .path_pattern =
          "/workload/v1/stacks/{stack_id}/workloads/{workload_id}/instances/{instance_name}/"
          "passwords/initial"};
};

using GetWorkloadInstanceInitialPasswordOK =
    openapi::OK<GetWorkloadInstanceInitialPasswordOperation>;
using GetWorkloadInstanceInitialPasswordUnauthorized =
    openapi::Unauthorized<GetWorkloadInstanceInitialPasswordOperation>;
using GetWorkloadInstanceInitialPasswordInternalServerError =
    openapi::InternalServerError<GetWorkloadInstanceInitialPasswordOperation>;
using GetWorkloadInstanceInitialPasswordDefault =
    openapi::Default<GetWorkloadInstanceInitialPasswordOperation>;
using GetWorkloadInstanceInitialPasswordReader =
    openapi::Reader<GetWorkloadInstanceInitialPasswordOperation>;

}  // namespace veltorune::workload_client::instance
