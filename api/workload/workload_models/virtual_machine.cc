// One copy of the record engine's templates for the records of virtual_machine.h.
#include "api/workload/workload_models/virtual_machine.h"

namespace veltorune {
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1VirtualMachineSpec);
}  // namespace veltorune
