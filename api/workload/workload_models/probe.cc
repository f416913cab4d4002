// One copy of the record engine's templates for the records of probe.h.
#include "api/workload/workload_models/probe.h"

namespace veltorune {
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1ExecAction);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1HTTPGetAction);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1TCPSocketAction);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1Probe);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1ContainerLifecycleHandler);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1ContainerLifecycle);
}  // namespace veltorune
