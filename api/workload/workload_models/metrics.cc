// The record engine's code for the records of metrics.h, compiled once here.
#include "api/workload/workload_models/metrics.h"

namespace veltorune {
template class openapi::Record<workload_models::DataValue>;
template class openapi::Record<workload_models::DataMatrixResult>;
template class openapi::Record<workload_models::DataMatrix>;
template class openapi::Record<workload_models::DataVectorResult>;
template class openapi::Record<workload_models::DataVector>;
template class openapi::Record<workload_models::MetricsData>;
template class openapi::Record<workload_models::PrometheusMetrics>;
}  // namespace veltorune
