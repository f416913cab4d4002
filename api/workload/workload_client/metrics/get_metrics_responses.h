// The operation GetMetrics (GET /workload/v1/stacks/{stack_id}/metrics, success 200) and its typed
// responses: GetMetricsOK (payload PrometheusMetrics), GetMetricsUnauthorized (401),
// GetMetricsInternalServerError (500) and GetMetricsDefault (any other status, which it keeps); the
// three errors carry the status record of the body. GetMetricsReader picks one by the status.
#pragma once

#include "api/workload/workload_client/metrics/get_metrics_parameters.h"
#include "api/workload/workload_client/workload_operations.h"
#include "api/workload/workload_models/metrics.h"
#include "openapi/operation.h"

namespace veltorune::workload_client::metrics {

struct GetMetricsOperation {
  using API = WorkloadOperations;
  using Params = GetMetricsParams;
  using Payload = workload_models::PrometheusMetrics;
  static constexpr openapi::OperationInfo kInfo{
      .id = "GetMetrics",
      .method = "GET",
      .path_pattern = "/workload/v1/stacks/{stack_id}/metrics"};
};

using GetMetricsOK = openapi::OK<GetMetricsOperation>;
using GetMetricsUnauthorized = openapi::Unauthorized<GetMetricsOperation>;
using GetMetricsInternalServerError = openapi::InternalServerError<GetMetricsOperation>;
using GetMetricsDefault = openapi::Default<GetMetricsOperation>;
using GetMetricsReader = openapi::Reader<GetMetricsOperation>;

}  // namespace veltorune::workload_client::metrics
