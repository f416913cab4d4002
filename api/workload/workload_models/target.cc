// The record engine's code for the records of target.h, compiled once here.
#include "api/workload/workload_models/target.h"

namespace veltorune {
template class openapi::Record<workload_models::V1MatchExpression>;
template class openapi::Record<workload_models::V1MetricSpec>;
template class openapi::Record<workload_models::V1ScaleSettings>;
template class openapi::Record<workload_models::V1DeploymentSpec>;
template class openapi::Record<workload_models::V1TargetSpec>;
template class openapi::Record<workload_models::V1Target>;
}  // namespace veltorune
