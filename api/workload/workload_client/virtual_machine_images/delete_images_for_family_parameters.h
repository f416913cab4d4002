// DeleteImagesForFamilyParams: the parameters of DeleteImagesForFamily (DELETE
// /workload/v1/stacks/{stack_id}/images/{image_family}), written into the request in this order
// after the timeout: "image_family", "stack_id".
#pragma once

#include <string>

#include "openapi/operation.h"

namespace veltorune::workload_client::virtual_machine_images {

struct DeleteImagesForFamilyParams : openapi::OperationParams<DeleteImagesForFamilyParams> {
  VELTORUNE_PARAM(std::string, ImageFamily)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams = openapi::ParamTable(
      openapi::PathParam("image_family", &DeleteImagesForFamilyParams::ImageFamily),
      openapi::PathParam("stack_id", &DeleteImagesForFamilyParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline DeleteImagesForFamilyParams NewDeleteImagesForFamilyParams() {
  return DeleteImagesForFamilyParams::New();
}

}  // namespace veltorune::workload_client::virtual_machine_images
