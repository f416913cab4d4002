// One workload instance, as the API reports it, into an element of the computed `instances`
// list: its addresses, phase, reason and message, its containers and virtual machines (as a
// workload's are written when state holds none of them) and its network interfaces, every
// list in the API's order. The element's metadata and location stay empty.
#pragma once

#include "api/workload/workload_models/instance.h"
#include "base/result.h"
#include "sdk/build.h"
#include "sdk/value.h"

namespace veltorune::provider {

// An element of `list`, the schema's `instances`.
base::Result<sdk::Value> flattenComputeWorkloadInstance(
    const sdk::Slot& list, const workload_models::Workloadv1Instance& instance);
// An element of `list`, an instance's `network_interface`.
base::Result<sdk::Value> flattenComputeWorkloadNetworkInterfaceStatus(
    const sdk::Slot& list, const workload_models::Workloadv1NetworkInterfaceStatus& status);

}  // namespace veltorune::provider
