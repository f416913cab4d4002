// GetImagesParams: the parameters of GetImages (GET /workload/v1/stacks/{stack_id}/images), written
// into the request in this order after the timeout: "deprecated", "page_request.after",
// "page_request.filter", "page_request.first", "page_request.sort_by", "stack_id".
#pragma once

#include <optional>
#include <string>

#include "openapi/operation.h"

namespace veltorune::workload_client::virtual_machine_images {

struct GetImagesParams : openapi::OperationParams<GetImagesParams> {
  VELTORUNE_PARAM(std::optional<bool>, Deprecated)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestAfter)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestFilter)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestFirst)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestSortBy)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams = openapi::ParamTable(
      openapi::QueryParam("deprecated", &GetImagesParams::Deprecated),
      openapi::QueryParam("page_request.after", &GetImagesParams::PageRequestAfter),
      openapi::QueryParam("page_request.filter", &GetImagesParams::PageRequestFilter),
      openapi::QueryParam("page_request.first", &GetImagesParams::PageRequestFirst),
      openapi::QueryParam("page_request.sort_by", &GetImagesParams::PageRequestSortBy),
      openapi::PathParam("stack_id", &GetImagesParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline GetImagesParams NewGetImagesParams() { return GetImagesParams::New(); }

}  // namespace veltorune::workload_client::virtual_machine_images
