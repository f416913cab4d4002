// GetBucketsParams: the parameters of GetBuckets (GET /storage/v1/stacks/{stack_id}/buckets),
// written into the request in this order after the timeout: "page_request.after" when present and
// not empty, "page_request.filter" when present and not empty, "page_request.first" when present
// and not empty, "page_request.sort_by" when present and not empty, "stack_id".
#pragma once

#include <optional>
#include <string>

#include "openapi/operation.h"

namespace veltorune::storage_client::buckets {

struct GetBucketsParams : openapi::OperationParams<GetBucketsParams> {
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestAfter)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestFilter)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestFirst)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestSortBy)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams = openapi::ParamTable(
      openapi::QueryParam("page_request.after", &GetBucketsParams::PageRequestAfter),
      openapi::QueryParam("page_request.filter", &GetBucketsParams::PageRequestFilter),
      openapi::QueryParam("page_request.first", &GetBucketsParams::PageRequestFirst),
      openapi::QueryParam("page_request.sort_by", &GetBucketsParams::PageRequestSortBy),
      openapi::PathParam("stack_id", &GetBucketsParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline GetBucketsParams NewGetBucketsParams() { return GetBucketsParams::New(); }

}  // namespace veltorune::storage_client::buckets
