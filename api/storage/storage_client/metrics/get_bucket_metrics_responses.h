// The operation GetBucketMetrics (GET /storage/v1/stacks/{stack_id}/buckets/{bucket_id}/metrics,
// success 200) and its typed responses: GetBucketMetricsOK, GetBucketMetricsUnauthorized (401),
// GetBucketMetricsInternalServerError (500) and GetBucketMetricsDefault (any other status, which it
// keeps and answers as Code()); the three errors carry the status record of the body.
// GetBucketMetricsReader picks one by the status.
#pragma once

#include "api/storage/storage_client/metrics/get_bucket_metrics_parameters.h"
#include "api/storage/storage_client/storage_operations.h"
#include "api/storage/storage_models/metrics.h"
#include "openapi/operation.h"

namespace veltorune::storage_client::metrics {

struct GetBucketMetricsOperation {
  using API = StorageOperations;
  using Params = GetBucketMetricsParams;
  using Payload = storage_models::PrometheusMetrics;
  static constexpr openapi::OperationInfo kInfo{
      .id = "GetBucketMetrics",
      .method = "GET",
      .path_pattern = "/storage/v1/stacks/{stack_id}/buckets/{bucket_id}/metrics"};
};

using GetBucketMetricsOK = openapi::OK<GetBucketMetricsOperation>;
using GetBucketMetricsUnauthorized = openapi::Unauthorized<GetBucketMetricsOperation>;
using GetBucketMetricsInternalServerError = openapi::InternalServerError<GetBucketMetricsOperation>;
using GetBucketMetricsDefault = openapi::Default<GetBucketMetricsOperation>;
using GetBucketMetricsReader = openapi::Reader<GetBucketMetricsOperation>;

}  // namespace veltorune::storage_client::metrics
