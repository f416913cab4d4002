// The operation DeleteWorkload (DELETE /workload/v1/stacks/{stack_id}/workloads/{workload_id},
// success 204) and its typed responses: DeleteWorkloadNoContent, DeleteWorkloadUnauthorized (401),
// DeleteWorkloadInternalServerError (500) and DeleteWorkloadDefault (any other status, which it
// keeps); the three errors carry the status record of the body. DeleteWorkloadReader picks one by
// the status.
#pragma once

#include "api/workload/workload_client/workload_operations.h"
#include "api/workload/workload_client/workloads/delete_workload_parameters.h"
#include "openapi/operation.h"

namespace veltorune::workload_client::workloads {

struct DeleteWorkloadOperation {
  using API = WorkloadOperations;
  using Params = DeleteWorkloadParams;
  using Payload = void;
  static constexpr openapi::OperationInfo kInfo{
      .id = "DeleteWorkload",
      .method = "DELETE",
      .path_pattern = "/workload/v1/stacks/{stack_id}/workloads/{workload_id}",
      .success = 204};
};

using DeleteWorkloadNoContent = openapi::NoContent<DeleteWorkloadOperation>;
using DeleteWorkloadUnauthorized = openapi::Unauthorized<DeleteWorkloadOperation>;
using DeleteWorkloadInternalServerError = openapi::InternalServerError<DeleteWorkloadOperation>;
using DeleteWorkloadDefault = openapi::Default<DeleteWorkloadOperation>;
using DeleteWorkloadReader = openapi::Reader<DeleteWorkloadOperation>;

}  // namespace veltorune::workload_client::workloads
