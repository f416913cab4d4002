/*
 * Builds the request record in one pass. The entry function at the end reads the top-level
 * attributes and hands them to helpers: those for containers, virtual machines and targets work on
 * attribute maps already read, while those for the runtime environments query the resource data by
 * path. Attribute paths travel beside the values because change queries and range errors both need
 * them. A shared conversion object keeps the first range error while the remaining helpers run on,
 * and the entry function looks at it only after the last of them, so a failed conversion yields
 * the error and no record.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/format.h"
#include "base/log.h"
#include "http/http.h"
#include "openapi/base64.h"
#include "provider/structure_compute_workload.h"
#include "provider/structure_core.h"
#include "provider/structure_merge.h"
#include "sdk/value.h"

namespace veltorune::provider {

namespace wm = workload_models;
using internal::ElementPath;
using internal::Field;
using internal::IsList;
using sdk::Any;
using sdk::AnyList;
using sdk::AnyMap;

namespace {

// Neither state nor plan holds the block at `path`: it is left out.
bool UnchangedAndEmpty(const sdk::ResourceData& d, const std::string& path) {
  // The count alone is not enough, since it is 0 both for a block that never existed and for one
  // this plan removes. With one block in state and none in the plan, the count is 0 but HasChange
  // is true, so the result is false and the caller goes on to build the record that expresses the
  // removal.
  return !d.HasChange(path) && d.Get(path + ".#").Int() == 0;
}

// The element of the optional block at `path`, whose list is `blocks`: null where neither state
// nor plan holds the block, an empty map where this change removes it.
const AnyMap* OptionalBlock(const sdk::ResourceData& d, const std::string& path,
                            const AnyList& blocks) {
  // Allocated once and never freed, so the pointer stays valid for the life of the process. The
  // other non-null result points into `blocks`, so the caller must keep that list alive while it
  // uses the element.
  static const AnyMap* const kRemoved = new AnyMap();
  // A block that is present is returned without asking whether it changed, so unchanged blocks are
  // sent as well. Only the first element is read.
  if (!blocks.empty()) return &blocks[0].Map();
  return d.HasChange(path) ? kRemoved : nullptr;
}

// One conversion: the resource data it reads, whether it builds a full replacement, and the
// first integer that did not fit the API field it travels in.
class WorkloadConversion {
 public:
  // Keeps a reference to `d`, which must outlive the conversion.
  WorkloadConversion(const sdk::ResourceData& d, bool full_replacement)
      : d_(d), full_replacement_(full_replacement) {}

  const sdk::ResourceData& d() const { return d_; }
  bool full_replacement() const { return full_replacement_; }
  // `value`, read at `path`, as a 32-bit integer; outside that range the first such value is
  // recorded as the conversion's error and 0 is returned.
  int32_t Int32(const std::string& path, int64_t value);
  // Null as long as every integer passed to Int32 has fitted.
  const base::ErrorPtr& err() const { return err_; }

 private:
  const sdk::ResourceData& d_;
  bool full_replacement_;
  base::ErrorPtr err_;
};

// Conversion carries on after a failure, which spares each helper an error path of its own. The 0
// is only a filler: convertComputeWorkload drops the whole record once an error is recorded.
int32_t WorkloadConversion::Int32(const std::string& path, int64_t value) {
  auto checked = ConvertInt32(d_, path, value);
  if (checked.ok()) return *checked;
  // Later failures are ignored, so the error reported follows the conversion order. If a container
  // port and a target's max_replicas are both out of range, the port is named, because containers
  // are converted before targets.
  if (!err_) err_ = checked.error();
  return 0;
}

// Gives one record per alias in list order. Without aliases the result is an empty list, which is
// what ConvertDNS relies on to clear them.
std::vector<std::optional<wm::V1HostAlias>> convertComputeWorkloadHostAliases(
    const sdk::ResourceData& d, const std::string& path) {
  std::vector<std::optional<wm::V1HostAlias>> out;
  const Any aliases = d.Get(path);
  out.reserve(aliases.Len());
  for (const Any& alias : aliases.List()) {
    // The first emplace_back adds an empty optional and emplace fills it, so no element of the
    // result is left null. The other record lists here are built the same way.
    wm::V1HostAlias& rec = out.emplace_back().emplace();
    rec.IP = Field(alias.Map(), "address").String();
    rec.Hostnames = convertSetToStringArray(Field(alias.Map(), "hostnames"));
  }
  return out;
}

std::optional<wm::V1DNSConfig> convertComputeWorkloadDNSConfig(const sdk::ResourceData& d,
                                                               const std::string& path) {
  const Any configs = d.Get(path);
  wm::V1DNSConfig out;
  // Without a resolver_config block the result is a present but empty record, not an absent one.
  // Whether the field is left out altogether is decided in ConvertDNS.
  if (configs.Len() == 0) return out;
  const AnyMap& first = configs.List()[0].Map();
  out.Nameservers = convertToStringArray(Field(first, "nameservers").List());
  out.Searches = convertToStringArray(Field(first, "search").List());
  // Anything but a map leaves Options absent, whereas an empty map gives a present list with no
  // entries.
  if (const Any& options = Field(first, "options"); options.kind() == Any::Kind::kMap) {
    auto& list = out.Options.emplace();
    for (const auto& [name, value] : options.Map()) {
      wm::V1DNSConfigOption& o = list.emplace_back().emplace();
      o.Name = name;
      o.Value = value.String();
    }
  }
  return out;
}

// The host aliases and resolver configuration of the `dns` block under `base`, unless neither
// state nor plan holds one.
template <class Runtime>
void ConvertDNS(const sdk::ResourceData& d, const std::string& base, Runtime& out) {
  // `base` must end in a dot, as the attribute names are appended directly. There are three cases:
  // a configured block sends both parts, a block that is gone but changed sends the host aliases
  // only, and one that is neither configured nor changed leaves `out` untouched.
  const bool configured = d.Get(base + "dns.#").Int() > 0;
  if (!configured && !d.HasChange(base + "dns")) return;
  out.HostAliases = convertComputeWorkloadHostAliases(d, base + "dns.0.host_aliases");
  // A removed block clears the host aliases and sends no resolver configuration.
  if (configured)
    out.DNSConfig = convertComputeWorkloadDNSConfig(d, base + "dns.0.resolver_config");
}

// A removed environment still produces a record, because it counts as changed. Its scalar members
// then stay absent, and the security context and DNS parts are filled only if they changed too.
std::optional<wm::V1WorkloadInstanceContainerRuntimeSettings>
convertComputeWorkloadRuntimeContainer(WorkloadConversion& c, const std::string& prefix) {
  const sdk::ResourceData& d = c.d();
  if (UnchangedAndEmpty(d, prefix)) return std::nullopt;
  wm::V1WorkloadInstanceContainerRuntimeSettings out;
  const std::string base = prefix + ".0.";
  // Only true is written. False and unset both leave the member absent.
  if (const auto [share, ok] = d.GetOk(base + "share_process_namespace"); ok && share.Bool()) {
    out.ShareProcessNamespace = true;
  }
  // The API field is text, so the seconds are written in decimal (30 becomes "30") and do not go
  // through the 32-bit check. Zero and unset leave the member absent.
  if (const auto [grace, ok] = d.GetOk(base + "termination_grace_period_seconds");
      ok && grace.Int() != 0) {
    out.TerminationGracePeriodSeconds = std::to_string(grace.Int());
  }
  const std::string sc_path = base + "security_context";
  // A security context that was removed still enters this branch through HasChange. The element
  // map is then empty, and the record goes out with empty ids, a false run_as_non_root and an
  // empty sysctl list, which clears the old settings.
  if (d.HasChange(sc_path) || d.Get(sc_path + ".#").Int() > 0) {
    const AnyMap sc = d.Get(sc_path + ".0").Map();
    wm::V1WorkloadInstanceSecurityContext& rec = out.SecurityContext.emplace();
    // Created before the lookup, so the list is present even when no sysctl is configured.
    // Supplemental groups are written only if their key exists.
    auto& sysctls = rec.Sysctls.emplace();
    if (const auto it = sc.find("sysctl"); it != sc.end()) {
      for (const auto& [name, value] : it->second.Map()) {
        wm::V1Sysctl& s = sysctls.emplace_back().emplace();
        s.Name = name;
        s.Value = value.String();
      }
    }
    rec.RunAsGroup = Field(sc, "run_as_group").String();
    rec.RunAsUser = Field(sc, "run_as_user").String();
    rec.RunAsNonRoot = Field(sc, "run_as_non_root").Bool();
    if (const auto it = sc.find("supplemental_groups"); it != sc.end()) {
      rec.SupplementalGroups = convertToStringArray(it->second.List());
    }
  }
  ConvertDNS(d, base, out);
  return out;
}

// The only settings carried for virtual machines are the DNS ones, so a removed environment gives
// an empty record, with its host aliases cleared if the DNS block changed as well.
std::optional<wm::V1WorkloadInstanceVMRuntimeSettings> convertComputeWorkloadRuntimeVM(
    WorkloadConversion& c, const std::string& prefix) {
  const sdk::ResourceData& d = c.d();
  if (UnchangedAndEmpty(d, prefix)) return std::nullopt;
  wm::V1WorkloadInstanceVMRuntimeSettings out;
  ConvertDNS(d, prefix + ".0.", out);
  return out;
}

wm::V1WorkloadInstanceRuntimeSettings convertComputeWorkloadRuntime(
    WorkloadConversion& c, const std::string& container_prefix, const std::string& vm_prefix) {
  const sdk::ResourceData& d = c.d();
  // A full replacement sets every member it carries, so a configured environment travels
  // whether it changed or not.
  const auto wanted = [&](const std::string& prefix) {
    // Take an environment that is configured but unchanged: an update leaves it out, a replacement
    // sends it. One that is neither configured nor changed is left out in both modes, and one that
    // was just removed is wanted in both.
    return d.HasChange(prefix) || (c.full_replacement() && d.Get(prefix + ".#").Int() > 0);
  };
  wm::V1WorkloadInstanceRuntimeSettings out;
  if (wanted(container_prefix)) {
    out.Containers = convertComputeWorkloadRuntimeContainer(c, container_prefix);
  }
  if (wanted(vm_prefix)) out.VirtualMachines = convertComputeWorkloadRuntimeVM(c, vm_prefix);
  return out;
}

// `ports`: the list at `path`.
wm::V1InstancePortMapEntry convertComputeWorkloadPorts(WorkloadConversion& c,
                                                       const std::string& path,
                                                       const AnyList& ports) {
  // The result is keyed by port name, so list order is lost, and a later port with the same name
  // takes the place of an earlier one.
  wm::V1InstancePortMapEntry out;
  for (size_t i = 0; i < ports.size(); ++i) {
    const AnyMap& port = ports[i].Map();
    wm::V1InstancePort rec;
    // The path is built from the list position rather than the port name, so that a range error
    // points at the attribute as it stands in the configuration.
    rec.Port = c.Int32(ElementPath(path, i) + ".port", Field(port, "port").Int());
    rec.Protocol = http::ToUpperAscii(Field(port, "protocol").String());
    rec.EnableImplicitNetworkPolicy = Field(port, "enable_implicit_network_policy").Bool();
    out[Field(port, "name").String()] = std::move(rec);
  }
  return out;
}

wm::V1EnvironmentVariableMapEntry convertComputeWorkloadEnvironmentVariables(const AnyList& vars) {
  wm::V1EnvironmentVariableMapEntry out;
  for (const Any& var : vars) {
    const std::string& key = Field(var.Map(), "key").String();
    // Only the key is logged. The value must stay out of the log, as it may be a secret.
    base::Logf("[DEBUG] setting environment variable '%s'", key);
    wm::V1EnvironmentVariable rec;
    // Both members are written for each variable, whichever of the two is configured. A repeated
    // key keeps the last entry.
    rec.Value = Field(var.Map(), "value").String();
    rec.SecretValue = Field(var.Map(), "secret_value").String();
    out[key] = std::move(rec);
  }
  return out;
}

std::optional<wm::V1HTTPGetAction> convertComputeWorkloadProbeHTTPGet(WorkloadConversion& c,
                                                                      const std::string& path,
                                                                      const AnyList& http_get) {
  if (http_get.empty()) return std::nullopt;
  const AnyMap& get = http_get[0].Map();
  wm::V1HTTPGetAction out;
  out.Path = Field(get, "path").String();
  // `path` names the block list, so the element index 0 has to be added before the attribute name.
  out.Port = c.Int32(path + ".0.port", Field(get, "port").Int());
  out.Scheme = http::ToUpperAscii(Field(get, "scheme").String());
  out.HTTPHeaders = convertToStringMap(Field(get, "http_headers").Map());
  return out;
}

// Always returns a record, with the port left at its default for an empty list. The probe
// conversion therefore checks the list first, so that a probe without a TCP action does not get
// one.
wm::V1TCPSocketAction convertComputeWorkloadProbeTCPSocket(WorkloadConversion& c,
                                                           const std::string& path,
                                                           const AnyList& tcp_socket) {
  wm::V1TCPSocketAction out;
  if (!tcp_socket.empty()) {
    out.Port = c.Int32(path + ".0.port", Field(tcp_socket[0].Map(), "port").Int());
  }
  return out;
}

// `blocks`: the list at `path` (the probe block, if any).
std::optional<wm::V1Probe> convertComputeWorkloadProbe(WorkloadConversion& c,
                                                       const std::string& path,
                                                       const AnyList& blocks) {
  const AnyMap* const block = OptionalBlock(c.d(), path, blocks);
  if (block == nullptr) return std::nullopt;
  const AnyMap& probe = *block;
  // An empty map is what OptionalBlock hands back for a removed block. A removed probe is
  // expressed by leaving the member out, unlike a removed security context, which is sent as an
  // empty record.
  if (probe.empty()) {
    base::Logf("[WARNING] length of probe is 0: %v", path);
    return std::nullopt;
  }
  const AnyList http_get = Field(probe, "http_get").List();
  const AnyList tcp_socket = Field(probe, "tcp_socket").List();
  // A probe needs at least one action; without one its thresholds and delays are dropped too. This
  // return comes before the numbers are converted, so an out-of-range threshold in an ignored
  // probe raises no error. If both actions are set, both are sent.
  if (http_get.empty() && tcp_socket.empty()) {
    base::Logf("[DEBUG] neither http_get or tcp_socket set for %s, ignoring probe", path);
    return std::nullopt;
  }
  base::Logf("[DEBUG] adding probe for container: %v", path);
  const std::string elem = path + ".0";
  // Reads the value and builds its error path from the same attribute name, so the two cannot
  // drift apart.
  const auto number = [&](const char* name) {
    return c.Int32(elem + "." + name, Field(probe, name).Int());
  };
  wm::V1Probe out;
  out.FailureThreshold = number("failure_threshold");
  out.SuccessThreshold = number("success_threshold");
  out.InitialDelaySeconds = number("initial_delay_seconds");
  out.PeriodSeconds = number("period_seconds");
  out.TimeoutSeconds = number("timeout_seconds");
  out.HTTPGet = convertComputeWorkloadProbeHTTPGet(c, elem + ".http_get", http_get);
  if (!tcp_socket.empty()) {
    out.TCPSocket = convertComputeWorkloadProbeTCPSocket(c, elem + ".tcp_socket", tcp_socket);
  }
  return out;
}

// Always returns a record. Without a resources block, Requests keeps its default.
wm::V1ResourceRequirements convertComputeWorkloadResourceRequirements(const AnyList& resources) {
  wm::V1ResourceRequirements out;
  if (!resources.empty()) {
    out.Requests = convertToStringMap(Field(resources[0].Map(), "requests").Map());
  }
  return out;
}

// Mounts stay a list: order and repeated entries are preserved, unlike ports and variables, which
// are keyed.
std::vector<std::optional<wm::V1InstanceVolumeMount>> convertComputeWorkloadVolumeMounts(
    const AnyList& mounts) {
  std::vector<std::optional<wm::V1InstanceVolumeMount>> out;
  out.reserve(mounts.size());
  for (const Any& mount : mounts) {
    wm::V1InstanceVolumeMount& rec = out.emplace_back().emplace();
    rec.Slug = Field(mount.Map(), "slug").String();
    rec.MountPath = Field(mount.Map(), "mount_path").String();
  }
  return out;
}

std::optional<wm::V1ContainerCapabilities> convertComputeWorkloadSecurityContextCapabilities(
    const sdk::ResourceData& d, const std::string& path, const AnyList& blocks) {
  // When the surrounding security context is removed, `blocks` is empty here as well, and
  // HasChange on the nested path decides whether an empty capabilities record goes along with it.
  const AnyMap* const block = OptionalBlock(d, path, blocks);
  if (block == nullptr) return std::nullopt;
  const AnyMap& caps = *block;
  wm::V1ContainerCapabilities out;
  out.Add = convertSetToStringArray(Field(caps, "add"));
  out.Drop = convertSetToStringArray(Field(caps, "drop"));
  return out;
}

std::optional<wm::V1ContainerSecurityContext> convertComputeWorkloadSecurityContext(
    const sdk::ResourceData& d, const std::string& path, const AnyList& blocks) {
  // For a removed block the map is empty, so the fields below read as empty text and false. The
  // record is still sent, because leaving it out would not tell the API that anything was removed.
  const AnyMap* const block = OptionalBlock(d, path, blocks);
  if (block == nullptr) return std::nullopt;
  const AnyMap& sc = *block;
  wm::V1ContainerSecurityContext out;
  out.AllowPrivilegeEscalation = Field(sc, "allow_privilege_escalation").Bool();
  out.RunAsGroup = Field(sc, "run_as_group").String();
  out.RunAsNonRoot = Field(sc, "run_as_non_root").Bool();
  out.RunAsUser = Field(sc, "run_as_user").String();
  out.ReadOnlyRootFilesystem = Field(sc, "read_only_root_filesystem").Bool();
  out.Capabilities = convertComputeWorkloadSecurityContextCapabilities(
      d, path + ".0.capabilities", Field(sc, "capabilities").List());
  return out;
}

// The container at `prefix`, read from its attributes `m`; only whether a block changed is
// asked of the resource data.
wm::V1ContainerSpec convertComputeWorkloadContainer(WorkloadConversion& c,
                                                    const std::string& prefix, const AnyMap& m) {
  // `prefix` and `m` must describe the same element. The values come from `m`, but change queries
  // and range errors use `prefix`, and a mismatch would silently consult another container's
  // changes.
  const sdk::ResourceData& d = c.d();
  wm::V1ContainerSpec out;
  out.Image = Field(m, "image").String();
  out.Command = convertToStringArray(Field(m, "command").List());
  out.Ports = convertComputeWorkloadPorts(c, prefix + ".port", Field(m, "port").List());
  out.Env = convertComputeWorkloadEnvironmentVariables(Field(m, "env").List());
  out.LivenessProbe =
      convertComputeWorkloadProbe(c, prefix + ".liveness_probe", Field(m, "liveness_probe").List());
  out.ReadinessProbe = convertComputeWorkloadProbe(c, prefix + ".readiness_probe",
                                                   Field(m, "readiness_probe").List());
  out.Resources = convertComputeWorkloadResourceRequirements(Field(m, "resources").List());
  out.VolumeMounts = convertComputeWorkloadVolumeMounts(Field(m, "volume_mount").List());
  out.SecurityContext = convertComputeWorkloadSecurityContext(d, prefix + ".security_context",
                                                              Field(m, "security_context").List());
  return out;
}

wm::V1ContainerSpecMapEntry convertComputeWorkloadContainers(WorkloadConversion& c,
                                                             const std::string& prefix) {
  wm::V1ContainerSpecMapEntry out;
  const Any containers = c.d().Get(prefix);
  // A reference into `containers`, which therefore has to remain a named local for the whole loop.
  const AnyList& list = containers.List();
  for (size_t i = 0; i < list.size(); ++i) {
    const AnyMap& m = list[i].Map();
    const Any& name = Field(m, "name");
    base::Logf("[DEBUG] converting workload container '%v'", name);
    // The index serves only for paths; the record is keyed by name, and a repeated name keeps the
    // last container.
    out[name.String()] = convertComputeWorkloadContainer(c, ElementPath(prefix, i), m);
  }
  return out;
}

wm::V1VirtualMachineSpecMapEntry convertComputeWorkloadVirtualMachines(WorkloadConversion& c,
                                                                       const std::string& prefix) {
  const sdk::ResourceData& d = c.d();
  wm::V1VirtualMachineSpecMapEntry out;
  // Copied into a local, so the element references taken in the loop do not depend on the lifetime
  // of what Get returns.
  const AnyList vms = d.Get(prefix).List();
  for (size_t i = 0; i < vms.size(); ++i) {
    const AnyMap& vm = vms[i].Map();
    wm::V1VirtualMachineSpec spec;
    spec.Image = Field(vm, "image").String();
    const std::string element = ElementPath(prefix, i);
    spec.LivenessProbe = convertComputeWorkloadProbe(c, element + ".liveness_probe",
                                                     Field(vm, "liveness_probe").List());
    spec.ReadinessProbe = convertComputeWorkloadProbe(c, element + ".readiness_probe",
                                                      Field(vm, "readiness_probe").List());
    spec.Ports = convertComputeWorkloadPorts(c, element + ".port", Field(vm, "port").List());
    spec.Resources = convertComputeWorkloadResourceRequirements(Field(vm, "resources").List());
    spec.VolumeMounts = convertComputeWorkloadVolumeMounts(Field(vm, "volume_mount").List());
    spec.UserData = openapi::EncodeBase64(Field(vm, "user_data").String());
    // Moved in last, once the members are filled. As with containers, a repeated name keeps the
    // last machine.
    out[Field(vm, "name").String()] = std::move(spec);
  }
  return out;
}

std::vector<std::optional<wm::V1NetworkInterface>> convertComputeWorkloadNetworkInterfaces(
    const AnyList& interfaces) {
  std::vector<std::optional<wm::V1NetworkInterface>> out;
  out.reserve(interfaces.size());
  for (size_t i = 0; i < interfaces.size(); ++i) {
    const AnyMap& nic = interfaces[i].Map();
    wm::V1NetworkInterface& rec = out.emplace_back().emplace();
    rec.Network = Field(nic, "network").String();
    // The default depends on position: the first interface gets one-to-one NAT and the others do
    // not. Two interfaces without the attribute give true and false. A boolean held in the
    // attribute overrides this, so an explicit false turns it off for the first interface too.
    // Reordering interfaces can thus change what is sent.
    rec.EnableOneToOneNat = i == 0;
    if (const Any& nat = Field(nic, "enable_one_to_one_nat"); nat.kind() == Any::Kind::kBool) {
      rec.EnableOneToOneNat = nat.Bool();
    }
    // IPFamilies stays absent unless the attribute holds a list. An empty list is sent as an empty
    // list.
    if (const Any& families = Field(nic, "ip_families"); IsList(families)) {
      auto& list = rec.IPFamilies.emplace();
      for (const Any& f : families.List()) list.emplace_back(wm::V1IPFamily(f.String()));
    }
    rec.Subnet = Field(nic, "subnet").String();
    rec.IPV6Subnet = Field(nic, "ipv6_subnet").String();
  }
  return out;
}

wm::V1WrappedImagePullCredentials convertComputeWorkloadImagePullCredentials(
    WorkloadConversion& c, const std::string& prefix) {
  wm::V1WrappedImagePullCredentials out;
  const AnyList creds = c.d().Get(prefix).List();
  out.reserve(creds.size());
  for (const Any& cred : creds) {
    const AnyList registries = Field(cred.Map(), "docker_registry").List();
    // An entry without a docker_registry block falls back to an empty map and still adds a record
    // with empty fields, so the result has as many entries as the configured list, in the same
    // order.
    const AnyMap registry = registries.empty() ? AnyMap{} : registries[0].Map();
    wm::V1DockerRegistryCredentials& rec = out.emplace_back().emplace().DockerRegistry.emplace();
    rec.Server = Field(registry, "server").String();
    rec.Username = Field(registry, "username").String();
    rec.Password = Field(registry, "password").String();
    rec.Email = Field(registry, "email").String();
  }
  return out;
}

std::vector<std::optional<wm::V1VolumeClaim>> convertComputeWorkloadVolumeClaims(
    WorkloadConversion& c, const std::string& prefix) {
  const sdk::ResourceData& d = c.d();
  std::vector<std::optional<wm::V1VolumeClaim>> out;
  const AnyList claims = d.Get(prefix).List();
  out.reserve(claims.size());
  for (size_t i = 0; i < claims.size(); ++i) {
    const AnyMap& claim = claims[i].Map();
    wm::V1VolumeClaim& rec = out.emplace_back().emplace();
    rec.Name = Field(claim, "name").String();
    rec.Slug = Field(claim, "slug").String();
    // The spec is created for each claim, even when neither a storage class nor resources are
    // configured.
    wm::V1VolumeClaimSpec& spec = rec.Spec.emplace();
    spec.StorageClass = Field(claim, "storage_class").String();
    spec.Resources = convertComputeWorkloadResourceRequirements(Field(claim, "resources").List());
  }
  return out;
}

std::optional<wm::V1ScaleSettings> convertComputeWorkloadTargetScaleSettings(
    WorkloadConversion& c, const std::string& path, const AnyList& scale_settings) {
  // No change query is made here: removed scale settings are simply left out, exactly like ones
  // that never existed. A block without metrics, on the other hand, sends a present but empty
  // metrics list.
  if (scale_settings.empty()) return std::nullopt;
  const AnyList metrics = Field(scale_settings[0].Map(), "metrics").List();
  wm::V1ScaleSettings out;
  auto& list = out.Metrics.emplace();
  list.reserve(metrics.size());
  for (size_t i = 0; i < metrics.size(); ++i) {
    const AnyMap& metric = metrics[i].Map();
    wm::V1MetricSpec& rec = list.emplace_back().emplace();
    rec.Metric = Field(metric, "metric").String();
    rec.AverageValue = Field(metric, "average_value").String();
    // The index is that of the metric within the first scale_settings block, so for the second
    // metric the path ends in ".0.metrics.1.average_utilization".
    rec.AverageUtilization = c.Int32(base::Sprintf("%s.0.metrics.%d.average_utilization", path, i),
                                     Field(metric, "average_utilization").Int());
  }
  return out;
}

wm::V1TargetMapEntry convertComputeWorkloadTargets(WorkloadConversion& c, const AnyList& targets) {
  wm::V1TargetMapEntry out;
  for (size_t i = 0; i < targets.size(); ++i) {
    const AnyMap& target = targets[i].Map();
    // The attribute name is fixed here, so `targets` must be the list read from "target", or range
    // errors would name the wrong place.
    const std::string path = ElementPath("target", i);
    wm::V1TargetSpec spec;
    spec.DeploymentScope = Field(target, "deployment_scope").String();
    // Created for each target, so both replica counts are sent even when they are 0.
    wm::V1DeploymentSpec& deployments = spec.Deployments.emplace();
    deployments.MinReplicas = c.Int32(path + ".min_replicas", Field(target, "min_replicas").Int());
    deployments.MaxReplicas = c.Int32(path + ".max_replicas", Field(target, "max_replicas").Int());
    deployments.ScaleSettings = convertComputeWorkloadTargetScaleSettings(
        c, path + ".scale_settings", Field(target, "scale_settings").List());
    deployments.Selectors = convertComputeMatchExpression(Field(target, "selector").List());
    wm::V1Target rec;
    rec.Spec = std::move(spec);
    // Keyed by target name; a repeated name keeps the last target.
    out[Field(target, "name").String()] = std::move(rec);
  }
  return out;
}

}  // namespace

base::Result<wm::V1Workload> convertComputeWorkload(const sdk::ResourceData& d,
                                                    bool full_replacement) {
  WorkloadConversion c(d, full_replacement);
  wm::V1Workload w;
  w.Name = d.Get("name").String();
  w.Slug = d.Get("slug").String();
  // Metadata and the spec below are created unconditionally, so an empty configuration still
  // yields both records. The references stay valid because neither optional is assigned again.
  wm::V1Metadata& meta = w.Metadata.emplace();
  meta.Annotations = convertToStringMap(d.Get("annotations").Map());
  meta.Labels = convertToStringMap(d.Get("labels").Map());
  meta.Version = d.Get("version").String();
  wm::V1WorkloadSpec& spec = w.Spec.emplace();
  spec.Containers = convertComputeWorkloadContainers(c, "container");
  spec.VirtualMachines = convertComputeWorkloadVirtualMachines(c, "virtual_machine");
  spec.NetworkInterfaces =
      convertComputeWorkloadNetworkInterfaces(d.Get("network_interface").List());
  spec.ImagePullCredentials =
      convertComputeWorkloadImagePullCredentials(c, "image_pull_credentials");
  spec.VolumeClaimTemplates = convertComputeWorkloadVolumeClaims(c, "volume_claim");
  spec.Runtime = convertComputeWorkloadRuntime(c, "container_runtime_environment",
                                               "virtual_machine_runtime_environment");
  w.Targets = convertComputeWorkloadTargets(c, d.Get("target").List());
  // Must stay after the last conversion that uses `c`, which is the one for the targets. A range
  // error recorded below this point would go unnoticed, and the record would be sent with 0 in
  // place of the refused number.
  if (c.err()) return c.err();
  return w;
}

}  // namespace veltorune::provider
