// The record engine's code for the records of container.h, compiled once here.
#include "api/workload/workload_models/container.h"

namespace veltorune {
// One explicit instantiation for each `extern template` line that closes container.h, in the same
// order. A record listed there but not here would compile, then fail to link wherever a non-inline
// engine member is used.
template class openapi::Record<workload_models::V1ResourceRequirements>;
template class openapi::Record<workload_models::V1InstanceVolumeMount>;
template class openapi::Record<workload_models::V1InstancePort>;
template class openapi::Record<workload_models::V1InstanceFieldRef>;
template class openapi::Record<workload_models::V1EnvironmentVariableSource>;
template class openapi::Record<workload_models::V1EnvironmentVariable>;
template class openapi::Record<workload_models::V1ContainerCapabilities>;
template class openapi::Record<workload_models::V1ContainerSecurityContext>;
template class openapi::Record<workload_models::V1ContainerSpec>;
}  // namespace veltorune
