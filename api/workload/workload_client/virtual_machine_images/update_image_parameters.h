// UpdateImageParams: the parameters of UpdateImage (PATCH
// /workload/v1/stacks/{stack_id}/images/{image_family}/{image_tag}), written into the request in
// this order after the timeout: the body when present, then "image_family", "image_tag",
// "stack_id".
#pragma once

#include <memory>
#include <string>

#include "api/workload/workload_models/image.h"
#include "openapi/operation.h"

namespace veltorune::workload_client::virtual_machine_images {

struct UpdateImageParams : openapi::OperationParams<UpdateImageParams> {
  VELTORUNE_PARAM(std::shared_ptr<workload_models::V1UpdateImageRequest>, Body)
  VELTORUNE_PARAM(std::string, ImageFamily)
  VELTORUNE_PARAM(std::string, ImageTag)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::BodyParam(&UpdateImageParams::Body),
                          openapi::PathParam("image_family", &UpdateImageParams::ImageFamily),
                          openapi::PathParam("image_tag", &UpdateImageParams::ImageTag),
                          openapi::PathParam("stack_id", &UpdateImageParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline UpdateImageParams NewUpdateImageParams() { return UpdateImageParams::New(); }

}  // namespace veltorune::workload_client::virtual_machine_images
