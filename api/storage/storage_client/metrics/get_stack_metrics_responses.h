// The operation GetStackMetrics (GET /storage/v1/stacks/{stack_id}/metrics, success 200) and its
// typed responses: GetStackMetricsOK, GetStackMetricsUnauthorized (401),
// GetStackMetricsInternalServerError (500) and GetStackMetricsDefault (any other status, which it
// keeps and answers as Code()); the three errors carry the status record of the body.
// GetStackMetricsReader picks one by the status.
#pragma once

#include "api/storage/storage_client/metrics/get_stack_metrics_parameters.h"
#include "api/storage/storage_client/storage_operations.h"
#include "api/storage/storage_models/metrics.h"
#include "openapi/operation.h"

namespace veltorune::storage_client::metrics {

struct GetStackMetricsOperation {
  using API = StorageOperations;
  using Params = GetStackMetricsParams;
  using Payload = storage_models::PrometheusMetrics;
  static constexpr openapi::OperationInfo kInfo{
      .id = "GetStackMetrics",
      .method = "GET",
      .path_pattern = "/storage/v1/stacks/{stack_id}/metrics"};
};

using GetStackMetricsOK = openapi::OK<GetStackMetricsOperation>;
using GetStackMetricsUnauthorized = openapi::Unauthorized<GetStackMetricsOperation>;
using GetStackMetricsInternalServerError = openapi::InternalServerError<GetStackMetricsOperation>;
using GetStackMetricsDefault = openapi::Default<GetStackMetricsOperation>;
using GetStackMetricsReader = openapi::Reader<GetStackMetricsOperation>;

}  // namespace veltorune::storage_client::metrics
