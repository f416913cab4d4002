// The operation GetLogs (GET
// /workload/v1/stacks/{stack_id}/workloads/{workload_id}/instances/{instance_name}/logs, success
// 200) and its typed responses: GetLogsOK (payload V1LogChunk), GetLogsUnauthorized (401),
// GetLogsInternalServerError (500) and GetLogsDefault (any other status, which it keeps); the
// three errors carry the status record of the body. GetLogsReader picks one by the status.
#pragma once

#include "api/workload/workload_client/instance_logs/get_logs_parameters.h"
#include "api/workload/workload_client/workload_operations.h"
#include "api/workload/workload_models/instance.h"
#include "openapi/operation.h"

namespace veltorune::workload_client::instance_logs {

struct GetLogsOperation {
  using API = WorkloadOperations;
  using Params = GetLogsParams;
  using Payload = workload_models::V1LogChunk;
  static constexpr openapi::OperationInfo kInfo{
      .id = "GetLogs",
      .method = "GET",
      .path_pattern =
          "/workload/v1/stacks/{stack_id}/workloads/{workload_id}/instances/{instance_name}/logs"};
};

using GetLogsOK = openapi::OK<GetLogsOperation>;
using GetLogsUnauthorized = openapi::Unauthorized<GetLogsOperation>;
using GetLogsInternalServerError = openapi::InternalServerError<GetLogsOperation>;
using GetLogsDefault = openapi::Default<GetLogsOperation>;
using GetLogsReader = openapi::Reader<GetLogsOperation>;

}  // namespace veltorune::workload_client::instance_logs
