// The operation DeleteImage (DELETE
// /workload/v1/stacks/{stack_id}/images/{image_family}/{image_tag}, success 204) and its typed
// responses: DeleteImageNoContent, DeleteImageUnauthorized (401),
// DeleteImageInternalServerError (500) and DeleteImageDefault (any other status, which it keeps);
// the three errors carry the status record of the body. DeleteImageReader picks one by the status.
#pragma once

#include "api/workload/workload_client/virtual_machine_images/delete_image_parameters.h"
#include "api/workload/workload_client/workload_operations.h"
#include "openapi/operation.h"

namespace veltorune::workload_client::virtual_machine_images {

struct DeleteImageOperation {
  using API = WorkloadOperations;
  using Params = DeleteImageParams;
  using Payload = void;
  static constexpr openapi::OperationInfo kInfo{
      .id = "DeleteImage",
      .method = "DELETE",
      .path_pattern = "/workload/v1/stacks/{stack_id}/images/{image_family}/{image_tag}",
      .success = 204};
};

using DeleteImageNoContent = openapi::NoContent<DeleteImageOperation>;
using DeleteImageUnauthorized = openapi::Unauthorized<DeleteImageOperation>;
using DeleteImageInternalServerError = openapi::InternalServerError<DeleteImageOperation>;
using DeleteImageDefault = openapi::Default<DeleteImageOperation>;
using DeleteImageReader = openapi::Reader<DeleteImageOperation>;

}  // namespace veltorune::workload_client::virtual_machine_images
