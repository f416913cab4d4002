// One copy of the record engine's templates for the records of target.h.
#include "api/workload/workload_models/target.h"

namespace veltorune {
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1MatchExpression);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1MetricSpec);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1ScaleSettings);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1DeploymentSpec);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1TargetSpec);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1Target);
}  // namespace veltorune
