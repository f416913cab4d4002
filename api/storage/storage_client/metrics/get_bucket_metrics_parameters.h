// GetBucketMetricsParams: the parameters of GetBucketMetrics (GET
// /storage/v1/stacks/{stack_id}/buckets/{bucket_id}/metrics), written into the request in this
// order after the timeout: "bucket_id", "end_time" when present, "stack_id", "start_time" when
// present.
#pragma once

#include <optional>
#include <string>

#include "openapi/datetime.h"
#include "openapi/operation.h"

namespace veltorune::storage_client::metrics {

struct GetBucketMetricsParams : openapi::OperationParams<GetBucketMetricsParams> {
  VELTORUNE_PARAM(std::string, BucketID)
  VELTORUNE_PARAM(std::optional<openapi::DateTime>, EndTime)
  VELTORUNE_PARAM(std::string, StackID)
  VELTORUNE_PARAM(std::optional<openapi::DateTime>, StartTime)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::PathParam("bucket_id", &GetBucketMetricsParams::BucketID),
                          openapi::QueryParam("end_time", &GetBucketMetricsParams::EndTime),
                          openapi::PathParam("stack_id", &GetBucketMetricsParams::StackID),
                          openapi::QueryParam("start_time", &GetBucketMetricsParams::StartTime));
};

// Timeout 30 seconds, nothing else set.
inline GetBucketMetricsParams NewGetBucketMetricsParams() { return GetBucketMetricsParams::New(); }

}  // namespace veltorune::storage_client::metrics
