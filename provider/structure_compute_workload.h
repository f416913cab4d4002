// Between the resource data of a veltorune_compute_workload and the workload API's records.
//
// convertComputeWorkload builds the V1Workload that create, replace and update send: keyed
// lists become maps keyed by name, protocols and HTTP schemes travel upper-cased, user data as
// standard base64, and optional blocks that neither state nor configuration holds are not
// sent. A full replacement also sends each configured runtime environment that did not change,
// so that a PUT never wipes it. An integer outside the 32-bit range of its API field is refused
// (the error names its attribute path) instead of being wrapped.
//
// flattenComputeWorkload writes a workload read from the API back into the resource data. The
// API's maps carry no order, so containers, virtual machines, targets, ports, environment
// variables, image pull credentials and scale-setting metrics are merged into the order of the
// list that the resource data holds: a held element whose key comes back keeps its position, a
// held position whose key is gone stays empty, new keys follow in the API's walk order. What
// the API never returns (registry passwords, secret values, the container runtime's DNS
// settings) is carried over from the held element it belongs to, and a protocol or scheme that
// differs from the held text only in letter case keeps the held text, so that a plan right
// after apply or refresh shows no change. For the same reason a container's security context,
// its capabilities, the container runtime environment and the runtime's security context that
// come back as empty records (which is how a removed block is sent) are written only where the
// resource data holds an element of that block.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/workload/workload_models/workload.h"
#include "base/error.h"
#include "base/result.h"
#include "provider/structure_core.h"
#include "sdk/any.h"
#include "sdk/resource_data.h"

namespace veltorune::provider {

// One conversion: the resource data it reads, whether it builds a full replacement, and the
// first integer that did not fit the API field it travels in.
class WorkloadConversion {
 public:
  explicit WorkloadConversion(const sdk::ResourceData& d, bool full_replacement = false)
      : d_(d), full_replacement_(full_replacement) {}

  const sdk::ResourceData& d() const { return d_; }
  bool full_replacement() const { return full_replacement_; }
  // `value`, read at `path`, as a 32-bit integer; outside that range the first such value is
  // recorded as the conversion's error and 0 is returned.
  int32_t Int32(const std::string& path, int64_t value);
  int32_t Int32At(const std::string& path) { return Int32(path, d_.Get(path).Int()); }
  const base::ErrorPtr& err() const { return err_; }

 private:
  const sdk::ResourceData& d_;
  bool full_replacement_;
  base::ErrorPtr err_;
};

namespace wm = workload_models;

// The workload record for create and update (`full_replacement` false) or replace (true).
base::Result<wm::V1Workload> convertComputeWorkload(const sdk::ResourceData& d,
                                                    bool full_replacement = false);

wm::V1ContainerSpecMapEntry convertComputeWorkloadContainers(WorkloadConversion& c,
                                                             const std::string& prefix);
wm::V1ContainerSpec convertComputeWorkloadContainer(WorkloadConversion& c,
                                                    const std::string& prefix);
wm::V1VirtualMachineSpecMapEntry convertComputeWorkloadVirtualMachines(WorkloadConversion& c,
                                                                       const std::string& prefix);
std::vector<std::optional<wm::V1NetworkInterface>> convertComputeWorkloadNetworkInterfaces(
    const sdk::AnyList& interfaces);
wm::V1WrappedImagePullCredentials convertComputeWorkloadImagePullCredentials(
    WorkloadConversion& c, const std::string& prefix);
std::vector<std::optional<wm::V1VolumeClaim>> convertComputeWorkloadVolumeClaims(
    WorkloadConversion& c, const std::string& prefix);
wm::V1TargetMapEntry convertComputeWorkloadTargets(WorkloadConversion& c,
                                                   const sdk::AnyList& targets);
// `path` is the attribute path of the target's scale_settings list (for error texts).
std::optional<wm::V1ScaleSettings> convertComputeWorkloadTargetScaleSettings(
    WorkloadConversion& c, const std::string& path, const sdk::AnyList& scale_settings);
wm::V1WorkloadInstanceRuntimeSettings convertComputeWorkloadRuntime(
    WorkloadConversion& c, const std::string& container_prefix, const std::string& vm_prefix);
std::optional<wm::V1WorkloadInstanceContainerRuntimeSettings>
convertComputeWorkloadRuntimeContainer(WorkloadConversion& c, const std::string& prefix);
std::optional<wm::V1WorkloadInstanceVMRuntimeSettings> convertComputeWorkloadRuntimeVM(
    WorkloadConversion& c, const std::string& prefix);
std::vector<std::optional<wm::V1HostAlias>> convertComputeWorkloadHostAliases(
    const sdk::ResourceData& d, const std::string& path);
std::optional<wm::V1DNSConfig> convertComputeWorkloadDNSConfig(const sdk::ResourceData& d,
                                                               const std::string& path);
wm::V1InstancePortMapEntry convertComputeWorkloadPorts(WorkloadConversion& c,
                                                       const std::string& path);
wm::V1EnvironmentVariableMapEntry convertComputeWorkloadEnvironmentVariables(
    const sdk::ResourceData& d, const std::string& path);
std::optional<wm::V1Probe> convertComputeWorkloadProbe(WorkloadConversion& c,
                                                       const std::string& path);
// `path` is the attribute path of the http_get (tcp_socket) list.
std::optional<wm::V1HTTPGetAction> convertComputeWorkloadProbeHTTPGet(WorkloadConversion& c,
                                                                      const std::string& path,
                                                                      const sdk::AnyList& http_get);
wm::V1TCPSocketAction convertComputeWorkloadProbeTCPSocket(WorkloadConversion& c,
                                                           const std::string& path,
                                                           const sdk::AnyList& tcp_socket);
wm::V1ResourceRequirements convertComputeWorkloadResourceRequirements(const sdk::ResourceData& d,
                                                                      const std::string& path);
std::vector<std::optional<wm::V1InstanceVolumeMount>> convertComputeWorkloadVolumeMounts(
    const sdk::ResourceData& d, const std::string& path);
std::optional<wm::V1ContainerSecurityContext> convertComputeWorkloadSecurityContext(
    const sdk::ResourceData& d, const std::string& path);
std::optional<wm::V1ContainerCapabilities> convertComputeWorkloadSecurityContextCapabilities(
    const sdk::ResourceData& d, const std::string& path);

// Writes `w` into `d`, attribute by attribute; the first failed set ends it with
// "error setting <attribute>: <why>" (attributes set before keep their new values). Missing
// parts of the record read as empty.
base::Status flattenComputeWorkload(sdk::ResourceData& d, const wm::V1Workload& w);

sdk::AnyList flattenComputeWorkloadContainers(const std::string& path, const sdk::ResourceData& d,
                                              const wm::V1ContainerSpecMapEntry& containers);
sdk::AnyMap flattenComputeWorkloadContainerOrdered(const std::string& path, const std::string& name,
                                                   const sdk::ResourceData& d,
                                                   const wm::V1ContainerSpec& container);
sdk::AnyMap flattenComputeWorkloadContainer(const std::string& name,
                                            const wm::V1ContainerSpec& container);
sdk::AnyList flattenComputeWorkloadVirtualMachines(const std::string& path,
                                                   const sdk::ResourceData& d,
                                                   const wm::V1VirtualMachineSpecMapEntry& vms);
sdk::AnyMap flattenComputeWorkloadVirtualMachineOrdered(const std::string& path,
                                                        const std::string& name,
                                                        const sdk::ResourceData& d,
                                                        const wm::V1VirtualMachineSpec& vm);
sdk::AnyMap flattenComputeWorkloadVirtualMachine(const std::string& name,
                                                 const wm::V1VirtualMachineSpec& vm);
sdk::AnyList flattenComputeWorkloadTargets(const std::string& path, const sdk::ResourceData& d,
                                           const wm::V1TargetMapEntry& targets);
// `path` is the held element's path, or empty for a target that state does not hold.
sdk::AnyMap flattenComputeWorkloadTarget(const std::string& path, const std::string& name,
                                         const sdk::ResourceData& d, const wm::V1TargetSpec& spec);
// `path` is the held target's scale_settings path, or empty (metrics in API order).
sdk::AnyList flattenComputeWorkloadTargetScaleSettings(
    const std::string& path, const sdk::ResourceData& d,
    const std::optional<wm::V1ScaleSettings>& scale_settings);
sdk::AnyList flattenComputeWorkloadImagePullCredentials(
    const std::string& path, const sdk::ResourceData& d,
    const wm::V1WrappedImagePullCredentials& credentials);
sdk::AnyList flattenComputeWorkloadPortsOrdered(const std::string& path, const sdk::ResourceData& d,
                                                const wm::V1InstancePortMapEntry& ports);
sdk::AnyList flattenComputeWorkloadPorts(const wm::V1InstancePortMapEntry& ports);
sdk::AnyList flattenComputeWorkloadEnvVarsOrdered(const std::string& path,
                                                  const sdk::ResourceData& d,
                                                  const wm::V1EnvironmentVariableMapEntry& env);
sdk::AnyList flattenComputeWorkloadEnvVars(const wm::V1EnvironmentVariableMapEntry& env);
sdk::AnyList flattenComputeWorkloadNetworkInterfaces(const RecordList<wm::V1NetworkInterface>& in);
sdk::AnyList flattenComputeWorkloadVolumeClaims(const RecordList<wm::V1VolumeClaim>& in);
// `held` is the held probe's path when the probe belongs to a held element (its HTTP scheme
// then keeps the held letter case), else empty.
sdk::AnyList flattenComputeWorkloadProbe(const std::optional<wm::V1Probe>& probe,
                                         const sdk::ResourceData* d = nullptr,
                                         const std::string& held = "");
sdk::AnyList flattenComputeWorkloadHTTPGetAction(const std::optional<wm::V1HTTPGetAction>& get,
                                                 const std::string& held_scheme = "");
sdk::AnyList flattenComputeWorkloadTCPSocket(const std::optional<wm::V1TCPSocketAction>& tcp);
sdk::AnyList flattenComputeWorkloadResourceRequirements(
    const std::optional<wm::V1ResourceRequirements>& resources);
sdk::AnyList flattenComputeWorkloadVolumeMounts(const RecordList<wm::V1InstanceVolumeMount>& in);
// With resource data `d`, `held` is the path of the list that the element is written to
// (empty for an element that state does not hold): an empty record where the resource data
// holds no element is a removed block and gives no element. Without `d` (an instance's
// container) the record is written as it comes.
sdk::AnyList flattenComputeWorkloadSecurityContext(
    const std::optional<wm::V1ContainerSecurityContext>& sc, const sdk::ResourceData* d = nullptr,
    const std::string& held = "");
sdk::AnyList flattenComputeWorkloadSecurityContextCapabilities(
    const std::optional<wm::V1ContainerCapabilities>& caps, const sdk::ResourceData* d = nullptr,
    const std::string& held = "");
// The runtime list; its element carries the DNS settings held at `path`.0.dns, and no
// security context for an empty record where none is held at `path`.0.security_context.
sdk::AnyList flattenComputeWorkloadRuntimeContainer(
    const std::string& path, const sdk::ResourceData& d,
    const std::optional<wm::V1WorkloadInstanceContainerRuntimeSettings>& runtime);

}  // namespace veltorune::provider
