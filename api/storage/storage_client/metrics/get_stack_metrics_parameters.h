// GetStackMetricsParams: the parameters of GetStackMetrics (GET
// /storage/v1/stacks/{stack_id}/metrics), written into the request in this order after the timeout:
// "end_time" when present, "stack_id", "start_time" when present.
#pragma once

#include <optional>
#include <string>

#include "openapi/datetime.h"
#include "openapi/operation.h"

namespace veltorune::storage_client::metrics {

struct GetStackMetricsParams : openapi::OperationParams<GetStackMetricsParams> {
  VELTORUNE_PARAM(std::optional<openapi::DateTime>, EndTime)
  VELTORUNE_PARAM(std::string, StackID)
  VELTORUNE_PARAM(std::optional<openapi::DateTime>, StartTime)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::QueryParam("end_time", &GetStackMetricsParams::EndTime),
                          openapi::PathParam("stack_id", &GetStackMetricsParams::StackID),
                          openapi::QueryParam("start_time", &GetStackMetricsParams::StartTime));
};

// Timeout 30 seconds, nothing else set.
inline GetStackMetricsParams NewGetStackMetricsParams() { return GetStackMetricsParams::New(); }

}  // namespace veltorune::storage_client::metrics
