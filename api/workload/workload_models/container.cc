// One copy of the record engine's templates for the records of container.h.
#include "api/workload/workload_models/container.h"

namespace veltorune {
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1ResourceRequirements);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1InstanceVolumeMount);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1InstancePort);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1InstanceFieldRef);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1EnvironmentVariableSource);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1EnvironmentVariable);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1ContainerCapabilities);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1ContainerSecurityContext);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1ContainerSpec);
}  // namespace veltorune
