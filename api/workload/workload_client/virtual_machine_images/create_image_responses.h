// The operation CreateImage (POST /workload/v1/stacks/{stack_id}/images/{image_family}/{image_tag},
// success 200) and its typed responses: CreateImageOK (payload V1CreateImageResponse),
// CreateImageUnauthorized (401), CreateImageInternalServerError (500) and CreateImageDefault (any
// other status, which it keeps); the three errors carry the status record of the body.
// CreateImageReader picks one by the status.
#pragma once

#include "api/workload/workload_client/virtual_machine_images/create_image_parameters.h"
#include "api/workload/workload_client/workload_operations.h"
#include "api/workload/workload_models/image.h"
#include "openapi/operation.h"

namespace veltorune::workload_client::virtual_machine_images {

struct CreateImageOperation {
  using API = WorkloadOperations;
  using Params = CreateImageParams;
  using Payload = workload_models::V1CreateImageResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "CreateImage",
      .method = "POST",
      .path_pattern = "/workload/v1/stacks/{stack_id}/images/{image_family}/{image_tag}"};
};

using CreateImageOK = openapi::OK<CreateImageOperation>;
using CreateImageUnauthorized = openapi::Unauthorized<CreateImageOperation>;
using CreateImageInternalServerError = openapi::InternalServerError<CreateImageOperation>;
using CreateImageDefault = openapi::Default<CreateImageOperation>;
using CreateImageReader = openapi::Reader<CreateImageOperation>;

}  // namespace veltorune::workload_client::virtual_machine_images
