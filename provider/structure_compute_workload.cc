#include "provider/structure_compute_workload.h"

#include <charconv>
#include <functional>
#include <limits>
#include <map>
#include <tuple>
#include <utility>

#include "base/format.h"
#include "base/log.h"
#include "openapi/base64.h"

namespace veltorune::provider {
namespace {

using sdk::Any;
using sdk::AnyList;
using sdk::AnyMap;

std::string Upper(std::string s) {
  for (char& ch : s) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return s;
}

bool EqualFold(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

std::string Elem(const std::string& path, size_t i) { return base::Sprintf("%s.%d", path, i); }

const Any& Field(const AnyMap& m, const char* name) {
  static const Any* const kNil = new Any();
  const auto it = m.find(name);
  return it == m.end() ? *kNil : it->second;
}

bool IsList(const Any& v) { return v.kind() == Any::Kind::kList || v.kind() == Any::Kind::kSet; }

// Neither state nor plan holds the block at `path`: it is left out.
bool UnchangedAndEmpty(const sdk::ResourceData& d, const std::string& path) {
  return !d.HasChange(path) && d.Get(path + ".#").Int() == 0;
}

}  // namespace

int32_t WorkloadConversion::Int32(const std::string& path, int64_t value) {
  if (value >= std::numeric_limits<int32_t>::min() &&
      value <= std::numeric_limits<int32_t>::max()) {
    return static_cast<int32_t>(value);
  }
  if (!err_) {
    err_ =
        base::Errorf("%s: %d does not fit the API's 32-bit integer field (%d to %d)", path, value,
                     std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  }
  return 0;
}

base::Result<wm::V1Workload> convertComputeWorkload(const sdk::ResourceData& d,
                                                    bool full_replacement) {
  WorkloadConversion c(d, full_replacement);
  wm::V1Workload w;
  w.Name = d.Get("name").String();
  w.Slug = d.Get("slug").String();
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
  if (c.err()) return c.err();
  return w;
}

wm::V1ContainerSpecMapEntry convertComputeWorkloadContainers(WorkloadConversion& c,
                                                             const std::string& prefix) {
  wm::V1ContainerSpecMapEntry out;
  const int64_t containers = c.d().Get(prefix + ".#").Int();
  for (int64_t i = 0; i < containers; ++i) {
    const std::string element = Elem(prefix, static_cast<size_t>(i));
    const Any name = c.d().Get(element + ".name");
    base::Logf("[DEBUG] converting workload container '%v'", name);
    out[name.String()] = convertComputeWorkloadContainer(c, element);
  }
  return out;
}

wm::V1ContainerSpec convertComputeWorkloadContainer(WorkloadConversion& c,
                                                    const std::string& prefix) {
  const sdk::ResourceData& d = c.d();
  wm::V1ContainerSpec out;
  out.Image = d.Get(prefix + ".image").String();
  out.Command = convertToStringArray(d.Get(prefix + ".command").List());
  out.Ports = convertComputeWorkloadPorts(c, prefix + ".port");
  out.Env = convertComputeWorkloadEnvironmentVariables(d, prefix + ".env");
  out.LivenessProbe = convertComputeWorkloadProbe(c, prefix + ".liveness_probe");
  out.ReadinessProbe = convertComputeWorkloadProbe(c, prefix + ".readiness_probe");
  out.Resources = convertComputeWorkloadResourceRequirements(d, prefix + ".resources");
  out.VolumeMounts = convertComputeWorkloadVolumeMounts(d, prefix + ".volume_mount");
  out.SecurityContext = convertComputeWorkloadSecurityContext(d, prefix + ".security_context");
  return out;
}

wm::V1VirtualMachineSpecMapEntry convertComputeWorkloadVirtualMachines(WorkloadConversion& c,
                                                                       const std::string& prefix) {
  const sdk::ResourceData& d = c.d();
  wm::V1VirtualMachineSpecMapEntry out;
  const AnyList vms = d.Get(prefix).List();
  for (size_t i = 0; i < vms.size(); ++i) {
    const AnyMap& vm = vms[i].Map();
    wm::V1VirtualMachineSpec spec;
    spec.Image = Field(vm, "image").String();
    spec.LivenessProbe =
        convertComputeWorkloadProbe(c, base::Sprintf("%s.%d.liveness_probe", prefix, i));
    spec.ReadinessProbe =
        convertComputeWorkloadProbe(c, base::Sprintf("%s.%d.readiness_probe", prefix, i));
    spec.Ports = convertComputeWorkloadPorts(c, base::Sprintf("%s.%d.port", prefix, i));
    spec.Resources =
        convertComputeWorkloadResourceRequirements(d, base::Sprintf("%s.%d.resources", prefix, i));
    spec.VolumeMounts =
        convertComputeWorkloadVolumeMounts(d, base::Sprintf("%s.%d.volume_mount", prefix, i));
    spec.UserData = openapi::EncodeBase64(Field(vm, "user_data").String());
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
    rec.EnableOneToOneNat = i == 0;
    if (const Any& nat = Field(nic, "enable_one_to_one_nat"); nat.kind() == Any::Kind::kBool) {
      rec.EnableOneToOneNat = nat.Bool();
    }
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
    wm::V1VolumeClaimSpec& spec = rec.Spec.emplace();
    spec.StorageClass = Field(claim, "storage_class").String();
    spec.Resources =
        convertComputeWorkloadResourceRequirements(d, base::Sprintf("%s.%d.resources", prefix, i));
  }
  return out;
}

wm::V1TargetMapEntry convertComputeWorkloadTargets(WorkloadConversion& c, const AnyList& targets) {
  wm::V1TargetMapEntry out;
  for (size_t i = 0; i < targets.size(); ++i) {
    const AnyMap& target = targets[i].Map();
    const std::string path = Elem("target", i);
    wm::V1TargetSpec spec;
    spec.DeploymentScope = Field(target, "deployment_scope").String();
    wm::V1DeploymentSpec& deployments = spec.Deployments.emplace();
    deployments.MinReplicas = c.Int32(path + ".min_replicas", Field(target, "min_replicas").Int());
    deployments.MaxReplicas = c.Int32(path + ".max_replicas", Field(target, "max_replicas").Int());
    deployments.ScaleSettings = convertComputeWorkloadTargetScaleSettings(
        c, path + ".scale_settings", Field(target, "scale_settings").List());
    deployments.Selectors = convertComputeMatchExpression(Field(target, "selector").List());
    wm::V1Target rec;
    rec.Spec = std::move(spec);
    out[Field(target, "name").String()] = std::move(rec);
  }
  return out;
}

std::optional<wm::V1ScaleSettings> convertComputeWorkloadTargetScaleSettings(
    WorkloadConversion& c, const std::string& path, const AnyList& scale_settings) {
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
    rec.AverageUtilization = c.Int32(base::Sprintf("%s.0.metrics.%d.average_utilization", path, i),
                                     Field(metric, "average_utilization").Int());
  }
  return out;
}

wm::V1WorkloadInstanceRuntimeSettings convertComputeWorkloadRuntime(
    WorkloadConversion& c, const std::string& container_prefix, const std::string& vm_prefix) {
  const sdk::ResourceData& d = c.d();
  // A full replacement sets every member it carries, so a configured environment travels
  // whether it changed or not.
  const auto wanted = [&](const std::string& prefix) {
    return d.HasChange(prefix) || (c.full_replacement() && d.Get(prefix + ".#").Int() > 0);
  };
  wm::V1WorkloadInstanceRuntimeSettings out;
  if (wanted(container_prefix)) {
    out.Containers = convertComputeWorkloadRuntimeContainer(c, container_prefix);
  }
  if (wanted(vm_prefix)) out.VirtualMachines = convertComputeWorkloadRuntimeVM(c, vm_prefix);
  return out;
}

namespace {

// The host aliases and resolver configuration of the `dns` block under `base`, unless neither
// state nor plan holds one.
template <class Runtime>
void ConvertDNS(const sdk::ResourceData& d, const std::string& base, Runtime& out) {
  const bool configured = d.Get(base + "dns.#").Int() > 0;
  if (!configured && !d.HasChange(base + "dns")) return;
  out.HostAliases = convertComputeWorkloadHostAliases(d, base + "dns.0.host_aliases");
  // A removed block clears the host aliases and sends no resolver configuration.
  if (configured)
    out.DNSConfig = convertComputeWorkloadDNSConfig(d, base + "dns.0.resolver_config");
}

}  // namespace

std::optional<wm::V1WorkloadInstanceContainerRuntimeSettings>
convertComputeWorkloadRuntimeContainer(WorkloadConversion& c, const std::string& prefix) {
  const sdk::ResourceData& d = c.d();
  if (UnchangedAndEmpty(d, prefix)) return std::nullopt;
  wm::V1WorkloadInstanceContainerRuntimeSettings out;
  const std::string base = prefix + ".0.";
  if (const auto [share, ok] = d.GetOk(base + "share_process_namespace"); ok && share.Bool()) {
    out.ShareProcessNamespace = true;
  }
  if (const auto [grace, ok] = d.GetOk(base + "termination_grace_period_seconds");
      ok && grace.Int() != 0) {
    out.TerminationGracePeriodSeconds = std::to_string(grace.Int());
  }
  const std::string sc_path = base + "security_context";
  if (d.HasChange(sc_path) || d.Get(sc_path + ".#").Int() > 0) {
    const AnyMap sc = d.Get(sc_path + ".0").Map();
    wm::V1WorkloadInstanceSecurityContext& rec = out.SecurityContext.emplace();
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

std::optional<wm::V1WorkloadInstanceVMRuntimeSettings> convertComputeWorkloadRuntimeVM(
    WorkloadConversion& c, const std::string& prefix) {
  const sdk::ResourceData& d = c.d();
  if (UnchangedAndEmpty(d, prefix)) return std::nullopt;
  wm::V1WorkloadInstanceVMRuntimeSettings out;
  ConvertDNS(d, prefix + ".0.", out);
  return out;
}

std::vector<std::optional<wm::V1HostAlias>> convertComputeWorkloadHostAliases(
    const sdk::ResourceData& d, const std::string& path) {
  std::vector<std::optional<wm::V1HostAlias>> out;
  const Any aliases = d.Get(path);
  out.reserve(aliases.Len());
  for (const Any& alias : aliases.List()) {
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
  if (configs.Len() == 0) return out;
  const AnyMap& first = configs.List()[0].Map();
  out.Nameservers = convertToStringArray(Field(first, "nameservers").List());
  out.Searches = convertToStringArray(Field(first, "search").List());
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

wm::V1InstancePortMapEntry convertComputeWorkloadPorts(WorkloadConversion& c,
                                                       const std::string& path) {
  wm::V1InstancePortMapEntry out;
  const AnyList ports = c.d().Get(path).List();
  for (size_t i = 0; i < ports.size(); ++i) {
    const AnyMap& port = ports[i].Map();
    wm::V1InstancePort rec;
    rec.Port = c.Int32(Elem(path, i) + ".port", Field(port, "port").Int());
    rec.Protocol = Upper(Field(port, "protocol").String());
    rec.EnableImplicitNetworkPolicy = Field(port, "enable_implicit_network_policy").Bool();
    out[Field(port, "name").String()] = std::move(rec);
  }
  return out;
}

wm::V1EnvironmentVariableMapEntry convertComputeWorkloadEnvironmentVariables(
    const sdk::ResourceData& d, const std::string& path) {
  wm::V1EnvironmentVariableMapEntry out;
  for (const Any& var : d.Get(path).List()) {
    const std::string& key = Field(var.Map(), "key").String();
    base::Logf("[DEBUG] setting environment variable '%s'", key);
    wm::V1EnvironmentVariable rec;
    rec.Value = Field(var.Map(), "value").String();
    rec.SecretValue = Field(var.Map(), "secret_value").String();
    out[key] = std::move(rec);
  }
  return out;
}

std::optional<wm::V1Probe> convertComputeWorkloadProbe(WorkloadConversion& c,
                                                       const std::string& path) {
  const sdk::ResourceData& d = c.d();
  if (UnchangedAndEmpty(d, path)) return std::nullopt;
  const AnyMap probe = d.Get(path + ".0").Map();
  if (probe.empty()) {
    base::Logf("[WARNING] length of probe is 0: %v", path);
    return std::nullopt;
  }
  const AnyList http_get = Field(probe, "http_get").List();
  const AnyList tcp_socket = Field(probe, "tcp_socket").List();
  if (http_get.empty() && tcp_socket.empty()) {
    base::Logf("[DEBUG] neither http_get or tcp_socket set for %s, ignoring probe", path);
    return std::nullopt;
  }
  base::Logf("[DEBUG] adding probe for container: %v", path);
  const std::string elem = path + ".0";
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

std::optional<wm::V1HTTPGetAction> convertComputeWorkloadProbeHTTPGet(WorkloadConversion& c,
                                                                      const std::string& path,
                                                                      const AnyList& http_get) {
  if (http_get.empty()) return std::nullopt;
  const AnyMap& get = http_get[0].Map();
  wm::V1HTTPGetAction out;
  out.Path = Field(get, "path").String();
  out.Port = c.Int32(path + ".0.port", Field(get, "port").Int());
  out.Scheme = Upper(Field(get, "scheme").String());
  out.HTTPHeaders = convertToStringMap(Field(get, "http_headers").Map());
  return out;
}

wm::V1TCPSocketAction convertComputeWorkloadProbeTCPSocket(WorkloadConversion& c,
                                                           const std::string& path,
                                                           const AnyList& tcp_socket) {
  wm::V1TCPSocketAction out;
  if (!tcp_socket.empty()) {
    out.Port = c.Int32(path + ".0.port", Field(tcp_socket[0].Map(), "port").Int());
  }
  return out;
}

wm::V1ResourceRequirements convertComputeWorkloadResourceRequirements(const sdk::ResourceData& d,
                                                                      const std::string& path) {
  wm::V1ResourceRequirements out;
  const AnyList resources = d.Get(path).List();
  if (!resources.empty()) {
    out.Requests = convertToStringMap(Field(resources[0].Map(), "requests").Map());
  }
  return out;
}

std::vector<std::optional<wm::V1InstanceVolumeMount>> convertComputeWorkloadVolumeMounts(
    const sdk::ResourceData& d, const std::string& path) {
  std::vector<std::optional<wm::V1InstanceVolumeMount>> out;
  const AnyList mounts = d.Get(path).List();
  out.reserve(mounts.size());
  for (const Any& mount : mounts) {
    wm::V1InstanceVolumeMount& rec = out.emplace_back().emplace();
    rec.Slug = Field(mount.Map(), "slug").String();
    rec.MountPath = Field(mount.Map(), "mount_path").String();
  }
  return out;
}

std::optional<wm::V1ContainerSecurityContext> convertComputeWorkloadSecurityContext(
    const sdk::ResourceData& d, const std::string& path) {
  if (UnchangedAndEmpty(d, path)) return std::nullopt;
  const std::string base = path + ".0.";
  wm::V1ContainerSecurityContext out;
  out.AllowPrivilegeEscalation = d.Get(base + "allow_privilege_escalation").Bool();
  out.RunAsGroup = d.Get(base + "run_as_group").String();
  out.RunAsNonRoot = d.Get(base + "run_as_non_root").Bool();
  out.RunAsUser = d.Get(base + "run_as_user").String();
  out.ReadOnlyRootFilesystem = d.Get(base + "read_only_root_filesystem").Bool();
  out.Capabilities = convertComputeWorkloadSecurityContextCapabilities(d, base + "capabilities");
  return out;
}

std::optional<wm::V1ContainerCapabilities> convertComputeWorkloadSecurityContextCapabilities(
    const sdk::ResourceData& d, const std::string& path) {
  if (UnchangedAndEmpty(d, path)) return std::nullopt;
  const AnyMap caps = d.Get(path + ".0").Map();
  wm::V1ContainerCapabilities out;
  out.Add = convertSetToStringArray(Field(caps, "add"));
  out.Drop = convertSetToStringArray(Field(caps, "drop"));
  return out;
}

}  // namespace veltorune::provider

namespace veltorune::provider {
namespace {

using sdk::Any;
using sdk::AnyList;
using sdk::AnyMap;

// Whether an API value carries nothing: the empty text, 0, false, absent, no entries, and a
// record every field of which carries nothing.
template <class T>
bool Blank(const T& v) {
  if constexpr (requires { v.has_value(); }) {
    return !v || Blank(*v);
  } else if constexpr (requires { T::kFields; }) {
    return std::apply([&](const auto&... f) { return (Blank(v.*(f.member)) && ...); }, T::kFields);
  } else if constexpr (requires { v.empty(); }) {
    return v.empty();
  } else {
    return v == T{};
  }
}

// The conversion sends a removed block as an empty record, and the platform answers with that
// record from then on. Where the resource data holds no element of the block at `path` (empty:
// an element that state does not hold), such a record is the removal and is not written back;
// where it holds one, a configured empty block, it is.
template <class Record>
bool RemovedBlock(const std::optional<Record>& record, const sdk::ResourceData& d,
                  const std::string& path) {
  return record && Blank(*record) && (path.empty() || d.Get(path + ".#").Int() == 0);
}

std::string Below(const std::string& held, const char* path) {
  return held.empty() ? held : held + path;
}

// The held list at `path`, merged with the API items (key and record, in walk order):
// `build(key, record, held)` makes an element, `held` being the path of the held element it
// replaces or empty for a new key. A held element's key is the text at `key_path` below it
// (only the keys are read, not the whole list). Held keys index their positions, the later
// position winning; with `kth` the k-th item of a key goes to the k-th held position of that
// key instead, so that held elements sharing a key keep their own positions.
template <class Record, class Build>
AnyList OrderedMerge(const sdk::ResourceData& d, const std::string& path, const char* key_path,
                     const std::vector<std::pair<std::string, const Record*>>& items, Build build,
                     bool kth = false) {
  const auto held = static_cast<size_t>(d.Get(path + ".#").Int());
  std::map<std::string, std::vector<size_t>> index;
  for (size_t i = 0; i < held; ++i) {
    auto& positions = index[d.Get(base::Sprintf("%s.%d.%s", path, i, key_path)).String()];
    if (kth || positions.empty()) {
      positions.push_back(i);
    } else {
      positions[0] = i;
    }
  }
  AnyList out(held);
  std::map<std::string, size_t> taken;
  for (const auto& [key, record] : items) {
    if (const auto it = index.find(key); it != index.end()) {
      size_t& n = taken[key];
      if (!kth || n < it->second.size()) {
        const size_t pos = it->second[kth ? n++ : 0];
        out[pos] = build(key, *record, base::Sprintf("%s.%d", path, pos));
        continue;
      }
    }
    out.push_back(build(key, *record, std::string()));
  }
  return out;
}

template <class Map>
std::vector<std::pair<std::string, const typename Map::mapped_type*>> MapItems(const Map& m) {
  std::vector<std::pair<std::string, const typename Map::mapped_type*>> out;
  out.reserve(m.size());
  for (const auto& [key, value] : m) out.emplace_back(key, &value);
  return out;
}

// One element per map entry, in the map's walk order.
template <class Map, class Element>
AnyList InMapOrder(const Map& m, Element element) {
  AnyList out;
  out.reserve(m.size());
  for (const auto& [key, value] : m) out.emplace_back(element(key, value));
  return out;
}

// The held text when the API's differs from it only in letter case.
std::string HeldCase(const std::string& api, const sdk::ResourceData* d, const std::string& held) {
  if (d == nullptr || held.empty()) return api;
  const std::string kept = d->Get(held).String();
  return EqualFold(kept, api) ? kept : api;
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

std::string DecodeUserData(const std::string& name, const std::string& encoded) {
  auto decoded = openapi::DecodeBase64(encoded);
  if (decoded.ok()) return std::move(*decoded);
  base::Logf("[WARNING] user data of virtual machine %q is not standard base64, read as empty: %v",
             name, decoded.error());
  return "";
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

// Present elements of an API list, keyed by `key_of`.
template <class Record, class KeyOf>
std::vector<std::pair<std::string, const Record*>> ListItems(const RecordList<Record>& in,
                                                             KeyOf key_of) {
  std::vector<std::pair<std::string, const Record*>> out;
  if (!in) return out;
  out.reserve(in->size());
  for (const auto& item : *in) {
    if (item) out.emplace_back(key_of(*item), &*item);
  }
  return out;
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

}  // namespace

base::Status flattenComputeWorkload(sdk::ResourceData& d, const wm::V1Workload& w) {
  static const wm::V1Metadata* const kNoMetadata = new wm::V1Metadata();
  static const wm::V1WorkloadSpec* const kNoSpec = new wm::V1WorkloadSpec();
  const wm::V1Metadata& meta = w.Metadata ? *w.Metadata : *kNoMetadata;
  const wm::V1WorkloadSpec& spec = w.Spec ? *w.Spec : *kNoSpec;
  const auto set = [&](const char* name, const Any& value) -> base::Status {
    if (auto err = d.Set(name, value)) return base::Errorf("error setting %s: %v", name, err);
    return nullptr;
  };
  // Each list is built before it is set, from what the resource data held before.
  const std::pair<const char*, std::function<Any()>> steps[] = {
      {"name", [&] { return Any(w.Name); }},
      {"slug", [&] { return Any(w.Slug); }},
      {"version", [&] { return Any(meta.Version); }},
      {"labels", [&] { return Any(flattenStringMap(meta.Labels)); }},
      {"annotations", [&] { return Any(flattenStringMap(meta.Annotations)); }},
      {"network_interface",
       [&] { return Any(flattenComputeWorkloadNetworkInterfaces(spec.NetworkInterfaces)); }},
      {"container",
       [&] { return Any(flattenComputeWorkloadContainers("container", d, spec.Containers)); }},
      {"image_pull_credentials",
       [&] {
         return Any(flattenComputeWorkloadImagePullCredentials("image_pull_credentials", d,
                                                               spec.ImagePullCredentials));
       }},
      {"virtual_machine",
       [&] {
         return Any(
             flattenComputeWorkloadVirtualMachines("virtual_machine", d, spec.VirtualMachines));
       }},
      {"volume_claim",
       [&] { return Any(flattenComputeWorkloadVolumeClaims(spec.VolumeClaimTemplates)); }},
      {"target", [&] { return Any(flattenComputeWorkloadTargets("target", d, w.Targets)); }},
  };
  for (const auto& [name, value] : steps) {
    if (auto err = set(name, value())) return err;
  }
  // Without a runtime record the attribute keeps what the resource data holds.
  if (!spec.Runtime) return nullptr;
  const char* const runtime = "container_runtime_environment";
  const auto& containers = spec.Runtime->Containers;
  return set(runtime, RemovedBlock(containers, d, runtime)
                          ? AnyList{}
                          : flattenComputeWorkloadRuntimeContainer(runtime, d, containers));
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

sdk::AnyMap flattenComputeWorkloadContainerOrdered(const std::string& path, const std::string& name,
                                                   const sdk::ResourceData& d,
                                                   const wm::V1ContainerSpec& container) {
  return ContainerElement(name, container, &d, path);
}

sdk::AnyMap flattenComputeWorkloadContainer(const std::string& name,
                                            const wm::V1ContainerSpec& container) {
  return ContainerElement(name, container, nullptr, "");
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

sdk::AnyMap flattenComputeWorkloadVirtualMachineOrdered(const std::string& path,
                                                        const std::string& name,
                                                        const sdk::ResourceData& d,
                                                        const wm::V1VirtualMachineSpec& vm) {
  return VirtualMachineElement(name, vm, &d, path);
}

sdk::AnyMap flattenComputeWorkloadVirtualMachine(const std::string& name,
                                                 const wm::V1VirtualMachineSpec& vm) {
  return VirtualMachineElement(name, vm, nullptr, "");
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
      /*kth=*/true);
}

sdk::AnyList flattenComputeWorkloadPortsOrdered(const std::string& path, const sdk::ResourceData& d,
                                                const wm::V1InstancePortMapEntry& ports) {
  return OrderedMerge(
      d, path, "name", MapItems(ports),
      [&](const std::string& name, const wm::V1InstancePort& port, const std::string& held) -> Any {
        AnyMap element = PortElement(name, port);
        element["protocol"] = HeldCase(port.Protocol, &d, held.empty() ? held : held + ".protocol");
        element["enable_implicit_network_policy"] = port.EnableImplicitNetworkPolicy;
        return element;
      });
}

sdk::AnyList flattenComputeWorkloadPorts(const wm::V1InstancePortMapEntry& ports) {
  return InMapOrder(ports, PortElement);
}

sdk::AnyList flattenComputeWorkloadEnvVarsOrdered(const std::string& path,
                                                  const sdk::ResourceData& d,
                                                  const wm::V1EnvironmentVariableMapEntry& env) {
  return OrderedMerge(d, path, "key", MapItems(env),
                      [&](const std::string& key, const wm::V1EnvironmentVariable& var,
                          const std::string& held) -> Any {
                        AnyMap element = EnvElement(key, var);
                        // The API never returns a secret value: the held one stays.
                        if (!held.empty()) element["secret_value"] = d.Get(held + ".secret_value");
                        return element;
                      });
}

sdk::AnyList flattenComputeWorkloadEnvVars(const wm::V1EnvironmentVariableMapEntry& env) {
  return InMapOrder(env, EnvElement);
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

sdk::AnyList flattenComputeWorkloadHTTPGetAction(const std::optional<wm::V1HTTPGetAction>& get,
                                                 const std::string& held_scheme) {
  if (!get) return {};
  return {AnyMap{
      {"path", get->Path},
      {"port", get->Port},
      {"scheme", EqualFold(held_scheme, get->Scheme) ? held_scheme : get->Scheme},
      {"http_headers", flattenStringMap(get->HTTPHeaders)},
  }};
}

sdk::AnyList flattenComputeWorkloadTCPSocket(const std::optional<wm::V1TCPSocketAction>& tcp) {
  if (!tcp) return {};
  return {AnyMap{{"port", tcp->Port}}};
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

sdk::AnyList flattenComputeWorkloadSecurityContextCapabilities(
    const std::optional<wm::V1ContainerCapabilities>& caps, const sdk::ResourceData* d,
    const std::string& held) {
  if (!caps || (d != nullptr && RemovedBlock(caps, *d, held))) return {};
  return {AnyMap{{"add", flattenStringArray(caps->Add)}, {"drop", flattenStringArray(caps->Drop)}}};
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
