// The operation RestartInstance (POST
// /workload/v1/stacks/{stack_id}/workloads/{workload_id}/instances/{instance_name}/power/restart,
// success 204) and its typed responses: RestartInstanceNoContent, RestartInstanceUnauthorized
// (401), RestartInstanceInternalServerError (500) and RestartInstanceDefault (any other status,
// which it keeps); the three errors carry the status record of the body. RestartInstanceReader
// picks one by the status.
#pragma once

#include "api/workload/workload_client/instances/restart_instance_parameters.h"
#include "api/workload/workload_client/workload_operations.h"
#include "openapi/operation.h"

namespace veltorune::workload_client::instances {

struct RestartInstanceOperation {
  using API = WorkloadOperations;
  using Params = RestartInstanceParams;
  using Payload = void;
  static constexpr openapi::OperationInfo kInfo{
      .id = "RestartInstance",
      .method = "POST",
      .path_pattern =
          "/workload/v1/stacks/{stack_id}/workloads/{workload_id}/instances/{instance_name}/power/"
          "restart",
      .success = 204};
};

using RestartInstanceNoContent = openapi::NoContent<RestartInstanceOperation>;
using RestartInstanceUnauthorized = openapi::Unauthorized<RestartInstanceOperation>;
using RestartInstanceInternalServerError = openapi::InternalServerError<RestartInstanceOperation>;
using RestartInstanceDefault = openapi::Default<RestartInstanceOperation>;
using RestartInstanceReader = openapi::Reader<RestartInstanceOperation>;

}  // namespace veltorune::workload_client::instances
