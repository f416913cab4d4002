// Workloads: `V1Workload`, its spec `V1WorkloadSpec`, the state `V1WorkloadStatus`, and the
// envelopes in which workloads travel as request bodies and responses of the workloads
// operations (`V1CreateWorkloadRequest`, `V1GetWorkloadResponse`, `V1GetWorkloadsResponse`, ...).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/workload/workload_models/container.h"
#include "api/workload/workload_models/metadata.h"
#include "api/workload/workload_models/network.h"
#include "api/workload/workload_models/page.h"
#include "api/workload/workload_models/runtime.h"
#include "api/workload/workload_models/status.h"
#include "api/workload/workload_models/target.h"
#include "api/workload/workload_models/virtual_machine.h"
#include "openapi/enum.h"
#include "openapi/record.h"

namespace veltorune::workload_models {

struct V1WorkloadStatus : openapi::PointerEnum<V1WorkloadStatus> {
  using PointerEnum::PointerEnum;
  static constexpr std::string_view kValues[] = {"ACTIVE", "SUSPENDED", "BILLING_SUSPENDED",
                                                 "INACTIVE"};
};

// Containers, init containers and virtual machines are keyed by name. The image pull
// credentials are the one list of the API left out when empty.
struct V1WorkloadSpec : openapi::Record<V1WorkloadSpec> {
  V1ContainerSpecMapEntry Containers;
  V1WrappedImagePullCredentials ImagePullCredentials;
  V1ContainerSpecMapEntry InitContainers;
  std::optional<std::vector<std::optional<V1NetworkInterface>>> NetworkInterfaces;
  std::optional<V1WorkloadInstanceRuntimeSettings> Runtime;
  V1VirtualMachineSpecMapEntry VirtualMachines;
  std::optional<std::vector<std::optional<V1VolumeClaim>>> VolumeClaimTemplates;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("containers", &V1WorkloadSpec::Containers, "Containers"),
      openapi::Field("imagePullCredentials", &V1WorkloadSpec::ImagePullCredentials,
                     "ImagePullCredentials"),
      openapi::Field("initContainers", &V1WorkloadSpec::InitContainers, "InitContainers"),
      openapi::Field("networkInterfaces", &V1WorkloadSpec::NetworkInterfaces, "NetworkInterfaces"),
      openapi::Field("runtime", &V1WorkloadSpec::Runtime, "Runtime"),
      openapi::Field("virtualMachines", &V1WorkloadSpec::VirtualMachines, "VirtualMachines"),
      openapi::Field("volumeClaimTemplates", &V1WorkloadSpec::VolumeClaimTemplates,
                     "VolumeClaimTemplates"));
};

// `id` and `stackId` are the API's; targets are keyed by target name.
struct V1Workload : openapi::Record<V1Workload> {
  std::string ID;
  std::optional<V1Metadata> Metadata;
  std::string Name;
  std::string Slug;
  std::optional<V1WorkloadSpec> Spec;
  std::string StackID;
  std::optional<V1WorkloadStatus> Status;
  V1TargetMapEntry Targets;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("id", &V1Workload::ID, "ID", openapi::kReadOnly),
      openapi::Field("metadata", &V1Workload::Metadata, "Metadata"),
      openapi::Field("name", &V1Workload::Name, "Name"),
      openapi::Field("slug", &V1Workload::Slug, "Slug"),
      openapi::Field("spec", &V1Workload::Spec, "Spec"),
      openapi::Field("stackId", &V1Workload::StackID, "StackID", openapi::kReadOnly),
      openapi::Field("status", &V1Workload::Status, "Status"),
      openapi::Field("targets", &V1Workload::Targets, "Targets"));
};

// The envelopes that carry one workload under "workload". Each is a type of its own.
template <class Self>
struct WorkloadEnvelope : openapi::Record<Self> {
  std::optional<V1Workload> Workload;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("workload", &WorkloadEnvelope::Workload, "Workload"));
};

struct V1CreateWorkloadRequest : WorkloadEnvelope<V1CreateWorkloadRequest> {};
struct V1CreateWorkloadResponse : WorkloadEnvelope<V1CreateWorkloadResponse> {};
struct V1PutWorkloadRequest : WorkloadEnvelope<V1PutWorkloadRequest> {};
struct V1PutWorkloadResponse : WorkloadEnvelope<V1PutWorkloadResponse> {};
struct V1UpdateWorkloadRequest : WorkloadEnvelope<V1UpdateWorkloadRequest> {};
struct V1UpdateWorkloadResponse : WorkloadEnvelope<V1UpdateWorkloadResponse> {};
struct V1GetWorkloadResponse : WorkloadEnvelope<V1GetWorkloadResponse> {};

// One page of a stack's workloads.
struct V1GetWorkloadsResponse : ResultsPage<V1GetWorkloadsResponse, V1Workload> {};

}  // namespace veltorune::workload_models

// The engine's code for these records is compiled once, in workload.cc.
namespace veltorune {
extern template class openapi::Record<workload_models::V1WorkloadSpec>;
extern template class openapi::Record<workload_models::V1Workload>;
extern template class openapi::Record<workload_models::V1CreateWorkloadRequest>;
extern template class openapi::Record<workload_models::V1CreateWorkloadResponse>;
extern template class openapi::Record<workload_models::V1PutWorkloadRequest>;
extern template class openapi::Record<workload_models::V1PutWorkloadResponse>;
extern template class openapi::Record<workload_models::V1UpdateWorkloadRequest>;
extern template class openapi::Record<workload_models::V1UpdateWorkloadResponse>;
extern template class openapi::Record<workload_models::V1GetWorkloadResponse>;
extern template class openapi::Record<workload_models::V1GetWorkloadsResponse>;
}  // namespace veltorune
