// The operation UpdateImageDeprecation (PUT
// /workload/v1/stacks/{stack_id}/images/{image_family}/{image_tag}/deprecation, success 200) and
// its typed responses: UpdateImageDeprecationOK (payload V1UpdateImageDeprecationResponse),
// UpdateImageDeprecationUnauthorized (401), UpdateImageDeprecationInternalServerError (500) and
// UpdateImageDeprecationDefault (any other status, which it keeps); the three errors carry the
// status record of the body. UpdateImageDeprecationReader picks one by the status.
#pragma once

#include "api/workload/workload_client/virtual_machine_images/update_image_deprecation_parameters.h"
#include "api/workload/workload_client/workload_operations.h"
#include "api/workload/workload_models/image.h"
#include "openapi/operation.h"

namespace veltorune::workload_client::virtual_machine_images {

struct UpdateImageDeprecationOperation {
  using API = WorkloadOperations;
  using Params = UpdateImageDeprecationParams;
  using Payload = workload_models::V1UpdateImageDeprecationResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "UpdateImageDeprecation",
      .method = "PUT",
      .path_pattern =
          "/workload/v1/stacks/{stack_id}/images/{image_family}/{image_tag}/deprecation"};
};

using UpdateImageDeprecationOK = openapi::OK<UpdateImageDeprecationOperation>;
using UpdateImageDeprecationUnauthorized = openapi::Unauthorized<UpdateImageDeprecationOperation>;
using UpdateImageDeprecationInternalServerError =
    openapi::InternalServerError<UpdateImageDeprecationOperation>;
using UpdateImageDeprecationDefault = openapi::Default<UpdateImageDeprecationOperation>;
using UpdateImageDeprecationReader = openapi::Reader<UpdateImageDeprecationOperation>;

}  // namespace veltorune::workload_client::virtual_machine_images
