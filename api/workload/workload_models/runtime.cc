// The record engine's code for the records of runtime.h, compiled once here.
#include "api/workload/workload_models/runtime.h"

namespace veltorune {
template class openapi::Record<workload_models::V1DNSConfigOption>;
template class openapi::Record<workload_models::V1DNSConfig>;
template class openapi::Record<workload_models::V1HostAlias>;
template class openapi::Record<workload_models::V1Sysctl>;
template class openapi::Record<workload_models::V1WorkloadInstanceSecurityContext>;
template class openapi::Record<workload_models::V1WorkloadInstanceContainerRuntimeSettings>;
template class openapi::Record<workload_models::V1WorkloadInstanceVMRuntimeSettings>;
template class openapi::Record<workload_models::V1WorkloadInstanceRuntimeSettings>;
}  // namespace veltorune
