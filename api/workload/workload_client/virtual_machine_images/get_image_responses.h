// The operation GetImage (GET /workload/v1/stacks/{stack_id}/images/{image_family}/{image_tag},
// success 200) and its typed responses: GetImageOK (payload V1GetImageResponse),
// GetImageUnauthorized (401), GetImageInternalServerError (500) and GetImageDefault (any other
// status, which it keeps); the three errors carry the status record of the body. GetImageReader
// picks one by the status.
#pragma once

#include "api/workload/workload_client/virtual_machine_images/get_image_parameters.h"
#include "api/workload/workload_client/workload_operations.h"
#include "api/workload/workload_models/image.h"
#include "openapi/operation.h"

namespace veltorune::workload_client::virtual_machine_images {

struct GetImageOperation {
  using API = WorkloadOperations;
  using Params = GetImageParams;
  using Payload = workload_models::V1GetImageResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "GetImage",
      .method = "GET",
      .path_pattern = "/workload/v1/stacks/{stack_id}/images/{image_family}/{image_tag}"};
};

using GetImageOK = openapi::OK<GetImageOperation>;
using GetImageUnauthorized = openapi::Unauthorized<GetImageOperation>;
using GetImageInternalServerError = openapi::InternalServerError<GetImageOperation>;
using GetImageDefault = openapi::Default<GetImageOperation>;
using GetImageReader = openapi::Reader<GetImageOperation>;

}  // namespace veltorune::workload_client::virtual_machine_images
