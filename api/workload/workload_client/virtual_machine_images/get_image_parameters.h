// GetImageParams: the parameters of GetImage (GET
// /workload/v1/stacks/{stack_id}/images/{image_family}/{image_tag}), written into the request in
// this order after the timeout: "image_family", "image_tag", "stack_id". SetDefaults makes a record
// that holds only ImageTag = "default" (and keeps the timeout, Context and HTTPClient); neither
// NewGetImageParams nor the client method applies them.
#pragma once

#include <string>

#include "openapi/operation.h"

namespace veltorune::workload_client::virtual_machine_images {

struct GetImageParams : openapi::OperationParams<GetImageParams> {
  VELTORUNE_PARAM(std::string, ImageFamily)
  VELTORUNE_PARAM(std::string, ImageTag)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams = openapi::ParamTable(
      openapi::PathParam("image_family", &GetImageParams::ImageFamily),
      openapi::PathParam("image_tag", &GetImageParams::ImageTag).WithDefault("default"),
      openapi::PathParam("stack_id", &GetImageParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline GetImageParams NewGetImageParams() { return GetImageParams::New(); }

}  // namespace veltorune::workload_client::virtual_machine_images
