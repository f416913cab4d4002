// The record engine's code for the records of metrics.h, compiled once here.
#include "api/storage/storage_models/metrics.h"

namespace veltorune {
template class openapi::Record<storage_models::DataValue>;
template class openapi::Record<storage_models::DataMatrixResult>;
template class openapi::Record<storage_models::DataMatrix>;
template class openapi::Record<storage_models::DataVectorResult>;
template class openapi::Record<storage_models::DataVector>;
template class openapi::Record<storage_models::MetricsData>;
template class openapi::Record<storage_models::PrometheusMetrics>;
}  // namespace veltorune
