/*
 * Writes the API's workload record into the resource data, one attribute at a time, up to the
 * first failure. flattenComputeWorkload drives it: a helper builds each block list for its schema
 * slot, and the list is then set. Maps with named entries are merged against the resource data,
 * and the merge hands the element builder `held`, the path of the matching element, or an empty
 * text when there is none. That path decides what survives a read: letter case, secrets, and
 * whether an empty record stands for a block or for a removed one. Without resource data or a
 * path, nested maps come out in map order.
 */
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
using sdk::AnyMap;
using sdk::ListBuilder;
using sdk::ObjectBuilder;
using sdk::Slot;
using Built = base::Result<sdk::Value>;

namespace {

// Port of an element that has no counterpart in the resource data. It does not write
// enable_implicit_network_policy, so that attribute reads as false here; the merged form below
// does write it.
Built PortElement(const Slot& list, const std::string& name, const wm::V1InstancePort& port) {
  return ObjectBuilder(list)
      .Add("name", name)
      .Add("port", port.Port)
      .Add("protocol", port.Protocol)
      .Build();
}

// Leaves secret_value unwritten: for a key that is not held there is no secret to carry over. The
// merged list uses it for its new keys too.
Built EnvElement(const Slot& list, const std::string& key, const wm::V1EnvironmentVariable& var) {
  return ObjectBuilder(list).Add("key", key).Add("value", var.Value).Build();
}

// Shared by the merged and the plain branch of flattenComputeWorkloadTargetScaleSettings, so both
// write the same attributes.
Built MetricElement(const Slot& list, const wm::V1MetricSpec& m) {
  return ObjectBuilder(list)
      .Add("metric", m.Metric)
      .Add("average_utilization", m.AverageUtilization)
      .Add("average_value", m.AverageValue)
      .Build();
}

// A list of one element, or of none for an absent element.
Built OneOrNone(const Slot& list, std::optional<Built> element) {
  // Single blocks are lists of at most one element in the schema, so an absent record has to
  // become an empty list.
  ListBuilder out(list);
  if (element) out.Add(std::move(*element));
  return std::move(out).Build();
}

// A decimal integer with an optional sign, the whole text.
std::optional<int64_t> ParseDecimal(std::string_view text) {
  // std::from_chars takes a leading minus but no leading plus, so the plus is cut off by hand.
  const bool plus = !text.empty() && text[0] == '+';
  if (plus) text.remove_prefix(1);
  // With the plus gone, "+-3" would parse as -3, so a minus right after a plus is refused here. An
  // empty text and a lone "+" have no digits and give no value either.
  if (text.empty() || (plus && text[0] == '-')) return std::nullopt;
  int64_t v = 0;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Both checks are needed: "3a" parses as 3 without an error but stops before the end, while
  // "99999999999999999999" is read to the end and reports an overflow of the 64-bit range.
  if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return v;
}

// User data that cannot be decoded gives a warning and an empty text, not an error, so one odd
// virtual machine does not stop the whole workload from being read. The name is needed only for
// the log line.
std::string DecodeUserData(const std::string& name, const std::string& encoded) {
  auto decoded = openapi::DecodeBase64(encoded);
  if (decoded.ok()) return std::move(*decoded);
  base::Logf("[WARNING] user data of virtual machine %q is not standard base64, read as empty: %v",
             name, decoded.error());
  return "";
}

// There is no earlier order to keep for these ports, so the map's own order is used.
Built flattenComputeWorkloadPorts(const Slot& list, const wm::V1InstancePortMapEntry& ports) {
  return InMapOrder(list, ports, PortElement);
}

// `path` is the held list, for example container.0.port. Ports are matched by name, and `held` in
// the callback is the path of the matching port, such as container.0.port.1, or empty for a new
// one.
Built flattenComputeWorkloadPortsOrdered(const Slot& list, const std::string& path,
                                         const sdk::ResourceData& d,
                                         const wm::V1InstancePortMapEntry& ports) {
  return OrderedMerge(
      d, list, path, "name", MapItems(ports),
      [&](const std::string& name, const wm::V1InstancePort& port, const std::string& held) {
        // A protocol that differs from the held one only in letter case keeps the held spelling,
        // or the next plan would show a change: held "tcp" with "TCP" from the API stays "tcp",
        // while "UDP" replaces it.
        return ObjectBuilder(list)
            .Add("name", name)
            .Add("port", port.Port)
            .Add("protocol", HeldCase(port.Protocol, &d, Below(held, ".protocol")))
            .Add("enable_implicit_network_policy", port.EnableImplicitNetworkPolicy)
            .Build();
      });
}

// Secrets are missing from the result, since no held variable is known here to take them from.
Built flattenComputeWorkloadEnvVars(const Slot& list,
                                    const wm::V1EnvironmentVariableMapEntry& env) {
  return InMapOrder(list, env, EnvElement);
}

Built flattenComputeWorkloadEnvVarsOrdered(const Slot& list, const std::string& path,
                                           const sdk::ResourceData& d,
                                           const wm::V1EnvironmentVariableMapEntry& env) {
  // Matching by `key` is what ties a secret to its variable: `held` points at the held element
  // with the same key, and secret_value is read from there.
  return OrderedMerge(
      d, list, path, "key", MapItems(env),
      [&](const std::string& key, const wm::V1EnvironmentVariable& var, const std::string& held) {
        // With an empty path the lookup below would ask for ".secret_value", which belongs to no
        // element.
        if (held.empty()) return EnvElement(list, key, var);
        // The API never returns a secret value: the held one stays.
        return ObjectBuilder(list)
            .Add("key", key)
            .Add("value", var.Value)
            .Add("secret_value", d.Get(held + ".secret_value"))
            .Build();
      });
}

Built flattenComputeWorkloadNetworkInterfaces(const Slot& list,
                                              const RecordList<wm::V1NetworkInterface>& in) {
  ListBuilder out(list);
  // An absent list and an empty one give the same result, an empty list.
  if (!in) return std::move(out).Build();
  for (const auto& nic : *in) {
    // Entries can be null; they are dropped, so the interfaces after them move up a position.
    if (!nic) continue;
    out.Add(ObjectBuilder(list)
                .Add("network", nic->Network)
                .Add("enable_one_to_one_nat", nic->EnableOneToOneNat)
                .Add("ip_families", flattenIPFamilies(nic->IPFamilies))
                .Add("subnet", nic->Subnet)
                .Add("ipv6_subnet", nic->IPV6Subnet)
                .Build());
  }
  return std::move(out).Build();
}

Built flattenComputeWorkloadHTTPGetAction(const Slot& list,
                                          const std::optional<wm::V1HTTPGetAction>& get,
                                          const std::string& held_scheme) {
  if (!get) return OneOrNone(list, std::nullopt);
  // The held spelling wins when the schemes differ in letter case only: held "Https" against
  // "HTTPS" gives "Https". With nothing held, held_scheme is empty and the API's text is written.
  return OneOrNone(list, ObjectBuilder(list)
                             .Add("path", get->Path)
                             .Add("port", get->Port)
                             .Add("scheme", http::EqualFold(held_scheme, get->Scheme) ? held_scheme
                                                                                      : get->Scheme)
                             .Add("http_headers", flattenStringMap(get->HTTPHeaders))
                             .Build());
}

Built flattenComputeWorkloadTCPSocket(const Slot& list,
                                      const std::optional<wm::V1TCPSocketAction>& tcp) {
  if (!tcp) return OneOrNone(list, std::nullopt);
  return OneOrNone(list, ObjectBuilder(list).Add("port", tcp->Port).Build());
}

// `held` is the held probe's path when the probe belongs to a held element (its HTTP scheme
// then keeps the held letter case), else empty.
Built flattenComputeWorkloadProbe(const Slot& list, const std::optional<wm::V1Probe>& probe,
                                  const sdk::ResourceData* d, const std::string& held) {
  // A probe that is present gives one element even if it has neither action; both action lists are
  // then empty.
  if (!probe) return OneOrNone(list, std::nullopt);
  // A held probe at container.0.liveness_probe leads to
  // container.0.liveness_probe.0.http_get.0.scheme.
  const std::string scheme_path = held.empty() ? held : held + ".0.http_get.0.scheme";
  // Both conditions come before the lookup: callers without resource data pass a null `d`, and an
  // element that is not held has no path to read from.
  const std::string held_scheme =
      d == nullptr || held.empty() ? std::string() : d->Get(scheme_path).String();
  ObjectBuilder p(list);
  // Each nested block list has to be built for the slot of its own attribute, taken from p[...],
  // and is joined with Put; plain values go through Add.
  p.Add("initial_delay_seconds", probe->InitialDelaySeconds)
      .Add("timeout_seconds", probe->TimeoutSeconds)
      .Add("period_seconds", probe->PeriodSeconds)
      .Add("success_threshold", probe->SuccessThreshold)
      .Add("failure_threshold", probe->FailureThreshold)
      .Put("http_get",
           flattenComputeWorkloadHTTPGetAction(p["http_get"], probe->HTTPGet, held_scheme))
      .Put("tcp_socket", flattenComputeWorkloadTCPSocket(p["tcp_socket"], probe->TCPSocket));
  return OneOrNone(list, std::move(p).Build());
}

Built flattenComputeWorkloadResourceRequirements(
    const Slot& list, const std::optional<wm::V1ResourceRequirements>& resources) {
  // The map holds exactly cpu and memory, with an empty text for one that the API leaves out, and
  // drops other keys: requests of cpu "1" and gpu "2" become cpu "1" and memory "".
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
  // One element is written even when the API sends no resources record.
  return OneOrNone(list, ObjectBuilder(list).Add("requests", std::move(requests)).Build());
}

Built flattenComputeWorkloadVolumeMounts(const Slot& list,
                                         const RecordList<wm::V1InstanceVolumeMount>& in) {
  ListBuilder out(list);
  if (!in) return std::move(out).Build();
  for (const auto& mount : *in) {
    // Null mounts are skipped; the others keep the API's order.
    if (mount) {
      out.Add(
          ObjectBuilder(list).Add("slug", mount->Slug).Add("mount_path", mount->MountPath).Build());
    }
  }
  return std::move(out).Build();
}

Built flattenComputeWorkloadSecurityContextCapabilities(
    const Slot& list, const std::optional<wm::V1ContainerCapabilities>& caps,
    const sdk::ResourceData* d, const std::string& held) {
  // An empty capabilities record counts as a removed block only when there is resource data to
  // compare with. Without it, as for an instance, the record is shown.
  if (!caps || (d != nullptr && RemovedBlock(caps, *d, held))) {
    return OneOrNone(list, std::nullopt);
  }
  return OneOrNone(list, ObjectBuilder(list)
                             .Add("add", flattenStringArray(caps->Add))
                             .Add("drop", flattenStringArray(caps->Drop))
                             .Build());
}

// With resource data `d`, `held` is the path of the list that the element is written to
// (empty for an element that state does not hold): an empty record where the resource data
// holds no element is a removed block and gives no element. Without `d` (an instance's
// container) the record is written as it comes.
Built flattenComputeWorkloadSecurityContext(const Slot& list,
                                            const std::optional<wm::V1ContainerSecurityContext>& sc,
                                            const sdk::ResourceData* d, const std::string& held) {
  if (!sc || (d != nullptr && RemovedBlock(sc, *d, held))) return OneOrNone(list, std::nullopt);
  ObjectBuilder s(list);
  // The capabilities path needs the index because `held` names the list and not its element:
  // container.0.security_context leads to container.0.security_context.0.capabilities.
  s.Add("allow_privilege_escalation", sc->AllowPrivilegeEscalation)
      .Add("read_only_root_filesystem", sc->ReadOnlyRootFilesystem)
      .Add("run_as_non_root", sc->RunAsNonRoot)
      .Add("run_as_user", sc->RunAsUser)
      .Add("run_as_group", sc->RunAsGroup)
      .Put("capabilities",
           flattenComputeWorkloadSecurityContextCapabilities(s["capabilities"], sc->Capabilities, d,
                                                             Below(held, ".0.capabilities")));
  return OneOrNone(list, std::move(s).Build());
}

// Nested lists of a container or virtual machine element: merged when the element is held
// (at `held`), in map order otherwise.
Built PortList(const Slot& list, const sdk::ResourceData* d, const std::string& held,
               const wm::V1InstancePortMapEntry& ports) {
  if (d == nullptr || held.empty()) return flattenComputeWorkloadPorts(list, ports);
  return flattenComputeWorkloadPortsOrdered(list, held + ".port", *d, ports);
}

Built ProbeList(const Slot& list, const std::optional<wm::V1Probe>& probe,
                const sdk::ResourceData* d, const std::string& held, const char* name) {
  // An empty path stays empty, since a bare suffix would pass for a held path further down.
  // Otherwise container.0 and "liveness_probe" give container.0.liveness_probe.
  return flattenComputeWorkloadProbe(list, probe, d, held.empty() ? held : held + "." + name);
}

// Covers three situations: a held container (`d` and a path), a container new to the resource data
// (`d` and an empty path), and an instance's container (null `d`). A null `d` makes the path
// irrelevant.
Built ContainerElement(const Slot& list, const std::string& name, const wm::V1ContainerSpec& c,
                       const sdk::ResourceData* d, const std::string& held) {
  ObjectBuilder e(list);
  // port and env choose between the merged and the plain form by the same test; the probes and the
  // security context receive `d` and `held` and decide for themselves. Resources and mounts do not
  // depend on what is held.
  e.Add("name", name)
      .Add("image", c.Image)
      .Add("command", flattenStringArray(c.Command))
      .Put("port", PortList(e["port"], d, held, c.Ports))
      .Put("env", d == nullptr || held.empty()
                      ? flattenComputeWorkloadEnvVars(e["env"], c.Env)
                      : flattenComputeWorkloadEnvVarsOrdered(e["env"], held + ".env", *d, c.Env))
      .Put("readiness_probe",
           ProbeList(e["readiness_probe"], c.ReadinessProbe, d, held, "readiness_probe"))
      .Put("liveness_probe",
           ProbeList(e["liveness_probe"], c.LivenessProbe, d, held, "liveness_probe"))
      .Put("resources", flattenComputeWorkloadResourceRequirements(e["resources"], c.Resources))
      .Put("volume_mount", flattenComputeWorkloadVolumeMounts(e["volume_mount"], c.VolumeMounts))
      .Put("security_context",
           flattenComputeWorkloadSecurityContext(e["security_context"], c.SecurityContext, d,
                                                 Below(held, ".security_context")));
  return std::move(e).Build();
}

// `d` matters only for ports and probes here; unlike a container, this element has no block that
// is checked for removal.
Built VirtualMachineElement(const Slot& list, const std::string& name,
                            const wm::V1VirtualMachineSpec& vm, const sdk::ResourceData* d,
                            const std::string& held) {
  // The API's record holds base64, the attribute holds the decoded text.
  std::string user_data = DecodeUserData(name, vm.UserData);
  ObjectBuilder e(list);
  e.Add("name", name)
      .Add("image", vm.Image)
      .Put("port", PortList(e["port"], d, held, vm.Ports))
      .Put("readiness_probe",
           ProbeList(e["readiness_probe"], vm.ReadinessProbe, d, held, "readiness_probe"))
      .Put("liveness_probe",
           ProbeList(e["liveness_probe"], vm.LivenessProbe, d, held, "liveness_probe"))
      .Put("resources", flattenComputeWorkloadResourceRequirements(e["resources"], vm.Resources))
      .Put("volume_mount", flattenComputeWorkloadVolumeMounts(e["volume_mount"], vm.VolumeMounts))
      .Add("user_data", std::move(user_data));
  return std::move(e).Build();
}

// `path` is the path of the held element itself, such as container.0, and not that of the list.
Built flattenComputeWorkloadContainerOrdered(const Slot& list, const std::string& path,
                                             const std::string& name, const sdk::ResourceData& d,
                                             const wm::V1ContainerSpec& container) {
  return ContainerElement(list, name, container, &d, path);
}

Built flattenComputeWorkloadContainers(const Slot& list, const std::string& path,
                                       const sdk::ResourceData& d,
                                       const wm::V1ContainerSpecMapEntry& containers) {
  // Containers are matched by name, so a different order on the API's side does not move a held
  // container.
  return OrderedMerge(
      d, list, path, "name", MapItems(containers),
      [&](const std::string& name, const wm::V1ContainerSpec& c, const std::string& held) {
        // A container that state does not hold still reads the resource data, which holds
        // none of its blocks.
        if (held.empty()) return ContainerElement(list, name, c, &d, held);
        return flattenComputeWorkloadContainerOrdered(list, held, name, d, c);
      });
}

Built flattenComputeWorkloadVirtualMachineOrdered(const Slot& list, const std::string& path,
                                                  const std::string& name,
                                                  const sdk::ResourceData& d,
                                                  const wm::V1VirtualMachineSpec& vm) {
  return VirtualMachineElement(list, name, vm, &d, path);
}

Built flattenComputeWorkloadVirtualMachines(const Slot& list, const std::string& path,
                                            const sdk::ResourceData& d,
                                            const wm::V1VirtualMachineSpecMapEntry& vms) {
  return OrderedMerge(
      d, list, path, "name", MapItems(vms),
      [&](const std::string& name, const wm::V1VirtualMachineSpec& vm, const std::string& held) {
        // Passing no resource data gives the same result as passing it with an empty path, since
        // ports and probes take the plain form either way.
        if (held.empty()) return flattenComputeWorkloadVirtualMachine(list, name, vm);
        return flattenComputeWorkloadVirtualMachineOrdered(list, held, name, d, vm);
      });
}

// `path` is the held element's path, or empty for a target that state does not hold.
Built flattenComputeWorkloadTarget(const Slot& list, const std::string& path,
                                   const std::string& name, const sdk::ResourceData& d,
                                   const wm::V1TargetSpec& spec) {
  // Allocated once and never freed, so references to it stay valid through program exit. A target
  // without deployments then reads as default values, with no null check for each field.
  static const wm::V1DeploymentSpec* const kNoDeployments = new wm::V1DeploymentSpec();
  const wm::V1DeploymentSpec& dep = spec.Deployments ? *spec.Deployments : *kNoDeployments;
  ObjectBuilder t(list);
  // scale_settings gets an empty path when the target is not held, which makes its metrics keep
  // the API's order instead of being merged.
  t.Add("name", name)
      .Add("min_replicas", dep.MinReplicas)
      .Add("max_replicas", dep.MaxReplicas)
      .Add("deployment_scope", spec.DeploymentScope)
      .Put("scale_settings",
           flattenComputeWorkloadTargetScaleSettings(t["scale_settings"],
                                                     path.empty() ? path : path + ".scale_settings",
                                                     d, dep.ScaleSettings))
      .Add("selector", flattenComputeMatchExpressionsOrdered(path + ".selector", d, dep.Selectors));
  return std::move(t).Build();
}

Built flattenComputeWorkloadTargets(const Slot& list, const std::string& path,
                                    const sdk::ResourceData& d,
                                    const wm::V1TargetMapEntry& targets) {
  // With this stand-by record, a target whose spec is missing still gives an element with its
  // name.
  static const wm::V1TargetSpec* const kNoSpec = new wm::V1TargetSpec();
  return OrderedMerge(d, list, path, "name", MapItems(targets),
                      [&](const std::string& name, const wm::V1Target& t, const std::string& held) {
                        return flattenComputeWorkloadTarget(list, held, name, d,
                                                            t.Spec ? *t.Spec : *kNoSpec);
                      });
}

Built flattenComputeWorkloadImagePullCredentials(
    const Slot& list, const std::string& path, const sdk::ResourceData& d,
    const wm::V1WrappedImagePullCredentials& credentials) {
  static const wm::V1DockerRegistryCredentials* const kNoRegistry =
      new wm::V1DockerRegistryCredentials();
  // A credential without a registry reads as one with an empty server, and so falls under the rule
  // for credentials without a server.
  const auto registry =
      [](const wm::V1ImagePullCredential& c) -> const wm::V1DockerRegistryCredentials& {
    return c.DockerRegistry ? *c.DockerRegistry : *kNoRegistry;
  };
  // Credentials arrive as a list and not as a map, so key and record are paired by hand. The pairs
  // point into `credentials`, which has to outlive the merge.
  std::vector<std::pair<std::string, const wm::V1ImagePullCredential*>> items;
  for (const auto& c : credentials) {
    if (c) items.emplace_back(registry(*c).Server, &*c);
  }
  const Slot registries = list["docker_registry"];
  // The key sits one block deeper than in the other lists, hence docker_registry.0.server. When
  // two credentials name one held server, the later in API order takes its position; for a server
  // that is not held, both are appended.
  return OrderedMerge(
      d, list, path, "docker_registry.0.server", items,
      [&](const std::string&, const wm::V1ImagePullCredential& c, const std::string& held) {
        const wm::V1DockerRegistryCredentials& r = registry(c);
        ObjectBuilder element(registries);
        element.Add("server", r.Server).Add("username", r.Username).Add("email", r.Email);
        // The API never returns the password: the held one stays.
        if (!held.empty()) element.Add("password", d.Get(held + ".docker_registry.0.password"));
        // The docker_registry list gets its one element even when the API sent no registry.
        return ObjectBuilder(list)
            .Put("docker_registry", OneOrNone(registries, std::move(element).Build()))
            .Build();
      },
      // Credentials without a server keep their own positions.
      [](const std::string& server) { return server.empty(); });
}

}  // namespace

// Returns the first error, or a null status when every step went through. Attributes set before a
// failure stay set, so `d` cannot be taken as unchanged after an error.
base::Status flattenComputeWorkload(sdk::ResourceData& d, const wm::V1Workload& w) {
  // Missing metadata or a missing spec is read through these default records, so the steps below
  // need no null checks.
  static const wm::V1Metadata* const kNoMetadata = new wm::V1Metadata();
  static const wm::V1WorkloadSpec* const kNoSpec = new wm::V1WorkloadSpec();
  const wm::V1Metadata& meta = w.Metadata ? *w.Metadata : *kNoMetadata;
  const wm::V1WorkloadSpec& spec = w.Spec ? *w.Spec : *kNoSpec;
  // Once this holds an error, `set` and `set_built` do nothing, so a later error cannot replace
  // the first.
  base::Status failed;
  // Each value is built just before it is set, from what the resource data held before; after
  // a failure nothing more is built.
  const auto keep = [&](const char* name, base::Status err) {
    if (err) failed = base::Errorf("error setting %s: %v", name, err);
  };
  const auto set = [&](const char* name, const auto& make) {
    if (!failed) keep(name, d.Set(name, Any(make())));
  };
  // The same for the lists of blocks, built for the attribute's schema.
  const auto set_built = [&](const char* name, const auto& make) {
    // The slot comes from the attribute's own name, so the list is built for the schema that it is
    // stored under.
    if (!failed) keep(name, d.SetValue(name, make(d.SlotOf(name))));
  };
  set("name", [&] { return w.Name; });
  set("slug", [&] { return w.Slug; });
  set("version", [&] { return meta.Version; });
  set("labels", [&] { return flattenStringMap(meta.Labels); });
  set("annotations", [&] { return flattenStringMap(meta.Annotations); });
  set_built("network_interface", [&](const Slot& s) {
    return flattenComputeWorkloadNetworkInterfaces(s, spec.NetworkInterfaces);
  });
  // The path given to the helper has to be the attribute's name, because held containers are
  // looked up under it. They are still there at this point: the list is replaced only after the
  // new one is built.
  set_built("container", [&](const Slot& s) {
    return flattenComputeWorkloadContainers(s, "container", d, spec.Containers);
  });
  set_built("image_pull_credentials", [&](const Slot& s) {
    return flattenComputeWorkloadImagePullCredentials(s, "image_pull_credentials", d,
                                                      spec.ImagePullCredentials);
  });
  set_built("virtual_machine", [&](const Slot& s) {
    return flattenComputeWorkloadVirtualMachines(s, "virtual_machine", d, spec.VirtualMachines);
  });
  set_built("volume_claim", [&](const Slot& s) {
    return flattenComputeWorkloadVolumeClaims(s, spec.VolumeClaimTemplates);
  });
  // Targets belong to the workload itself and not to its spec.
  set_built("target", [&](const Slot& s) {
    return flattenComputeWorkloadTargets(s, "target", d, w.Targets);
  });
  // Without a runtime record the attribute keeps what the resource data holds.
  if (failed || !spec.Runtime) return failed;
  const char* const runtime = "container_runtime_environment";
  const auto& containers = spec.Runtime->Containers;
  set_built(runtime, [&](const Slot& s) {
    // An empty record where no runtime block is held is the echo of a removed one and gives no
    // element. A runtime without a containers record gives an empty list either way.
    return RemovedBlock(containers, d, runtime)
               ? OneOrNone(s, std::nullopt)
               : flattenComputeWorkloadRuntimeContainer(s, runtime, d, containers);
  });
  return failed;
}

// Without resource data there is no merging, no carried-over secret and no check for removed
// blocks, so a security context without fields still gives one element.
Built flattenComputeWorkloadContainer(const Slot& list, const std::string& name,
                                      const wm::V1ContainerSpec& container) {
  return ContainerElement(list, name, container, nullptr, "");
}

// Serves an instance's virtual machine, and also a workload's when the resource data does not hold
// it.
Built flattenComputeWorkloadVirtualMachine(const Slot& list, const std::string& name,
                                           const wm::V1VirtualMachineSpec& vm) {
  return VirtualMachineElement(list, name, vm, nullptr, "");
}

// `path` is the held list, such as target.0.scale_settings, or empty when the target is not held.
Built flattenComputeWorkloadTargetScaleSettings(
    const Slot& list, const std::string& path, const sdk::ResourceData& d,
    const std::optional<wm::V1ScaleSettings>& scale_settings) {
  if (!scale_settings) return OneOrNone(list, std::nullopt);
  // Pairs each metric record with its name, which is the key of the merge.
  const auto items =
      ListItems(scale_settings->Metrics, [](const wm::V1MetricSpec& m) { return m.Metric; });
  const Slot metrics = list["metrics"];
  Built merged = [&]() -> Built {
    if (!path.empty()) {
      // Metrics keep the held order when the API returns them in another one: held rps, cpu
      // against cpu, rps gives rps, cpu.
      return OrderedMerge(d, metrics, path + ".0.metrics", "metric", items,
                          [&](const std::string&, const wm::V1MetricSpec& m, const std::string&) {
                            return MetricElement(metrics, m);
                          });
    }
    // With nothing to merge against, z, y from the API stays z, y.
    ListBuilder in_order(metrics);
    for (const auto& item : items) in_order.Add(MetricElement(metrics, *item.second));
    return std::move(in_order).Build();
  }();
  // Scale settings without metrics still give one element, with an empty metrics list.
  return OneOrNone(list, ObjectBuilder(list).Put("metrics", std::move(merged)).Build());
}

Built flattenComputeWorkloadVolumeClaims(const Slot& list,
                                         const RecordList<wm::V1VolumeClaim>& in) {
  ListBuilder out(list);
  if (!in) return std::move(out).Build();
  const Slot resources = list["resources"];
  for (const auto& claim : *in) {
    if (!claim) continue;
    // The spec, its resources and the storage request can each be missing; the empty text then
    // stays.
    std::string storage_class, storage;
    if (claim->Spec) {
      storage_class = claim->Spec->StorageClass;
      if (claim->Spec->Resources) {
        const auto& requests = claim->Spec->Resources->Requests;
        if (const auto it = requests.find("storage"); it != requests.end()) storage = it->second;
      }
    }
    // The resources block is written even for a claim without a spec, with storage as its one
    // request.
    out.Add(
        ObjectBuilder(list)
            .Add("name", claim->Name)
            .Add("slug", claim->Slug)
            .Add("storage_class", std::move(storage_class))
            .Put(
                "resources",
                OneOrNone(
                    resources,
                    ObjectBuilder(resources).Add("requests", AnyMap{{"storage", storage}}).Build()))
            .Build());
  }
  return std::move(out).Build();
}

// `path` names the list, so held values are looked up below its first element, at path + ".0".
Built flattenComputeWorkloadRuntimeContainer(
    const Slot& list, const std::string& path, const sdk::ResourceData& d,
    const std::optional<wm::V1WorkloadInstanceContainerRuntimeSettings>& runtime) {
  if (!runtime) return OneOrNone(list, std::nullopt);
  ObjectBuilder element(list);
  element.Add("share_process_namespace", runtime->ShareProcessNamespace);
  // A period that is not a whole decimal number leaves the attribute unwritten, which reads as 0;
  // "-7" is taken as it stands.
  if (const auto grace = ParseDecimal(runtime->TerminationGracePeriodSeconds)) {
    element.Add("termination_grace_period_seconds", *grace);
  }
  // An empty security context is dropped where none is held; where one is held it stays an
  // element, or a configured empty block would vanish on each read.
  if (const auto& sc = runtime->SecurityContext;
      sc && !RemovedBlock(sc, d, path + ".0.security_context")) {
    const Slot contexts = element["security_context"];
    ObjectBuilder s(contexts);
    s.Add("run_as_user", sc->RunAsUser)
        .Add("run_as_group", sc->RunAsGroup)
        .Add("run_as_non_root", sc->RunAsNonRoot)
        .Add("supplemental_groups", flattenStringArray(sc->SupplementalGroups));
    if (sc->Sysctls) {
      AnyMap sysctl;
      for (const auto& entry : *sc->Sysctls) {
        // Assignment by name lets the later of two equal names win: a=1 followed by a=2 gives a=2.
        if (entry) sysctl[entry->Name] = entry->Value;
      }
      s.Add("sysctl", std::move(sysctl));
    }
    element.Put("security_context", OneOrNone(contexts, std::move(s).Build()));
  }
  // The API never returns the DNS settings: the held ones stay.
  if (const Any dns = d.Get(path + ".0.dns"); IsList(dns)) element.Add("dns", dns);
  // A present but empty record gets here too; flattenComputeWorkload has already sorted out the
  // removed ones.
  return OneOrNone(list, std::move(element).Build());
}

}  // namespace veltorune::provider
