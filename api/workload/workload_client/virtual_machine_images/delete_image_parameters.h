// DeleteImageParams: the parameters of DeleteImage (DELETE
// /workload/v1/stacks/{stack_id}/images/{image_family}/{image_tag}), written into the request in
// this order after the timeout: "image_family", "image_tag", "stack_id".
#pragma once

#include <string>

#include "openapi/operation.h"

namespace veltorune::workload_client::virtual_machine_images {

struct DeleteImageParams : openapi::OperationParams<DeleteImageParams> {
  VELTORUNE_PARAM(std::string, ImageFamily)
  VELTORUNE_PARAM(std::string, ImageTag)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::PathParam("image_family", &DeleteImageParams::ImageFamily),
                          openapi::PathParam("image_tag", &DeleteImageParams::ImageTag),
                          openapi::PathParam("stack_id", &DeleteImageParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline DeleteImageParams NewDeleteImageParams() { return DeleteImageParams::New(); }

}  // namespace veltorune::workload_client::virtual_machine_images
