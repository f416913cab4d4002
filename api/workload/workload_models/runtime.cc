// One copy of the record engine's templates for the records of runtime.h.
#include "api/workload/workload_models/runtime.h"

namespace veltorune {
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1DNSConfigOption);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1DNSConfig);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1HostAlias);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1Sysctl);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1WorkloadInstanceSecurityContext);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1WorkloadInstanceContainerRuntimeSettings);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1WorkloadInstanceVMRuntimeSettings);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1WorkloadInstanceRuntimeSettings);
}  // namespace veltorune
