// CreateImageParams: the parameters of CreateImage (POST
// /workload/v1/stacks/{stack_id}/images/{image_family}/{image_tag}), written into the request in
// this order after the timeout: the body when present, then "image_family", "image_tag",
// "stack_id".
#pragma once

#include <memory>
#include <string>

#include "api/workload/workload_models/image.h"
#include "openapi/operation.h"

namespace veltorune::workload_client::virtual_machine_images {

struct CreateImageParams : openapi::OperationParams<CreateImageParams> {
  VELTORUNE_PARAM(std::shared_ptr<workload_models::V1CreateImageRequest>, Body)
  VELTORUNE_PARAM(std::string, ImageFamily)
  VELTORUNE_PARAM(std::string, ImageTag)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::BodyParam(&CreateImageParams::Body),
                          openapi::PathParam("image_family", &CreateImageParams::ImageFamily),
                          openapi::PathParam("image_tag", &CreateImageParams::ImageTag),
                          openapi::PathParam("stack_id", &CreateImageParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline CreateImageParams NewCreateImageParams() { return CreateImageParams::New(); }

}  // namespace veltorune::workload_client::virtual_machine_images
