// The record engine's code for the records of network.h, compiled once here.
#include "api/workload/workload_models/network.h"

namespace veltorune {
template class openapi::Record<workload_models::V1NetworkInterface>;
template class openapi::Record<workload_models::V1VolumeClaimSpec>;
template class openapi::Record<workload_models::V1VolumeClaim>;
template class openapi::Record<workload_models::V1DockerRegistryCredentials>;
template class openapi::Record<workload_models::V1ImagePullCredential>;
}  // namespace veltorune
