// One copy of the record engine's templates for the records of network.h.
#include "api/workload/workload_models/network.h"

namespace veltorune {
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1NetworkInterface);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1VolumeClaimSpec);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1VolumeClaim);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1DockerRegistryCredentials);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1ImagePullCredential);
}  // namespace veltorune
