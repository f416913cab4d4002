// One workload instance, as the API reports it, into an element of the computed `instances`
// list: its addresses, phase, reason and message, its containers and virtual machines (as a
// workload's are written when state holds none of them) and its network interfaces, every
// list in the API's order. The element's metadata and location stay empty.
#pragma once

#include "api/workload/workload_models/instance.h"
#include "sdk/any.h"

namespace veltorune::provider {

sdk::AnyMap flattenComputeWorkloadInstance(const workload_models::Workloadv1Instance& instance);
sdk::AnyMap flattenComputeWorkloadNetworkInterfaceStatus(
    const workload_models::Workloadv1NetworkInterfaceStatus& status);

}  // namespace veltorune::provider
