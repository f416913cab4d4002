// GetLocationsParams: the parameters of GetLocations (GET /workload/v1/locations), written into the
// request in this order after the timeout: "page_request.after", "page_request.filter",
// "page_request.first", "page_request.sort_by".
#pragma once

#include <optional>
#include <string>

#include "openapi/operation.h"

namespace veltorune::workload_client::infrastructure {

struct GetLocationsParams : openapi::OperationParams<GetLocationsParams> {
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestAfter)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestFilter)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestFirst)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestSortBy)
  static constexpr auto kParams = openapi::ParamTable(
      openapi::QueryParam("page_request.after", &GetLocationsParams::PageRequestAfter),
      openapi::QueryParam("page_request.filter", &GetLocationsParams::PageRequestFilter),
      openapi::QueryParam("page_request.first", &GetLocationsParams::PageRequestFirst),
      openapi::QueryParam("page_request.sort_by", &GetLocationsParams::PageRequestSortBy));
};

// Timeout 30 seconds, nothing else set.
inline GetLocationsParams NewGetLocationsParams() { return GetLocationsParams::New(); }

}  // namespace veltorune::workload_client::infrastructure
