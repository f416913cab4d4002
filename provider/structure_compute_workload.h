// Between the resource data of a veltorune_compute_workload and the workload API's records.
// The conversion is built in structure_compute_workload_convert.cc, the flattening in
// structure_compute_workload_flatten.cc, and the merge rules they share in structure_merge.h.
//
// convertComputeWorkload builds the V1Workload that create, replace and update send: keyed
// lists become maps keyed by name, protocols and HTTP schemes travel upper-cased, user data as
// standard base64, and optional blocks that neither state nor configuration holds are not
// sent. A full replacement also sends each configured runtime environment that did not change,
// so that a PUT never wipes it. An integer outside the 32-bit range of its API field is refused
// (the error names its attribute path and the planned number) instead of being wrapped.
//
// flattenComputeWorkload writes a workload read from the API back into the resource data. The
// API's maps carry no order, so containers, virtual machines, targets, ports, environment
// variables, image pull credentials and scale-setting metrics are merged into the order of the
// list that the resource data holds: a held element whose key comes back keeps its position, a
// held position whose key is gone stays empty, new keys follow in the API's walk order (image
// pull credentials are keyed by their server; those without one keep their own positions). What
// the API never returns (registry passwords, secret values, the container runtime's DNS
// settings) is carried over from the held element it belongs to, and a protocol or scheme that
// differs from the held text only in letter case keeps the held text, so that a plan right
// after apply or refresh shows no change. For the same reason a container's security context,
// its capabilities, the container runtime environment and the runtime's security context that
// come back as empty records (which is how a removed block is sent) are written only where the
// resource data holds an element of that block.
#pragma once

#include <optional>
#include <string>

#include "api/workload/workload_models/workload.h"
#include "base/result.h"
#include "provider/structure_core.h"
#include "sdk/any.h"
#include "sdk/build.h"
#include "sdk/resource_data.h"

namespace veltorune::provider {

// The workload record for create and update (`full_replacement` false) or replace (true).
base::Result<workload_models::V1Workload> convertComputeWorkload(const sdk::ResourceData& d,
                                                                 bool full_replacement = false);

// Writes `w` into `d`, attribute by attribute; the first failed set ends it with
// "error setting <attribute>: <why>" (attributes set before keep their new values). Missing
// parts of the record read as empty.
base::Status flattenComputeWorkload(sdk::ResourceData& d, const workload_models::V1Workload& w);

// The flatteners below build typed values for the schema's `list` (an element of it, or the
// list itself), which the resource data takes without converting them again.
//
// One container or virtual machine as it is written where state holds none (an instance's
// too): nested lists in the API's order, records as they come.
base::Result<sdk::Value> flattenComputeWorkloadContainer(
    const sdk::Slot& list, const std::string& name,
    const workload_models::V1ContainerSpec& container);
base::Result<sdk::Value> flattenComputeWorkloadVirtualMachine(
    const sdk::Slot& list, const std::string& name,
    const workload_models::V1VirtualMachineSpec& vm);
// `path` is the held target's scale_settings path, or empty (metrics in API order).
base::Result<sdk::Value> flattenComputeWorkloadTargetScaleSettings(
    const sdk::Slot& list, const std::string& path, const sdk::ResourceData& d,
    const std::optional<workload_models::V1ScaleSettings>& scale_settings);
base::Result<sdk::Value> flattenComputeWorkloadVolumeClaims(
    const sdk::Slot& list, const RecordList<workload_models::V1VolumeClaim>& in);
// The runtime list; its element carries the DNS settings held at `path`.0.dns, and no
// security context for an empty record where none is held at `path`.0.security_context.
base::Result<sdk::Value> flattenComputeWorkloadRuntimeContainer(
    const sdk::Slot& list, const std::string& path, const sdk::ResourceData& d,
    const std::optional<workload_models::V1WorkloadInstanceContainerRuntimeSettings>& runtime);

}  // namespace veltorune::provider
