// The operation DeleteImagesForFamily (DELETE /workload/v1/stacks/{stack_id}/images/{image_family},
// success 204) and its typed responses: DeleteImagesForFamilyNoContent,
// DeleteImagesForFamilyUnauthorized (401), DeleteImagesForFamilyInternalServerError (500) and
// DeleteImagesForFamilyDefault (any other status, which it keeps); the three errors carry the
// status record of the body. DeleteImagesForFamilyReader picks one by the status.
#pragma once

#include "api/workload/workload_client/virtual_machine_images/delete_images_for_family_parameters.h"
#include "api/workload/workload_client/workload_operations.h"
#include "openapi/operation.h"

namespace veltorune::workload_client::virtual_machine_images {

struct DeleteImagesForFamilyOperation {
  using API = WorkloadOperations;
  using Params = DeleteImagesForFamilyParams;
  using Payload = void;
  static constexpr openapi::OperationInfo kInfo{
      .id = "DeleteImagesForFamily",
      .method = "DELETE",
      .path_pattern = "/workload/v1/stacks/{stack_id}/images/{image_family}",
      .success = 204};
};

using DeleteImagesForFamilyNoContent = openapi::NoContent<DeleteImagesForFamilyOperation>;
using DeleteImagesForFamilyUnauthorized = openapi::Unauthorized<DeleteImagesForFamilyOperation>;
using DeleteImagesForFamilyInternalServerError =
    openapi::InternalServerError<DeleteImagesForFamilyOperation>;
using DeleteImagesForFamilyDefault = openapi::Default<DeleteImagesForFamilyOperation>;
using DeleteImagesForFamilyReader = openapi::Reader<DeleteImagesForFamilyOperation>;

}  // namespace veltorune::workload_client::virtual_machine_images
