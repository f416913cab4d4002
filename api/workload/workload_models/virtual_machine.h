// Virtual machine spec records: `V1VirtualMachineSpec` and the map type
// `V1VirtualMachineSpecMapEntry` (machine name to its spec record). User data is carried as the
// text it is given; the record neither encodes nor checks it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api/workload/workload_models/container.h"
#include "api/workload/workload_models/probe.h"
#include "openapi/record.h"

namespace veltorune::workload_models {

struct V1VirtualMachineSpec : openapi::Record<V1VirtualMachineSpec> {
  std::string Image;
  std::optional<V1Probe> LivenessProbe;
  V1InstancePortMapEntry Ports;
  std::optional<V1Probe> ReadinessProbe;
  std::optional<V1ResourceRequirements> Resources;
  std::string UserData;
  std::optional<std::vector<std::optional<V1InstanceVolumeMount>>> VolumeMounts;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("image", &V1VirtualMachineSpec::Image, "Image"),
      openapi::Field("livenessProbe", &V1VirtualMachineSpec::LivenessProbe, "LivenessProbe"),
      openapi::Field("ports", &V1VirtualMachineSpec::Ports, "Ports"),
      openapi::Field("readinessProbe", &V1VirtualMachineSpec::ReadinessProbe, "ReadinessProbe"),
      openapi::Field("resources", &V1VirtualMachineSpec::Resources, "Resources"),
      openapi::Field("userData", &V1VirtualMachineSpec::UserData, "UserData"),
      openapi::Field("volumeMounts", &V1VirtualMachineSpec::VolumeMounts, "VolumeMounts"));
};

struct V1VirtualMachineSpecMapEntry : openapi::MapType<V1VirtualMachineSpec> {
  using MapType::MapType;
};

}  // namespace veltorune::workload_models

// The engine's code for these records is compiled once, in virtual_machine.cc.
namespace veltorune {
extern template class openapi::Record<workload_models::V1VirtualMachineSpec>;
}  // namespace veltorune
