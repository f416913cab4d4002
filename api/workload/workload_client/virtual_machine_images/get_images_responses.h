// The operation GetImages (GET /workload/v1/stacks/{stack_id}/images, success 200) and its typed
// responses: GetImagesOK (payload V1GetImagesResponse), GetImagesUnauthorized (401),
// GetImagesInternalServerError (500) and GetImagesDefault (any other status, which it keeps); the
// three errors carry the status record of the body. GetImagesReader picks one by the status.
#pragma once

#include "api/workload/workload_client/virtual_machine_images/get_images_parameters.h"
#include "api/workload/workload_client/workload_operations.h"
#include "api/workload/workload_models/image.h"
#include "openapi/operation.h"

namespace veltorune::workload_client::virtual_machine_images {

struct GetImagesOperation {
  using API = WorkloadOperations;
  using Params = GetImagesParams;
  using Payload = workload_models::V1GetImagesResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "GetImages", .method = "GET", .path_pattern = "/workload/v1/stacks/{stack_id}/images"};
};

using GetImagesOK = openapi::OK<GetImagesOperation>;
using GetImagesUnauthorized = openapi::Unauthorized<GetImagesOperation>;
using GetImagesInternalServerError = openapi::InternalServerError<GetImagesOperation>;
using GetImagesDefault = openapi::Default<GetImagesOperation>;
using GetImagesReader = openapi::Reader<GetImagesOperation>;

}  // namespace veltorune::workload_client::virtual_machine_images
