// The record engine's code for the records of virtual_machine.h, compiled once here.
#include "api/workload/workload_models/virtual_machine.h"

namespace veltorune {
template class openapi::Record<workload_models::V1VirtualMachineSpec>;
}  // namespace veltorune
