// One copy of the record engine's templates for the records of metrics.h.
#include "api/workload/workload_models/metrics.h"

namespace veltorune {
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::DataValue);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::DataMatrixResult);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::DataMatrix);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::DataVectorResult);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::DataVector);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::MetricsData);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::PrometheusMetrics);
}  // namespace veltorune
