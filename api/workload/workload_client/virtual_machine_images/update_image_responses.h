// The operation UpdateImage (PATCH
// /workload/v1/stacks/{stack_id}/images/{image_family}/{image_tag}, success 200) and its typed
// responses: UpdateImageOK (payload V1UpdateImageResponse), UpdateImageUnauthorized (401),
// UpdateImageInternalServerError (500) and UpdateImageDefault (any other status, which it keeps);
// the three errors carry the status record of the body. UpdateImageReader picks one by the status.
#pragma once

#include "api/workload/workload_client/virtual_machine_images/update_image_parameters.h"
#include "api/workload/workload_client/workload_operations.h"
#include "api/workload/workload_models/image.h"
#include "openapi/operation.h"

namespace veltorune::workload_client::virtual_machine_images {

struct UpdateImageOperation {
  using API = WorkloadOperations;
  using Params = UpdateImageParams;
  using Payload = workload_models::V1UpdateImageResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "UpdateImage",
      .method = "PATCH",
      .path_pattern = "/workload/v1/stacks/{stack_id}/images/{image_family}/{image_tag}"};
};

using UpdateImageOK = openapi::OK<UpdateImageOperation>;
using UpdateImageUnauthorized = openapi::Unauthorized<UpdateImageOperation>;
using UpdateImageInternalServerError = openapi::InternalServerError<UpdateImageOperation>;
using UpdateImageDefault = openapi::Default<UpdateImageOperation>;
using UpdateImageReader = openapi::Reader<UpdateImageOperation>;

}  // namespace veltorune::workload_client::virtual_machine_images
