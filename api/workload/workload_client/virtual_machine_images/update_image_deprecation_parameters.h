// UpdateImageDeprecationParams: the parameters of UpdateImageDeprecation (PUT
// /workload/v1/stacks/{stack_id}/images/{image_family}/{image_tag}/deprecation), written into the
// request in this order after the timeout: the body when present, then "image_family", "image_tag",
// "stack_id".
#pragma once

#include <memory>
#include <string>

#include "api/workload/workload_models/image.h"
#include "openapi/operation.h"

namespace veltorune::workload_client::virtual_machine_images {

struct UpdateImageDeprecationParams : openapi::OperationParams<UpdateImageDeprecationParams> {
  VELTORUNE_PARAM(std::shared_ptr<workload_models::V1ImageDeprecation>, Body)
  VELTORUNE_PARAM(std::string, ImageFamily)
  VELTORUNE_PARAM(std::string, ImageTag)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams = openapi::ParamTable(
      openapi::BodyParam(&UpdateImageDeprecationParams::Body),
      openapi::PathParam("image_family", &UpdateImageDeprecationParams::ImageFamily),
      openapi::PathParam("image_tag", &UpdateImageDeprecationParams::ImageTag),
      openapi::PathParam("stack_id", &UpdateImageDeprecationParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline UpdateImageDeprecationParams NewUpdateImageDeprecationParams() {
  return UpdateImageDeprecationParams::New();
}

}  // namespace veltorune::workload_client::virtual_machine_images
