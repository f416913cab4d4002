// Container specifications: `V1ContainerSpec` and what it holds (security context and
// capabilities, environment variables and their sources, named ports, volume mounts, resource
// amounts), the map types keyed by name (`V1ContainerSpecMapEntry`,
// `V1EnvironmentVariableMapEntry`, `V1InstancePortMapEntry`) and the pull and termination
// message policies. Ports, mounts and resource amounts are shared with virtual machines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/workload/workload_models/metadata.h"
#include "api/workload/workload_models/probe.h"
#include "openapi/enum.h"
#include "openapi/record.h"

namespace veltorune::workload_models {

// The struct passes itself to its base so that the base can find this type's own kValues; the
// inherited constructors are the ones it is built with.
struct V1ContainerImagePullPolicy : openapi::PointerEnum<V1ContainerImagePullPolicy> {
  using PointerEnum::PointerEnum;
  // The policy's names as text. The unspecified name is a value of its own, different from an
  // empty optional in V1ContainerSpec, which holds no policy at all.
  static constexpr std::string_view kValues[] = {"CONTAINER_IMAGE_PULL_POLICY_UNSPECIFIED",
                                                 "ALWAYS", "IF_NOT_PRESENT"};
};

struct V1ContainerTerminationMessagePolicy
    : openapi::PointerEnum<V1ContainerTerminationMessagePolicy> {
  using PointerEnum::PointerEnum;
  // The array's length comes from its initializer, so a new name is added here without a count to
  // change.
  static constexpr std::string_view kValues[] = {"CONTAINER_TERMINATION_MESSAGE_POLICY_UNSPECIFIED",
                                                 "FILE", "FALLBACK_TO_LOGS_ON_ERROR"};
};

// Amounts keyed by resource name ("cpu", "memory", "storage"), as text.
struct V1ResourceRequirements : openapi::Record<V1ResourceRequirements> {
  // Held directly and not in an optional, unlike nested records such as
  // V1ContainerSpec::Resources, so an absent map has to be told from the map value itself.
  V1StringMapEntry Limits;
  V1StringMapEntry Requests;
  // Each entry ties a field's wire name to the member that holds it and to the member's name as
  // text. The base is instantiated while this struct is still incomplete, so it can read the table
  // only from inside its member functions.
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("limits", &V1ResourceRequirements::Limits, "Limits"),
                      openapi::Field("requests", &V1ResourceRequirements::Requests, "Requests"));
};

struct V1InstanceVolumeMount : openapi::Record<V1InstanceVolumeMount> {
  // A plain string: empty and not set are the same value here.
  std::string MountPath;
  std::string Slug;  // the volume claim's slug
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("mountPath", &V1InstanceVolumeMount::MountPath, "MountPath"),
                      openapi::Field("slug", &V1InstanceVolumeMount::Slug, "Slug"));
};

// The protocol is free text. A port with nothing set is refused as required in its map.
struct V1InstancePort : openapi::Record<V1InstancePort> {
  // False is also the value of a flag that was not set; the record cannot tell the two apart.
  bool EnableImplicitNetworkPolicy = false;
  // Signed 32 bits, so the type alone does not keep it within a port number's 0 to 65535. Zero
  // doubles as the unset value: a record with false, 0 and an empty protocol is the one with
  // nothing set, while 8080 alone makes it a set port.
  int32_t Port = 0;
  std::string Protocol;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("enableImplicitNetworkPolicy", &V1InstancePort::EnableImplicitNetworkPolicy,
                     "EnableImplicitNetworkPolicy"),
      openapi::Field("port", &V1InstancePort::Port, "Port"),
      openapi::Field("protocol", &V1InstancePort::Protocol, "Protocol"));
};

// A named type over the map template, keyed by the port's name; the record itself has no name
// member.
struct V1InstancePortMapEntry : openapi::MapType<V1InstancePort> {
  using MapType::MapType;
};

struct V1InstanceFieldRef : openapi::Record<V1InstanceFieldRef> {
  std::string FieldPath;
  // As with the other plain flags, an explicit false looks the same as a flag left alone.
  bool Optional = false;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("fieldPath", &V1InstanceFieldRef::FieldPath, "FieldPath"),
                      openapi::Field("optional", &V1InstanceFieldRef::Optional, "Optional"));
};

struct V1EnvironmentVariableSource : openapi::Record<V1EnvironmentVariableSource> {
  // The optional gives two different empty cases: an environment variable without ValueFrom, and
  // one whose ValueFrom is present but refers to no field.
  std::optional<V1InstanceFieldRef> InstanceFieldRef;
  static constexpr auto kFields = openapi::Fields(openapi::Field(
      "instanceFieldRef", &V1EnvironmentVariableSource::InstanceFieldRef, "InstanceFieldRef"));
};

// The variable's name is its key in the container's `env`.
struct V1EnvironmentVariable : openapi::Record<V1EnvironmentVariable> {
  // SecretValue, Value and ValueFrom are independent members. The record does not make them
  // exclusive, so a caller can fill more than one.
  std::string SecretValue;
  std::string Value;
  std::optional<V1EnvironmentVariableSource> ValueFrom;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("secretValue", &V1EnvironmentVariable::SecretValue, "SecretValue"),
      openapi::Field("value", &V1EnvironmentVariable::Value, "Value"),
      openapi::Field("valueFrom", &V1EnvironmentVariable::ValueFrom, "ValueFrom"));
};

struct V1EnvironmentVariableMapEntry : openapi::MapType<V1EnvironmentVariable> {
  using MapType::MapType;
};

struct V1ContainerCapabilities : openapi::Record<V1ContainerCapabilities> {
  // The optional keeps a missing list apart from an empty one: nullopt means no list was given,
  // while an engaged optional with zero elements is a list that names nothing. Drop works the same
  // way.
  std::optional<std::vector<std::string>> Add;
  std::optional<std::vector<std::string>> Drop;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("add", &V1ContainerCapabilities::Add, "Add"),
                      openapi::Field("drop", &V1ContainerCapabilities::Drop, "Drop"));
};

// User and group identifiers travel as text, unchecked. False is never sent.
struct V1ContainerSecurityContext : openapi::Record<V1ContainerSecurityContext> {
  // Because false is not sent, setting this to false produces the same request as leaving it
  // alone, and the receiver's own default then applies. The same holds for ReadOnlyRootFilesystem
  // and RunAsNonRoot.
  bool AllowPrivilegeEscalation = false;
  std::optional<V1ContainerCapabilities> Capabilities;
  bool ReadOnlyRootFilesystem = false;
  // Text lets identifier 0 be told from no identifier: "0" is a non-empty string, whereas a plain
  // integer would have 0 for both. RunAsUser gains the same.
  std::string RunAsGroup;
  bool RunAsNonRoot = false;
  std::string RunAsUser;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("allowPrivilegeEscalation",
                     &V1ContainerSecurityContext::AllowPrivilegeEscalation,
                     "AllowPrivilegeEscalation"),
      openapi::Field("capabilities", &V1ContainerSecurityContext::Capabilities, "Capabilities"),
      openapi::Field("readOnlyRootFilesystem", &V1ContainerSecurityContext::ReadOnlyRootFilesystem,
                     "ReadOnlyRootFilesystem"),
      openapi::Field("runAsGroup", &V1ContainerSecurityContext::RunAsGroup, "RunAsGroup"),
      openapi::Field("runAsNonRoot", &V1ContainerSecurityContext::RunAsNonRoot, "RunAsNonRoot"),
      openapi::Field("runAsUser", &V1ContainerSecurityContext::RunAsUser, "RunAsUser"));
};

// One container; its name is its key in the map that holds it.
struct V1ContainerSpec : openapi::Record<V1ContainerSpec> {
  // Args and Command are optional vectors, so an explicitly empty list stays distinct from none
  // given.
  std::optional<std::vector<std::string>> Args;
  std::optional<std::vector<std::string>> Command;
  V1EnvironmentVariableMapEntry Env;
  std::string Image;
  // Empty means no policy was chosen, which is not the same as holding
  // CONTAINER_IMAGE_PULL_POLICY_UNSPECIFIED.
  std::optional<V1ContainerImagePullPolicy> ImagePullPolicy;
  std::optional<V1ContainerLifecycle> Lifecycle;
  // The liveness, readiness and startup probes share one type, so only the pairing in kFields
  // tells them apart. Swapping two of those member pointers would still compile and would exchange
  // the probes on the wire.
  std::optional<V1Probe> LivenessProbe;
  V1InstancePortMapEntry Ports;
  std::optional<V1Probe> ReadinessProbe;
  std::optional<V1ResourceRequirements> Resources;
  std::optional<V1ContainerSecurityContext> SecurityContext;
  std::optional<V1Probe> StartupProbe;
  std::string TerminationMessagePath;
  std::optional<V1ContainerTerminationMessagePolicy> TerminationMessagePolicy;
  // Optional at two levels: the list may be missing, and each element may itself be empty. Code
  // that walks the mounts must test every element before reading its MountPath or Slug.
  std::optional<std::vector<std::optional<V1InstanceVolumeMount>>> VolumeMounts;
  std::string WorkingDir;
  // The engine learns of members through this table alone, as C++ has no reflection here to find
  // them. A member added above without an entry compiles but is neither read nor written, so
  // change both together. Entries follow the members' order, alphabetical by wire name.
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("args", &V1ContainerSpec::Args, "Args"),
      openapi::Field("command", &V1ContainerSpec::Command, "Command"),
      openapi::Field("env", &V1ContainerSpec::Env, "Env"),
      openapi::Field("image", &V1ContainerSpec::Image, "Image"),
      openapi::Field("imagePullPolicy", &V1ContainerSpec::ImagePullPolicy, "ImagePullPolicy"),
      openapi::Field("lifecycle", &V1ContainerSpec::Lifecycle, "Lifecycle"),
      openapi::Field("livenessProbe", &V1ContainerSpec::LivenessProbe, "LivenessProbe"),
      openapi::Field("ports", &V1ContainerSpec::Ports, "Ports"),
      openapi::Field("readinessProbe", &V1ContainerSpec::ReadinessProbe, "ReadinessProbe"),
      openapi::Field("resources", &V1ContainerSpec::Resources, "Resources"),
      openapi::Field("securityContext", &V1ContainerSpec::SecurityContext, "SecurityContext"),
      openapi::Field("startupProbe", &V1ContainerSpec::StartupProbe, "StartupProbe"),
      openapi::Field("terminationMessagePath", &V1ContainerSpec::TerminationMessagePath,
                     "TerminationMessagePath"),
      openapi::Field("terminationMessagePolicy", &V1ContainerSpec::TerminationMessagePolicy,
                     "TerminationMessagePolicy"),
      openapi::Field("volumeMounts", &V1ContainerSpec::VolumeMounts, "VolumeMounts"),
      openapi::Field("workingDir", &V1ContainerSpec::WorkingDir, "WorkingDir"));
};

struct V1ContainerSpecMapEntry : openapi::MapType<V1ContainerSpec> {
  using MapType::MapType;
};

}  // namespace veltorune::workload_models

// The engine's code for these records is compiled once, in container.cc.
namespace veltorune {
// These declarations stop each including file from instantiating the engine's non-inline members
// again. They sit in `veltorune`, outside `workload_models`, because an explicit instantiation
// must appear in a namespace that encloses its template. A new record needs a line here and one in
// container.cc; the enums and map types have other bases and need none.
extern template class openapi::Record<workload_models::V1ResourceRequirements>;
extern template class openapi::Record<workload_models::V1InstanceVolumeMount>;
extern template class openapi::Record<workload_models::V1InstancePort>;
extern template class openapi::Record<workload_models::V1InstanceFieldRef>;
extern template class openapi::Record<workload_models::V1EnvironmentVariableSource>;
extern template class openapi::Record<workload_models::V1EnvironmentVariable>;
extern template class openapi::Record<workload_models::V1ContainerCapabilities>;
extern template class openapi::Record<workload_models::V1ContainerSecurityContext>;
extern template class openapi::Record<workload_models::V1ContainerSpec>;
}  // namespace veltorune
