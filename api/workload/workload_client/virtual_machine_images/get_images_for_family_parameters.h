// GetImagesForFamilyParams: the parameters of GetImagesForFamily (GET
// /workload/v1/stacks/{stack_id}/images/{image_family}), written into the request in this order
// after the timeout: "deprecated", "image_family", "page_request.after", "page_request.filter",
// "page_request.first", "page_request.sort_by", "stack_id".
#pragma once

#include <optional>
#include <string>

#include "openapi/operation.h"

namespace veltorune::workload_client::virtual_machine_images {

// Each field needs two entries that must stay in step: the VELTORUNE_PARAM line that declares it
// and the kParams row that ties its member pointer to a wire name. The struct passes itself as the
// template argument so that the base can work on this type's own fields and table.
struct GetImagesForFamilyParams : openapi::OperationParams<GetImagesForFamilyParams> {
  // Optional keeps an unset value apart from a set one, so an explicit false differs from no
  // choice at all. The path fields are plain strings because the URL pattern needs a value for
  // both.
  VELTORUNE_PARAM(std::optional<bool>, Deprecated)
  VELTORUNE_PARAM(std::string, ImageFamily)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestAfter)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestFilter)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestFirst)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestSortBy)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams = openapi::ParamTable(
      openapi::QueryParam("deprecated", &GetImagesForFamilyParams::Deprecated),
      openapi::PathParam("image_family", &GetImagesForFamilyParams::ImageFamily),
      openapi::QueryParam("page_request.after", &GetImagesForFamilyParams::PageRequestAfter),
      openapi::QueryParam("page_request.filter", &GetImagesForFamilyParams::PageRequestFilter),
      openapi::QueryParam("page_request.first", &GetImagesForFamilyParams::PageRequestFirst),
      openapi::QueryParam("page_request.sort_by", &GetImagesForFamilyParams::PageRequestSortBy),
      openapi::PathParam("stack_id", &GetImagesForFamilyParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline GetImagesForFamilyParams NewGetImagesForFamilyParams() {
  // ImageFamily and StackID start as empty strings, so the caller fills both before the call.
  return GetImagesForFamilyParams::New();
}

}  // namespace veltorune::workload_client::virtual_machine_images
