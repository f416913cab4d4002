#include <charconv>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/log.h"
#include "http/http.h"
#include "openapi/base64.h"
#include "provider/structure_compute_workload.h"
#include "provider/structure_core.h"
#include "provider/structure_merge.h"

namespace veltorune::provider {

namespace wm = workload_models;
using internal::Below;
using internal::HeldCase;
using internal::InMapOrder;
using internal::IsList;
using internal::ListItems;
using internal::MapItems;
using internal::OrderedMerge;
using internal::RemovedBlock;
using sdk::Any;
using sdk::AnyList;
using sdk::AnyMap;

namespace {

AnyMap PortElement(const std::string& name, const wm::V1InstancePort& port) {
  return {{"name", name}, {"port", port.Port}, {"protocol", port.Protocol}};
}

AnyMap EnvElement(const std::string& key, const wm::V1EnvironmentVariable& var) {
  return {{"key", key}, {"value", var.Value}};
}

AnyMap MetricElement(const wm::V1MetricSpec& m) {
  return {{"metric", m.Metric},
          {"average_utilization", m.AverageUtilization},
          {"average_value", m.AverageValue}};
}

// A decimal integer with an optional sign, the whole text.
std::optional<int64_t> ParseDecimal(std::string_view text) {
  const bool plus = !text.empty() && text[0] == '+';
  if (plus) text.remove_prefix(1);
  if (text.empty() || (plus && text[0] == '-')) return std::nullopt;
  int64_t v = 0;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return v;
}

std::string DecodeUserData(const std::string& name, const std::string& encoded) {
  auto decoded = openapi::DecodeBase64(encoded);
  if (decoded.ok()) return std::move(*decoded);
  base::Logf("[WARNING] user data of virtual machine %q is not standard base64, read as empty: %v",
             name, decoded.error());
  return "";
}

sdk::AnyList flattenComputeWorkloadPorts(const wm::V1InstancePortMapEntry& ports) {
  return InMapOrder(ports, PortElement);
}

sdk::AnyList flattenComputeWorkloadPortsOrdered(const std::string& path, const sdk::ResourceData& d,
                                                const wm::V1InstancePortMapEntry& ports) {
  return OrderedMerge(
      d, path, "name", MapItems(ports),
      [&](const std::string& name, const wm::V1InstancePort& port, const std::string& held) -> Any {
        return AnyMap{{"name", name},
                      {"port", port.Port},
                      {"protocol", HeldCase(port.Protocol, &d, Below(held, ".protocol"))},
                      {"enable_implicit_network_policy", port.EnableImplicitNetworkPolicy}};
      });
}

sdk::AnyList flattenComputeWorkloadEnvVars(const wm::V1EnvironmentVariableMapEntry& env) {
  return InMapOrder(env, EnvElement);
}

sdk::AnyList flattenComputeWorkloadEnvVarsOrdered(const std::string& path,
                                                  const sdk::ResourceData& d,
                                                  const wm::V1EnvironmentVariableMapEntry& env) {
  return OrderedMerge(d, path, "key", MapItems(env),
                      [&](const std::string& key, const wm::V1EnvironmentVariable& var,
                          const std::string& held) -> Any {
                        if (held.empty()) return EnvElement(key, var);
                        // The API never returns a secret value: the held one stays.
                        return AnyMap{{"key", key},
                                      {"value", var.Value},
                                      {"secret_value", d.Get(held + ".secret_value")}};
                      });
}

sdk::AnyList flattenComputeWorkloadNetworkInterfaces(const RecordList<wm::V1NetworkInterface>& in) {
  AnyList out;
  if (!in) return out;
  for (const auto& nic : *in) {
    if (!nic) continue;
    out.emplace_back(AnyMap{{"network", nic->Network},
                            {"enable_one_to_one_nat", nic->EnableOneToOneNat},
                            {"ip_families", flattenIPFamilies(nic->IPFamilies)},
                            {"subnet", nic->Subnet},
                            {"ipv6_subnet", nic->IPV6Subnet}});
  }
  return out;
}

sdk::AnyList flattenComputeWorkloadHTTPGetAction(const std::optional<wm::V1HTTPGetAction>& get,
                                                 const std::string& held_scheme) {
  if (!get) return {};
  return {AnyMap{
      {"path", get->Path},
      {"port", get->Port},
      {"scheme", http::EqualFold(held_scheme, get->Scheme) ? held_scheme : get->Scheme},
      {"http_headers", flattenStringMap(get->HTTPHeaders)},
  }};
}

sdk::AnyList flattenComputeWorkloadTCPSocket(const std::optional<wm::V1TCPSocketAction>& tcp) {
  if (!tcp) return {};
  return {AnyMap{{"port", tcp->Port}}};
}

// `held` is the held probe's path when the probe belongs to a held element (its HTTP scheme
// then keeps the held letter case), else empty.
sdk::AnyList flattenComputeWorkloadProbe(const std::optional<wm::V1Probe>& probe,
                                         const sdk::ResourceData* d, const std::string& held) {
  if (!probe) return {};
  const std::string scheme_path = held.empty() ? held : held + ".0.http_get.0.scheme";
  const std::string held_scheme =
      d == nullptr || held.empty() ? std::string() : d->Get(scheme_path).String();
  return {AnyMap{
      {"initial_delay_seconds", probe->InitialDelaySeconds},
      {"timeout_seconds", probe->TimeoutSeconds},
      {"period_seconds", probe->PeriodSeconds},
      {"success_threshold", probe->SuccessThreshold},
      {"failure_threshold", probe->FailureThreshold},
      {"http_get", flattenComputeWorkloadHTTPGetAction(probe->HTTPGet, held_scheme)},
      {"tcp_socket", flattenComputeWorkloadTCPSocket(probe->TCPSocket)},
  }};
}

sdk::AnyList flattenComputeWorkloadResourceRequirements(
    const std::optional<wm::V1ResourceRequirements>& resources) {
  AnyMap requests;
  for (const char* key : {"cpu", "memory"}) {
    std::string value;
    if (resources) {
      if (const auto it = resources->Requests.find(key); it != resources->Requests.end()) {
        value = it->second;
      }
    }
    requests.emplace(key, std::move(value));
  }
  return {AnyMap{{"requests", std::move(requests)}}};
}

sdk::AnyList flattenComputeWorkloadVolumeMounts(const RecordList<wm::V1InstanceVolumeMount>& in) {
  AnyList out;
  if (!in) return out;
  for (const auto& mount : *in) {
    if (mount) out.emplace_back(AnyMap{{"slug", mount->Slug}, {"mount_path", mount->MountPath}});
  }
  return out;
}

sdk::AnyList flattenComputeWorkloadSecurityContextCapabilities(
    const std::optional<wm::V1ContainerCapabilities>& caps, const sdk::ResourceData* d,
    const std::string& held) {
  if (!caps || (d != nullptr && RemovedBlock(caps, *d, held))) return {};
  return {AnyMap{{"add", flattenStringArray(caps->Add)}, {"drop", flattenStringArray(caps->Drop)}}};
}

// With resource data `d`, `held` is the path of the list that the element is written to
// (empty for an element that state does not hold): an empty record where the resource data
// holds no element is a removed block and gives no element. Without `d` (an instance's
// container) the record is written as it comes.
sdk::AnyList flattenComputeWorkloadSecurityContext(
    const std::optional<wm::V1ContainerSecurityContext>& sc, const sdk::ResourceData* d,
    const std::string& held) {
  if (!sc || (d != nullptr && RemovedBlock(sc, *d, held))) return {};
  return {AnyMap{
      {"allow_privilege_escalation", sc->AllowPrivilegeEscalation},
      {"read_only_root_filesystem", sc->ReadOnlyRootFilesystem},
      {"run_as_non_root", sc->RunAsNonRoot},
      {"run_as_user", sc->RunAsUser},
      {"run_as_group", sc->RunAsGroup},
      {"capabilities", flattenComputeWorkloadSecurityContextCapabilities(
                           sc->Capabilities, d, Below(held, ".0.capabilities"))},
  }};
}

// Nested lists of a container or virtual machine element: merged when the element is held
// (at `held`), in map order otherwise.
AnyList PortList(const sdk::ResourceData* d, const std::string& held,
                 const wm::V1InstancePortMapEntry& ports) {
  if (d == nullptr || held.empty()) return flattenComputeWorkloadPorts(ports);
  return flattenComputeWorkloadPortsOrdered(held + ".port", *d, ports);
}

AnyList ProbeList(const std::optional<wm::V1Probe>& probe, const sdk::ResourceData* d,
                  const std::string& held, const char* name) {
  return flattenComputeWorkloadProbe(probe, d, held.empty() ? held : held + "." + name);
}

AnyMap ContainerElement(const std::string& name, const wm::V1ContainerSpec& c,
                        const sdk::ResourceData* d, const std::string& held) {
  return {
      {"name", name},
      {"image", c.Image},
      {"command", flattenStringArray(c.Command)},
      {"port", PortList(d, held, c.Ports)},
      {"env", d == nullptr || held.empty()
                  ? flattenComputeWorkloadEnvVars(c.Env)
                  : flattenComputeWorkloadEnvVarsOrdered(held + ".env", *d, c.Env)},
      {"readiness_probe", ProbeList(c.ReadinessProbe, d, held, "readiness_probe")},
      {"liveness_probe", ProbeList(c.LivenessProbe, d, held, "liveness_probe")},
      {"resources", flattenComputeWorkloadResourceRequirements(c.Resources)},
      {"volume_mount", flattenComputeWorkloadVolumeMounts(c.VolumeMounts)},
      {"security_context", flattenComputeWorkloadSecurityContext(c.SecurityContext, d,
                                                                 Below(held, ".security_context"))},
  };
}

AnyMap VirtualMachineElement(const std::string& name, const wm::V1VirtualMachineSpec& vm,
                             const sdk::ResourceData* d, const std::string& held) {
  std::string user_data = DecodeUserData(name, vm.UserData);
  return {
      {"name", name},
      {"image", vm.Image},
      {"port", PortList(d, held, vm.Ports)},
      {"readiness_probe", ProbeList(vm.ReadinessProbe, d, held, "readiness_probe")},
      {"liveness_probe", ProbeList(vm.LivenessProbe, d, held, "liveness_probe")},
      {"resources", flattenComputeWorkloadResourceRequirements(vm.Resources)},
      {"volume_mount", flattenComputeWorkloadVolumeMounts(vm.VolumeMounts)},
      {"user_data", std::move(user_data)},
  };
}

sdk::AnyMap flattenComputeWorkloadContainerOrdered(const std::string& path, const std::string& name,
                                                   const sdk::ResourceData& d,
                                                   const wm::V1ContainerSpec& container) {
  return ContainerElement(name, container, &d, path);
}

sdk::AnyList flattenComputeWorkloadContainers(const std::string& path, const sdk::ResourceData& d,
                                              const wm::V1ContainerSpecMapEntry& containers) {
  return OrderedMerge(
      d, path, "name", MapItems(containers),
      [&](const std::string& name, const wm::V1ContainerSpec& c, const std::string& held) -> Any {
        // A container that state does not hold still reads the resource data, which holds
        // none of its blocks.
        if (held.empty()) return ContainerElement(name, c, &d, held);
        return flattenComputeWorkloadContainerOrdered(held, name, d, c);
      });
}

sdk::AnyMap flattenComputeWorkloadVirtualMachineOrdered(const std::string& path,
                                                        const std::string& name,
                                                        const sdk::ResourceData& d,
                                                        const wm::V1VirtualMachineSpec& vm) {
  return VirtualMachineElement(name, vm, &d, path);
}

sdk::AnyList flattenComputeWorkloadVirtualMachines(const std::string& path,
                                                   const sdk::ResourceData& d,
                                                   const wm::V1VirtualMachineSpecMapEntry& vms) {
  return OrderedMerge(d, path, "name", MapItems(vms),
                      [&](const std::string& name, const wm::V1VirtualMachineSpec& vm,
                          const std::string& held) -> Any {
                        if (held.empty()) return flattenComputeWorkloadVirtualMachine(name, vm);
                        return flattenComputeWorkloadVirtualMachineOrdered(held, name, d, vm);
                      });
}

// `path` is the held element's path, or empty for a target that state does not hold.
sdk::AnyMap flattenComputeWorkloadTarget(const std::string& path, const std::string& name,
                                         const sdk::ResourceData& d, const wm::V1TargetSpec& spec) {
  static const wm::V1DeploymentSpec* const kNoDeployments = new wm::V1DeploymentSpec();
  const wm::V1DeploymentSpec& dep = spec.Deployments ? *spec.Deployments : *kNoDeployments;
  return {
      {"name", name},
      {"min_replicas", dep.MinReplicas},
      {"max_replicas", dep.MaxReplicas},
      {"deployment_scope", spec.DeploymentScope},
      {"scale_settings", flattenComputeWorkloadTargetScaleSettings(
                             path.empty() ? path : path + ".scale_settings", d, dep.ScaleSettings)},
      {"selector", flattenComputeMatchExpressionsOrdered(path + ".selector", d, dep.Selectors)},
  };
}

sdk::AnyList flattenComputeWorkloadTargets(const std::string& path, const sdk::ResourceData& d,
                                           const wm::V1TargetMapEntry& targets) {
  static const wm::V1TargetSpec* const kNoSpec = new wm::V1TargetSpec();
  return OrderedMerge(
      d, path, "name", MapItems(targets),
      [&](const std::string& name, const wm::V1Target& t, const std::string& held) -> Any {
        return flattenComputeWorkloadTarget(held, name, d, t.Spec ? *t.Spec : *kNoSpec);
      });
}

sdk::AnyList flattenComputeWorkloadImagePullCredentials(
    const std::string& path, const sdk::ResourceData& d,
    const wm::V1WrappedImagePullCredentials& credentials) {
  static const wm::V1DockerRegistryCredentials* const kNoRegistry =
      new wm::V1DockerRegistryCredentials();
  const auto registry =
      [](const wm::V1ImagePullCredential& c) -> const wm::V1DockerRegistryCredentials& {
    return c.DockerRegistry ? *c.DockerRegistry : *kNoRegistry;
  };
  std::vector<std::pair<std::string, const wm::V1ImagePullCredential*>> items;
  for (const auto& c : credentials) {
    if (c) items.emplace_back(registry(*c).Server, &*c);
  }
  return OrderedMerge(
      d, path, "docker_registry.0.server", items,
      [&](const std::string&, const wm::V1ImagePullCredential& c, const std::string& held) -> Any {
        const wm::V1DockerRegistryCredentials& r = registry(c);
        AnyMap element = {{"server", r.Server}, {"username", r.Username}, {"email", r.Email}};
        // The API never returns the password: the held one stays.
        if (!held.empty()) element["password"] = d.Get(held + ".docker_registry.0.password");
        return AnyMap{{"docker_registry", AnyList{std::move(element)}}};
      },
      // Credentials without a server keep their own positions.
      [](const std::string& server) { return server.empty(); });
}

}  // namespace

base::Status flattenComputeWorkload(sdk::ResourceData& d, const wm::V1Workload& w) {
  static const wm::V1Metadata* const kNoMetadata = new wm::V1Metadata();
  static const wm::V1WorkloadSpec* const kNoSpec = new wm::V1WorkloadSpec();
  const wm::V1Metadata& meta = w.Metadata ? *w.Metadata : *kNoMetadata;
  const wm::V1WorkloadSpec& spec = w.Spec ? *w.Spec : *kNoSpec;
  base::Status failed;
  // Each value is built just before it is set, from what the resource data held before; after
  // a failure nothing more is built.
  const auto set = [&](const char* name, const auto& make) {
    if (failed) return;
    if (auto err = d.Set(name, Any(make()))) {
      failed = base::Errorf("error setting %s: %v", name, err);
    }
  };
  set("name", [&] { return w.Name; });
  set("slug", [&] { return w.Slug; });
  set("version", [&] { return meta.Version; });
  set("labels", [&] { return flattenStringMap(meta.Labels); });
  set("annotations", [&] { return flattenStringMap(meta.Annotations); });
  set("network_interface",
      [&] { return flattenComputeWorkloadNetworkInterfaces(spec.NetworkInterfaces); });
  set("container",
      [&] { return flattenComputeWorkloadContainers("container", d, spec.Containers); });
  set("image_pull_credentials", [&] {
    return flattenComputeWorkloadImagePullCredentials("image_pull_credentials", d,
                                                      spec.ImagePullCredentials);
  });
  set("virtual_machine", [&] {
    return flattenComputeWorkloadVirtualMachines("virtual_machine", d, spec.VirtualMachines);
  });
  set("volume_claim",
      [&] { return flattenComputeWorkloadVolumeClaims(spec.VolumeClaimTemplates); });
  set("target", [&] { return flattenComputeWorkloadTargets("target", d, w.Targets); });
  // Without a runtime record the attribute keeps what the resource data holds.
  if (failed || !spec.Runtime) return failed;
  const char* const runtime = "container_runtime_environment";
  const auto& containers = spec.Runtime->Containers;
  set(runtime, [&] {
    return RemovedBlock(containers, d, runtime)
               ? AnyList{}
               : flattenComputeWorkloadRuntimeContainer(runtime, d, containers);
  });
  return failed;
}

sdk::AnyMap flattenComputeWorkloadContainer(const std::string& name,
                                            const wm::V1ContainerSpec& container) {
  return ContainerElement(name, container, nullptr, "");
}

sdk::AnyMap flattenComputeWorkloadVirtualMachine(const std::string& name,
                                                 const wm::V1VirtualMachineSpec& vm) {
  return VirtualMachineElement(name, vm, nullptr, "");
}

sdk::AnyList flattenComputeWorkloadTargetScaleSettings(
    const std::string& path, const sdk::ResourceData& d,
    const std::optional<wm::V1ScaleSettings>& scale_settings) {
  if (!scale_settings) return {};
  const auto items =
      ListItems(scale_settings->Metrics, [](const wm::V1MetricSpec& m) { return m.Metric; });
  AnyList metrics;
  if (path.empty()) {
    for (const auto& item : items) metrics.emplace_back(MetricElement(*item.second));
  } else {
    metrics = OrderedMerge(d, path + ".0.metrics", "metric", items,
                           [](const std::string&, const wm::V1MetricSpec& m,
                              const std::string&) -> Any { return MetricElement(m); });
  }
  return {AnyMap{{"metrics", std::move(metrics)}}};
}

sdk::AnyList flattenComputeWorkloadVolumeClaims(const RecordList<wm::V1VolumeClaim>& in) {
  AnyList out;
  if (!in) return out;
  for (const auto& claim : *in) {
    if (!claim) continue;
    std::string storage_class, storage;
    if (claim->Spec) {
      storage_class = claim->Spec->StorageClass;
      if (claim->Spec->Resources) {
        const auto& requests = claim->Spec->Resources->Requests;
        if (const auto it = requests.find("storage"); it != requests.end()) storage = it->second;
      }
    }
    out.emplace_back(AnyMap{
        {"name", claim->Name},
        {"slug", claim->Slug},
        {"storage_class", storage_class},
        {"resources", AnyList{AnyMap{{"requests", AnyMap{{"storage", storage}}}}}},
    });
  }
  return out;
}

sdk::AnyList flattenComputeWorkloadRuntimeContainer(
    const std::string& path, const sdk::ResourceData& d,
    const std::optional<wm::V1WorkloadInstanceContainerRuntimeSettings>& runtime) {
  if (!runtime) return {};
  AnyMap element = {{"share_process_namespace", runtime->ShareProcessNamespace}};
  if (const auto grace = ParseDecimal(runtime->TerminationGracePeriodSeconds)) {
    element["termination_grace_period_seconds"] = *grace;
  }
  if (const auto& sc = runtime->SecurityContext;
      sc && !RemovedBlock(sc, d, path + ".0.security_context")) {
    AnyMap s = {{"run_as_user", sc->RunAsUser},
                {"run_as_group", sc->RunAsGroup},
                {"run_as_non_root", sc->RunAsNonRoot},
                {"supplemental_groups", flattenStringArray(sc->SupplementalGroups)}};
    if (sc->Sysctls) {
      AnyMap sysctl;
      for (const auto& entry : *sc->Sysctls) {
        if (entry) sysctl[entry->Name] = entry->Value;
      }
      s["sysctl"] = std::move(sysctl);
    }
    element["security_context"] = AnyList{std::move(s)};
  }
  // The API never returns the DNS settings: the held ones stay.
  if (const Any dns = d.Get(path + ".0.dns"); IsList(dns)) element["dns"] = dns;
  return {std::move(element)};
}

}  // namespace veltorune::provider
