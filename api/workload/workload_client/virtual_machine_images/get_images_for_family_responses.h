// The operation GetImagesForFamily (GET /workload/v1/stacks/{stack_id}/images/{image_family},
// success 200) and its typed responses: GetImagesForFamilyOK (payload
// V1GetImagesForFamilyResponse), GetImagesForFamilyUnauthorized (401),
// GetImagesForFamilyInternalServerError (500) and GetImagesForFamilyDefault (any other status,
// which it keeps); the three errors carry the status record of the body. GetImagesForFamilyReader
// picks one by the status.
#pragma once

#include "api/workload/workload_client/virtual_machine_images/get_images_for_family_parameters.h"
#include "api/workload/workload_client/workload_operations.h"
#include "api/workload/workload_models/image.h"
#include "openapi/operation.h"

namespace veltorune::workload_client::virtual_machine_images {

struct GetImagesForFamilyOperation {
  using API = WorkloadOperations;
  using Params = GetImagesForFamilyParams;
  using Payload = workload_models::V1GetImagesForFamilyResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "GetImagesForFamily",
      .method = "GET",
      .path_pattern = "/workload/v1/stacks/{stack_id}/images/{image_family}"};
};

using GetImagesForFamilyOK = openapi::OK<GetImagesForFamilyOperation>;
using GetImagesForFamilyUnauthorized = openapi::Unauthorized<GetImagesForFamilyOperation>;
using GetImagesForFamilyInternalServerError =
    openapi::InternalServerError<GetImagesForFamilyOperation>;
using GetImagesForFamilyDefault = openapi::Default<GetImagesForFamilyOperation>;
using GetImagesForFamilyReader = openapi::Reader<GetImagesForFamilyOperation>;

}  // namespace veltorune::workload_client::virtual_machine_images
