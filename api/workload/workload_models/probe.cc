// The record engine's code for the records of probe.h, compiled once here.
#include "api/workload/workload_models/probe.h"

namespace veltorune {
template class openapi::Record<workload_models::V1ExecAction>;
template class openapi::Record<workload_models::V1HTTPGetAction>;
template class openapi::Record<workload_models::V1TCPSocketAction>;
template class openapi::Record<workload_models::V1Probe>;
template class openapi::Record<workload_models::V1ContainerLifecycleHandler>;
template class openapi::Record<workload_models::V1ContainerLifecycle>;
}  // namespace veltorune
