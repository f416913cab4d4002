// The workload's resource data into the exact request JSON, and the API's workload JSON back
// into state: order of keyed lists, defaults, base64, secrets carried over, letter case of
// protocols and schemes, the 32-bit range, and records with parts missing.
#include "provider/structure_compute_workload.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "openapi/record.h"
#include "provider/resource_veltorune_compute_workload.h"
#include "sdk/testing/resource_data.h"

namespace veltorune::provider {
namespace {

namespace wm = workload_models;
using sdk::Any;
using sdk::AnyList;
using sdk::AnyMap;

// Built on first use and kept for the whole run. The returned reference points into the resource,
// so the shared pointer must not be released.
const sdk::SchemaMap& WorkloadSchema() {
  static const auto* r = new std::shared_ptr<const sdk::Resource>(resourceComputeWorkload());
  return (*r)->Schema;
}

// A marshalling failure becomes the text itself, so the comparison fails with the reason in its
// message. HTML escaping is off, so that characters in the expected JSON can be written as they
// are.
template <class T>
std::string Json(const T& v) {
  auto text = openapi::Marshal(v, /*escape_html=*/false);
  return text.ok() ? *text : "marshal failed: " + base::ErrorText(text.error());
}

// Gives the test targets one common selector, so that cases differ only in what they are about.
AnyMap Selector() { return {{"key", "geo.code"}, {"operator", "In"}, {"values", AnyList{"LAX"}}}; }
// Wraps a request map in the nested form of a `resources` block: a list of one element that holds
// `requests`.
AnyList Resources(AnyMap requests) { return {AnyMap{{"requests", std::move(requests)}}}; }

// A small valid configuration; `edit` changes it.
AnyMap Config(const std::function<void(AnyMap&)>& edit = {}) {
  // Few fields are set. The schema's defaults supply others, which is why expected bodies show
  // enableOneToOneNat true and deploymentScope cityCode although neither is given here.
  AnyMap c = {
      {"name", "web"},
      {"slug", "web-slug"},
      {"network_interface", AnyList{AnyMap{{"network", "default"}}}},
      {"target",
       AnyList{AnyMap{{"name", "lax"}, {"min_replicas", 1}, {"selector", AnyList{Selector()}}}}},
      {"container", AnyList{AnyMap{{"name", "app"},
                                   {"image", "nginx"},
                                   {"resources", Resources({{"cpu", "1"}, {"memory", "2Gi"}})}}}},
  };
  // Runs last, so it can overwrite or erase whole attributes. The default argument is an empty
  // function, and calling that would throw.
  if (edit) edit(c);
  return c;
}

// Replaces the one container with `container` (a map merged over the default one).
void SetContainer(AnyMap& c, AnyMap container) {
  // Starts from the default container and not from the one in `c`, so a second call discards the
  // fields of the first.
  AnyMap base = {{"name", "app"},
                 {"image", "nginx"},
                 {"resources", Resources({{"cpu", "1"}, {"memory", "2Gi"}})}};
  // The merge is shallow: a given key replaces the whole default value, nested blocks included.
  for (auto& [k, v] : container) base[k] = v;
  c["container"] = AnyList{base};
}

// A container security context with every field set: the flags true, user and group given,
// capabilities added and dropped.
AnyList EverySecurityContextField() {
  // User and group are texts and travel as texts, so the expected JSON has "1000" in quotes.
  return {AnyMap{
      {"run_as_user", "1000"},
      {"run_as_group", "3000"},
      {"run_as_non_root", true},
      {"allow_privilege_escalation", true},
      {"read_only_root_filesystem", true},
      {"capabilities", AnyList{AnyMap{{"add", AnyList{"NET_ADMIN"}}, {"drop", AnyList{"ALL"}}}}}}};
}

// A failed conversion is recorded without ending the test, and an empty workload is returned so
// that the caller can go on. With `full`, an unchanged runtime environment is carried as well.
wm::V1Workload Convert(const sdk::ResourceData& d, bool full = false) {
  auto w = convertComputeWorkload(d, full);
  EXPECT_TRUE(w.ok()) << base::ErrorText(w.error());
  return w.ok() ? *w : wm::V1Workload{};
}

// Collects log lines at debug level for the scope.
class LogCapture {
 public:
  LogCapture() {
    // The threshold is reloaded after the variable is set, so that debug lines get through to the
    // sink.
    setenv("TF_LOG_PROVIDER", "DEBUG", 1);
    base::ReloadLogThreshold();
    // The sink keeps a pointer to this object, so the object has to stay where it is until the
    // destructor takes the sink away.
    base::SetLogSinkForTesting([this](std::string_view line) {
      // Lines are stored without their newline, so that tests can compare them as whole texts.
      if (line.ends_with('\n')) line.remove_suffix(1);
      lines_.emplace_back(line);
    });
  }
  ~LogCapture() {
    // The sink goes first, because it writes to lines_, which is about to be destroyed. The
    // threshold is read again after the variable is gone, so later tests do not log at debug level
    // because of this one.
    base::SetLogSinkForTesting(nullptr);
    unsetenv("TF_LOG_PROVIDER");
    base::ReloadLogThreshold();
  }
  const std::vector<std::string>& lines() const { return lines_; }
  // Compares whole lines, level prefix included; a line that only contains the text does not
  // count.
  size_t Count(const std::string& line) const {
    return static_cast<size_t>(std::count(lines_.begin(), lines_.end(), line));
  }

 private:
  std::vector<std::string> lines_;
};

// The full request body of a small workload. It settles which empty fields still travel: command,
// ipFamilies, volumeMounts and volumeClaimTemplates as empty lists, args as null, metadata and
// runtime as empty objects.
TEST(ConvertComputeWorkload, CreateBodyOfASmallWorkload) {
  // Has to exist before the conversion, since it collects only what is logged during its lifetime.
  LogCapture logs;
  auto d = sdk::testing::TestResourceDataRaw(WorkloadSchema(), Config());
  wm::V1CreateWorkloadRequest body;
  body.Workload = Convert(d);
  EXPECT_EQ(
      Json(body),
      R"({"workload":{"metadata":{},"name":"web","slug":"web-slug","spec":{"containers":{"app":)"
      R"({"args":null,"command":[],"image":"nginx","resources":{"requests":{"cpu":"1",)"
      R"("memory":"2Gi"}},"volumeMounts":[]}},"networkInterfaces":[{"enableOneToOneNat":)"
      R"(true,"ipFamilies":[],"network":"default"}],"runtime":{},"volumeClaimTemplates":[]},)"
      R"("targets":{"lax":{"spec":{"deploymentScope":"cityCode","deployments":{)"
      R"("minReplicas":1,"selectors":[{"key":"geo.code","operator":"In","values":["LAX"]}]}}}}}})");
  // The configuration has one container, so the line that names it appears once.
  EXPECT_EQ(logs.Count("[DEBUG] converting workload container 'app'"), 1u);
}

// One created workload's record, narrowed to the part a case looks at.
struct FragmentCase {
  const char* name;
  // Applied to Config() before the resource data is built from it.
  std::function<void(AnyMap&)> edit;
  // Gives the text to compare, so that a case does not depend on the rest of the record.
  std::function<std::string(const wm::V1Workload&)> pick;
  std::string want;
};

// at() throws when the container is missing, so a lost container fails the test instead of being
// compared as an empty record.
std::string ContainerJson(const wm::V1Workload& w) { return Json(w.Spec->Containers.at("app")); }

TEST(ConvertComputeWorkload, CreateFragments) {
  // The cases convert a configuration without prior state, as a create does, and each compares
  // only the part that it is about.
  const FragmentCase cases[] = {
      {"ports upper-cased, default protocol tcp",
       [](AnyMap& c) {
         // The first port gives its protocol in lower case and leaves the policy flag out; the
         // second does the reverse. "udp" has to travel as UDP, the default as TCP, and the flag
         // appears only on the port that sets it.
         SetContainer(c,
                      {{"port", AnyList{AnyMap{{"name", "dns"}, {"port", 53}, {"protocol", "udp"}},
                                        AnyMap{{"name", "http"},
                                               {"port", 80},
                                               {"enable_implicit_network_policy", true}}}}});
       },
       [](const wm::V1Workload& w) { return Json(w.Spec->Containers.at("app").Ports); },
       R"({"dns":{"port":53,"protocol":"UDP"},"http":{"enableImplicitNetworkPolicy":true,)"
       R"("port":80,"protocol":"TCP"}})"},
      {"http probe with defaults",
       [](AnyMap& c) {
         // The HTTP action has only a port. Path "/", scheme HTTP, a period of 60 seconds and a
         // timeout of 10 are defaults that have to be filled in; the initial delay is neither
         // given nor sent.
         SetContainer(c, {{"liveness_probe",
                           AnyList{AnyMap{{"success_threshold", 1},
                                          {"failure_threshold", 3},
                                          {"http_get", AnyList{AnyMap{{"port", 8080}}}}}}}});
       },
       [](const wm::V1Workload& w) { return Json(w.Spec->Containers.at("app").LivenessProbe); },
       R"({"failureThreshold":3,"httpGet":{"path":"/","port":8080,"scheme":"HTTP"},)"
       R"("periodSeconds":60,"successThreshold":1,"timeoutSeconds":10})"},
      {"both probe actions are sent",
       [](AnyMap& c) {
         // Both actions are set and neither displaces the other. "https" is sent as HTTPS, which
         // is why the read has to compare schemes without regard to letter case, or the configured
         // spelling would be lost.
         SetContainer(
             c, {{"readiness_probe",
                  AnyList{AnyMap{
                      {"success_threshold", 1},
                      {"failure_threshold", 1},
                      {"initial_delay_seconds", 5},
                      {"http_get", AnyList{AnyMap{{"port", 80},
                                                  {"scheme", "https"},
                                                  {"http_headers", AnyMap{{"X-Probe", "1"}}}}}},
                      {"tcp_socket", AnyList{AnyMap{{"port", 81}}}}}}}});
       },
       [](const wm::V1Workload& w) { return Json(w.Spec->Containers.at("app").ReadinessProbe); },
       R"({"failureThreshold":1,"httpGet":{"httpHeaders":{"X-Probe":"1"},"path":"/","port":80,)"
       R"("scheme":"HTTPS"},"initialDelaySeconds":5,"periodSeconds":60,"successThreshold":1,)"
       R"("tcpSocket":{"port":81},"timeoutSeconds":10})"},
      {"a probe without action is not sent",
       [](AnyMap& c) {
         // Thresholds alone do not make a probe: without http_get and tcp_socket the expected
         // container has no livenessProbe key at all.
         SetContainer(c, {{"liveness_probe",
                           AnyList{AnyMap{{"success_threshold", 1}, {"failure_threshold", 1}}}}});
       },
       ContainerJson,
       R"({"args":null,"command":[],"image":"nginx","resources":{"requests":{"cpu":"1",)"
       R"("memory":"2Gi"}},"volumeMounts":[]})"},
      {"environment, command, mounts and a security context with every field set",
       [](AnyMap& c) {
         // Variable A has a plain value and B a secret one. Each travels under its own key, value
         // or secretValue, and the one that is not configured is left out.
         SetContainer(c,
                      {{"command", AnyList{"run", "--fast"}},
                       {"env", AnyList{AnyMap{{"key", "A"}, {"value", "1"}},
                                       AnyMap{{"key", "B"}, {"secret_value", "s3cret"}}}},
                       {"volume_mount", AnyList{AnyMap{{"slug", "data"}, {"mount_path", "/data"}}}},
                       {"security_context", EverySecurityContextField()}});
       },
       ContainerJson,
       R"({"args":null,"command":["run","--fast"],"env":{"A":{"value":"1"},"B":{"secretValue":)"
       R"("s3cret"}},"image":"nginx","resources":{"requests":{"cpu":"1","memory":"2Gi"}},)"
       R"("securityContext":{"allowPrivilegeEscalation":true,"capabilities":{"add":["NET_ADMIN"],)"
       R"("drop":["ALL"]},"readOnlyRootFilesystem":true,"runAsGroup":"3000","runAsNonRoot":true,)"
       R"("runAsUser":"1000"},)"
       R"("volumeMounts":[{"mountPath":"/data","slug":"data"}]})"},
      {"virtual machine user data in base64",
       [](AnyMap& c) {
         // The default container is erased so that the picked text can also show that none is
         // sent: the 0 at its end is the number of containers.
         c.erase("container");
         c["virtual_machine"] = AnyList{AnyMap{{"name", "vm"},
                                               {"image", "ubuntu"},
                                               {"user_data", "#cloud-config\n"},
                                               {"resources", Resources({{"cpu", "2"}})}}};
       },
       [](const wm::V1Workload& w) {
         return Json(w.Spec->VirtualMachines) + " " + std::to_string(w.Spec->Containers.size());
       },
       R"({"vm":{"image":"ubuntu","resources":{"requests":{"cpu":"2"}},"userData":)"
       R"("I2Nsb3VkLWNvbmZpZwo=","volumeMounts":[]}} 0)"},
      {"empty user data is not sent",
       [](AnyMap& c) {
         // There is no user_data here and the request map is empty: the expected JSON has no
         // userData key, and resources is an empty object.
         c.erase("container");
         c["virtual_machine"] =
             AnyList{AnyMap{{"name", "vm"}, {"image", "ubuntu"}, {"resources", Resources({})}}};
       },
       [](const wm::V1Workload& w) { return Json(w.Spec->VirtualMachines); },
       R"({"vm":{"image":"ubuntu","resources":{},"volumeMounts":[]}})"},
      {"network interfaces: default true on each, false left out",
       [](AnyMap& c) {
         // The NAT flag is true unless it is set to false, and false is left out of the JSON, so c
         // shows only its network and an empty family list. Family names keep the letter case they
         // are given in, "ipv6" as well as "IPv4".
         c["network_interface"] =
             AnyList{AnyMap{{"network", "a"}, {"ip_families", AnyList{"IPv4", "ipv6"}}},
                     AnyMap{{"network", "b"}, {"subnet", "s"}, {"ipv6_subnet", "s6"}},
                     AnyMap{{"network", "c"}, {"enable_one_to_one_nat", false}}};
       },
       [](const wm::V1Workload& w) { return Json(w.Spec->NetworkInterfaces); },
       R"([{"enableOneToOneNat":true,"ipFamilies":["IPv4","ipv6"],"network":"a"},)"
       R"({"enableOneToOneNat":true,"ipFamilies":[],"ipv6Subnet":"s6","network":"b","subnet":"s"},)"
       R"({"ipFamilies":[],"network":"c"}])"},
      {"image pull credentials in order, volume claim default class",
       [](AnyMap& c) {
         // The second credential has no server and no email, and neither key is in its JSON. Order
         // matters: credentials travel as a list, and those without a server have only their
         // position to be matched by when they are read back.
         c["image_pull_credentials"] = AnyList{
             AnyMap{
                 {"docker_registry",
                  AnyList{AnyMap{
                      {"server", "r1"}, {"username", "u"}, {"password", "p1"}, {"email", "e@x"}}}}},
             AnyMap{{"docker_registry", AnyList{AnyMap{{"username", "v"}, {"password", "p2"}}}}}};
         // No storage class is configured, so the default class has to appear in the expected
         // claim.
         c["volume_claim"] =
             AnyList{AnyMap{{"name", "data"}, {"resources", Resources({{"storage", "10Gi"}})}}};
       },
       [](const wm::V1Workload& w) {
         return Json(w.Spec->ImagePullCredentials) + " " + Json(w.Spec->VolumeClaimTemplates);
       },
       R"([{"dockerRegistry":{"email":"e@x","password":"p1","server":"r1","username":"u"}},)"
       R"({"dockerRegistry":{"password":"p2","username":"v"}}] )"
       R"([{"name":"data","spec":{"resources":{"requests":{"storage":"10Gi"}},)"
       R"("storageClass":"veltorune-edge/network-standard"}}])"},
      {"targets: a later duplicate name wins, scale settings",
       [](AnyMap& c) {
         // Targets become a JSON object keyed by name, so two called lax cannot both travel. The
         // expected record has 2 to 4 replicas and the region scope, all from the second target
         // and nothing mixed in from the first. Each metric sends only the measure that it sets.
         c["target"] = AnyList{
             AnyMap{{"name", "lax"}, {"min_replicas", 1}, {"selector", AnyList{Selector()}}},
             AnyMap{{"name", "lax"},
                    {"min_replicas", 2},
                    {"max_replicas", 4},
                    {"deployment_scope", "region"},
                    {"selector", AnyList{Selector()}},
                    {"scale_settings",
                     AnyList{
                         AnyMap{{"metrics",
                                 AnyList{AnyMap{{"metric", "cpu"}, {"average_utilization", 60}},
                                         AnyMap{{"metric", "rps"}, {"average_value", "100"}}}}}}}}};
       },
       [](const wm::V1Workload& w) { return Json(w.Targets); },
       R"({"lax":{"spec":{"deploymentScope":"region","deployments":{"maxReplicas":4,)"
       R"("minReplicas":2,"scaleSettings":{"metrics":[{"averageUtilization":60,"metric":"cpu"},)"
       R"({"averageValue":"100","metric":"rps"}]},"selectors":[{"key":"geo.code",)"
       R"("operator":"In","values":["LAX"]}]}}}})"},
      {"container runtime environment",
       [](AnyMap& c) {
         // The number 30 travels as the text "30". Kernel parameters and resolver options turn
         // from maps into lists of name and value in key order, so kernel.shm_rmid_forced comes
         // before net.core.somaxconn although it is given second. Of the two resolver_config
         // elements, the first is the one sent.
         c["container_runtime_environment"] = AnyList{AnyMap{
             {"termination_grace_period_seconds", 30},
             {"share_process_namespace", true},
             {"security_context",
              AnyList{AnyMap{{"run_as_user", "1000"},
                             {"supplemental_groups", AnyList{"10", "20"}},
                             {"sysctl", AnyMap{{"net.core.somaxconn", "1024"},
                                               {"kernel.shm_rmid_forced", "1"}}}}}},
             {"dns", AnyList{AnyMap{{"host_aliases", AnyList{AnyMap{{"address", "10.0.0.1"},
                                                                    {"hostnames", AnyList{"db"}}}}},
                                    {"resolver_config",
                                     AnyList{AnyMap{{"nameservers", AnyList{"1.1.1.1"}},
                                                    {"search", AnyList{"svc.local"}},
                                                    {"options", AnyMap{{"ndots", "2"}}}},
                                             AnyMap{{"nameservers", AnyList{"9.9.9.9"}}}}}}}}}};
       },
       [](const wm::V1Workload& w) { return Json(w.Spec->Runtime); },
       R"({"containers":{"dnsConfig":{"nameservers":["1.1.1.1"],"options":[{"name":"ndots",)"
       R"("value":"2"}],"searches":["svc.local"]},"hostAliases":[{"hostnames":["db"],"ip":)"
       R"("10.0.0.1"}],"securityContext":{"runAsUser":"1000","supplementalGroups":["10","20"],)"
       R"("sysctls":[{"name":"kernel.shm_rmid_forced","value":"1"},{"name":)"
       R"("net.core.somaxconn","value":"1024"}]},"shareProcessNamespace":true,)"
       R"("terminationGracePeriodSeconds":"30"}})"},
      {"runtime environment without grace period, DNS without resolver",
       [](AnyMap& c) {
         // An empty dns block still sends a dnsConfig with null lists and an empty hostAliases
         // list, for containers and for virtual machines alike. The grace period is not
         // configured, and its key is absent.
         c["virtual_machine_runtime_environment"] = AnyList{AnyMap{{"dns", AnyList{AnyMap{}}}}};
         c["container_runtime_environment"] = AnyList{AnyMap{{"dns", AnyList{AnyMap{}}}}};
       },
       [](const wm::V1Workload& w) { return Json(w.Spec->Runtime); },
       R"({"containers":{"dnsConfig":{"nameservers":null,"options":null,"searches":null},)"
       R"("hostAliases":[]},"virtualMachines":{"dnsConfig":{"nameservers":null,"options":null,)"
       R"("searches":null},"hostAliases":[]}})"},
      {"labels and annotations",
       [](AnyMap& c) {
         // The annotation with the platform's prefix is sent like the other one; the conversion
         // does not filter it out.
         c["labels"] = AnyMap{{"team", "edge"}};
         c["annotations"] = AnyMap{{"note", "x"}, {"veltorune.com/anycast-subnets", "a"}};
       },
       [](const wm::V1Workload& w) { return Json(w.Metadata); },
       R"({"annotations":{"note":"x","veltorune.com/anycast-subnets":"a"},"labels":{"team":"edge"}})"},
  };
  // Resource data is built anew for each case, so an edit cannot leak into the next one. The
  // case's name is printed on failure, since all of them share one assertion.
  for (const auto& c : cases) {
    auto d = sdk::testing::TestResourceDataRaw(WorkloadSchema(), Config(c.edit));
    EXPECT_EQ(c.pick(Convert(d)), c.want) << c.name;
  }
}

// One probe has no action and the other has a TCP socket, which gives the two different log lines:
// the first probe is ignored, the second is added. Both lines name the probe by its path in the
// configuration.
TEST(ConvertComputeWorkload, ProbeLogLines) {
  LogCapture logs;
  auto d = sdk::testing::TestResourceDataRaw(
      WorkloadSchema(), Config([](AnyMap& c) {
        SetContainer(c, {{"liveness_probe",
                          AnyList{AnyMap{{"success_threshold", 1}, {"failure_threshold", 1}}}},
                         {"readiness_probe",
                          AnyList{AnyMap{{"success_threshold", 1},
                                         {"failure_threshold", 1},
                                         {"tcp_socket", AnyList{AnyMap{{"port", 80}}}}}}}});
      }));
  // The returned workload is not needed; the call is made for its log lines.
  Convert(d);
  EXPECT_EQ(logs.Count("[DEBUG] neither http_get or tcp_socket set for container.0.liveness_probe, "
                       "ignoring probe"),
            1u);
  EXPECT_EQ(logs.Count("[DEBUG] adding probe for container: container.0.readiness_probe"), 1u);
}

// The state after a create of `config`, as the framework stores it.
AnyMap StateOf(const AnyMap& config) {
  // The configuration plus what a create adds to it, the id and the version. The update test finds
  // that version again in the metadata of its patch.
  AnyMap state = config;
  state["id"] = "w1";
  state["version"] = "3";
  return state;
}

// Only the name differs between state and configuration, so whatever else is in the patch is there
// because it exists and not because it changed.
TEST(ConvertComputeWorkload, UpdateSendsOnlyWhatStateOrConfigurationHolds) {
  // Holds a liveness probe and a runtime environment, but no readiness probe and no security
  // context, so the patch can be checked for both present and absent blocks.
  const AnyMap before = Config([](AnyMap& c) {
    SetContainer(
        c, {{"liveness_probe", AnyList{AnyMap{{"success_threshold", 1},
                                              {"failure_threshold", 1},
                                              {"tcp_socket", AnyList{AnyMap{{"port", 80}}}}}}}});
    c["container_runtime_environment"] =
        AnyList{AnyMap{{"share_process_namespace", true}, {"dns", AnyList{AnyMap{}}}}};
  });
  AnyMap renamed = before;
  renamed["name"] = "web2";
  // State comes first and the new configuration second; their difference is the change that the
  // conversion works from.
  auto d = sdk::testing::TestResourceDataUpdate(WorkloadSchema(), StateOf(before), renamed);
  const wm::V1Workload patch = Convert(d);
  EXPECT_EQ(patch.Name, "web2");
  // The version is taken from state, as the configuration does not have one.
  EXPECT_EQ(patch.Metadata->Version, "3");
  // Blocks that exist travel in full; absent ones (readiness, security context) do not.
  EXPECT_EQ(ContainerJson(patch),
            R"({"args":null,"command":[],"image":"nginx","livenessProbe":{"failureThreshold":1,)"
            R"("periodSeconds":60,"successThreshold":1,"tcpSocket":{"port":80},"timeoutSeconds":)"
            R"(10},"resources":{"requests":{"cpu":"1","memory":"2Gi"}},"volumeMounts":[]})");
  // A partial update leaves the unchanged runtime environment out...
  EXPECT_EQ(Json(patch.Spec->Runtime), "{}");
  // ...a full replacement must carry it, or the PUT would wipe it.
  EXPECT_EQ(Json(Convert(d, /*full=*/true).Spec->Runtime),
            R"({"containers":{"dnsConfig":{"nameservers":null,"options":null,"searches":null},)"
            R"("hostAliases":[],"shareProcessNamespace":true}})");
}

// A probe, a security context with capabilities and a runtime environment are held in state and
// gone from the configuration. The probe is treated differently from the rest, which is what the
// expected texts show.
TEST(ConvertComputeWorkload, RemovedBlocks) {
  LogCapture logs;
  const AnyMap before = Config([](AnyMap& c) {
    SetContainer(
        c, {{"liveness_probe", AnyList{AnyMap{{"success_threshold", 1},
                                              {"failure_threshold", 1},
                                              {"tcp_socket", AnyList{AnyMap{{"port", 80}}}}}}},
            {"security_context",
             AnyList{AnyMap{{"run_as_user", "1000"},
                            {"capabilities", AnyList{AnyMap{{"drop", AnyList{"ALL"}}}}}}}}});
    c["container_runtime_environment"] = AnyList{AnyMap{
        {"security_context", AnyList{AnyMap{{"run_as_user", "1"}}}}, {"dns", AnyList{AnyMap{}}}}};
  });
  // Config() without an edit is the configuration after the removal of all the blocks set above.
  auto d = sdk::testing::TestResourceDataUpdate(WorkloadSchema(), StateOf(before), Config());
  const wm::V1Workload w = Convert(d);
  // The probe's removal only warns; a removed security context travels as an empty one.
  EXPECT_EQ(logs.Count("[WARNING] length of probe is 0: container.0.liveness_probe"), 1u);
  // The security context is there with two empty capability lists and no other field, while the
  // removed probe leaves no key behind.
  EXPECT_EQ(ContainerJson(w),
            R"({"args":null,"command":[],"image":"nginx","resources":{"requests":{"cpu":"1",)"
            R"("memory":"2Gi"}},"securityContext":{"capabilities":{"add":[],"drop":[]}},)"
            R"("volumeMounts":[]})");
  // So do a removed runtime environment's security context and host aliases.
  EXPECT_EQ(Json(w.Spec->Runtime),
            R"({"containers":{"hostAliases":[],"securityContext":{"supplementalGroups":null,)"
            R"("sysctls":[]}}})");
}

// Each case breaks one field, and the whole message is compared: it has to give the path with its
// indexes, the configured number and the accepted range.
TEST(ConvertComputeWorkload, IntegersOutsideTheirThirtyTwoBitFieldAreRefused) {
  const struct {
    std::function<void(AnyMap&)> edit;
    std::string want;
  } cases[] = {
      {[](AnyMap& c) {
         // 4294967376 is 2^32 + 80, so keeping only the low 32 bits would send port 80 with no
         // sign of an error.
         SetContainer(c, {{"port", AnyList{AnyMap{{"name", "p"}, {"port", int64_t{4294967376}}}}}});
       },
       "container.0.port.0.port: 4294967376 does not fit the API's 32-bit integer field "
       "(-2147483648 to 2147483647)"},
      {[](AnyMap& c) {
         // One below the smallest 32-bit value, which checks the lower bound at its edge.
         c["target"] = AnyList{AnyMap{{"name", "lax"},
                                      {"min_replicas", int64_t{-2147483649}},
                                      {"selector", AnyList{Selector()}}}};
       },
       "target.0.min_replicas: -2147483649 does not fit the API's 32-bit integer field "
       "(-2147483648 to 2147483647)"},
      {[](AnyMap& c) {
         // 1 << 40 is 1099511627776. Its low 32 bits are all zero, so a cut value would arrive as
         // a threshold of 0. The field lies inside a nested block, and the path in the message has
         // to lead all the way down to it.
         SetContainer(
             c, {{"liveness_probe", AnyList{AnyMap{{"success_threshold", 1},
                                                   {"failure_threshold", int64_t{1} << 40},
                                                   {"http_get", AnyList{AnyMap{{"port", 80}}}}}}}});
       },
       "container.0.liveness_probe.0.failure_threshold: 1099511627776 does not fit the API's "
       "32-bit integer field (-2147483648 to 2147483647)"},
      // Beyond the 64-bit range too, the error names the configured number, not the bound
      // that reading it as a 64-bit integer gives.
      {[](AnyMap& c) {
         // Given as text, since no 64-bit integer can hold 1e30. The message is expected to write
         // the number out in full: a 1 followed by thirty zeros.
         SetContainer(c, {{"port", AnyList{AnyMap{{"name", "p"}, {"port", "1e30"}}}}});
       },
       "container.0.port.0.port: 1000000000000000000000000000000 does not fit the API's 32-bit "
       "integer field (-2147483648 to 2147483647)"},
      {[](AnyMap& c) {
         // The smallest 64-bit integer is about -9.2e18, so -1e19 lies below it, and a read that
         // stops at the bound would put the wrong number in the message.
         c["target"] = AnyList{AnyMap{{"name", "lax"},
                                      {"min_replicas", 1},
                                      {"max_replicas", "-1e19"},
                                      {"selector", AnyList{Selector()}}}};
       },
       "target.0.max_replicas: -10000000000000000000 does not fit the API's 32-bit integer field "
       "(-2147483648 to 2147483647)"},
  };
  for (const auto& c : cases) {
    auto d = sdk::testing::TestResourceDataRaw(WorkloadSchema(), Config(c.edit));
    // Called directly and not through Convert(), which would record the expected failure as a
    // failure of the test.
    auto w = convertComputeWorkload(d);
    // Fatal, because the next line reads the error, and a successful result has none to read.
    ASSERT_FALSE(w.ok());
    EXPECT_EQ(w.error()->Message(), c.want);
  }
  // The largest value that fits travels as it is.
  auto d = sdk::testing::TestResourceDataRaw(
      WorkloadSchema(), Config([](AnyMap& c) {
        // 2147483647 is 2^31 - 1, the upper bound itself, so a range check that is off by one
        // would refuse it.
        SetContainer(c, {{"port", AnyList{AnyMap{{"name", "p"}, {"port", 2147483647}}}}});
      }));
  EXPECT_EQ(Convert(d).Spec->Containers.at("app").Ports.at("p").Port, 2147483647);
}

// ---- Flattening ----

wm::V1Workload Parse(const std::string& json) {
  // The parse error is only recorded, so after a failure the returned workload may be partly
  // filled.
  wm::V1Workload w;
  auto st = openapi::Unmarshal(json, w);
  EXPECT_EQ(st, nullptr) << base::ErrorText(st);
  return w;
}

// A missing key gives the same empty text as an empty value; a test that needs the difference has
// to look into the map itself.
std::string Text(const AnyMap& m, const char* key) {
  const auto it = m.find(key);
  return it == m.end() ? "" : base::Sprintf("%v", it->second);
}
// The value of `key` in each element of the list `v` ("" for an empty position).
std::vector<std::string> Keys(const Any& v, const char* key = "name") {
  // Empty positions stay in the result as "", so the expectations show where an element is gone
  // and not only which ones are left.
  std::vector<std::string> out;
  for (const Any& e : v.List()) out.push_back(Text(e.Map(), key));
  return out;
}
using Strings = std::vector<std::string>;

// A container for prior state. A key in `more` replaces the default of that name as a whole or
// adds a new attribute.
AnyMap Container(std::string name, AnyMap more = {}) {
  AnyMap c = {{"name", std::move(name)},
              {"image", "img"},
              {"resources", Resources({{"cpu", "1"}, {"memory", "1Gi"}})}};
  for (auto& [k, v] : more) c[k] = v;
  return c;
}

// Resource data holding `state` as its prior state and planned values (a refresh).
sdk::ResourceData Held(const AnyMap& state) {
  // State and configuration are the same, so no change is pending and the flatteners see just what
  // `state` holds.
  return sdk::testing::TestResourceDataUpdate(WorkloadSchema(), state, state);
}

// A round trip: the configuration becomes a request, the request is changed into what the API
// would answer, and the answer is read back. The compared attributes have to come back as planned,
// or the first plan after a create would show changes.
TEST(FlattenComputeWorkload, ReadAfterCreateGivesBackWhatWasPlanned) {
  const AnyMap config = Config([](AnyMap& c) {
    c["labels"] = AnyMap{{"team", "edge"}};
    c["annotations"] = AnyMap{{"note", "x"}};
    c["network_interface"] =
        AnyList{AnyMap{{"network", "default"}, {"ip_families", AnyList{"IPv4"}}}};
    // The names run against alphabetical order, web before api, http before dns and Z before A, so
    // a read in map order would show up as a difference. The mixed case of "Udp" and "Https" does
    // the same for spelling, and A holds a secret that the answer will lack.
    c["container"] = AnyList{
        Container(
            "web",
            {{"command", AnyList{"serve"}},
             {"port", AnyList{AnyMap{{"name", "http"}, {"port", 80}},
                              AnyMap{{"name", "dns"}, {"port", 53}, {"protocol", "Udp"}}}},
             {"env", AnyList{AnyMap{{"key", "Z"}, {"value", "1"}},
                             AnyMap{{"key", "A"}, {"secret_value", "s3cret"}}}},
             {"liveness_probe",
              AnyList{AnyMap{{"success_threshold", 1},
                             {"failure_threshold", 3},
                             {"http_get", AnyList{AnyMap{{"port", 80}, {"scheme", "Https"}}}}}}},
             {"security_context", EverySecurityContextField()},
             {"volume_mount", AnyList{AnyMap{{"slug", "data"}, {"mount_path", "/d"}}}}}),
        Container("api")};
    // r2 stands before r1, and each has a password that is cleared from the answer below.
    c["image_pull_credentials"] = AnyList{
        AnyMap{{"docker_registry",
                AnyList{AnyMap{{"server", "r2"}, {"username", "u2"}, {"password", "p2"}}}}},
        AnyMap{{"docker_registry",
                AnyList{AnyMap{{"server", "r1"}, {"username", "u1"}, {"password", "p1"}}}}}};
    c["volume_claim"] =
        AnyList{AnyMap{{"name", "data"}, {"resources", Resources({{"storage", "1Gi"}})}}};
    // nyc stands before lax although the API's map is walked the other way round, and the metrics
    // of nyc are held as rps, cpu.
    c["target"] = AnyList{
        AnyMap{
            {"name", "nyc"},
            {"min_replicas", 1},
            {"selector", AnyList{Selector()}},
            {"scale_settings",
             AnyList{AnyMap{
                 {"metrics", AnyList{AnyMap{{"metric", "rps"}, {"average_value", "9"}},
                                     AnyMap{{"metric", "cpu"}, {"average_utilization", 50}}}}}}}},
        AnyMap{{"name", "lax"}, {"min_replicas", 2}, {"selector", AnyList{Selector()}}}};
    // The DNS block is configured here and missing from the answer, so it can come back only by
    // being carried over from the resource data.
    c["container_runtime_environment"] = AnyList{
        AnyMap{{"termination_grace_period_seconds", 30},
               {"dns", AnyList{AnyMap{{"resolver_config",
                                       AnyList{AnyMap{{"nameservers", AnyList{"1.1.1.1"}}}}}}}}}};
  });
  auto d = sdk::testing::TestResourceDataRaw(WorkloadSchema(), config);
  // Copied before flattening, because that overwrites `d` and the plan is needed for the
  // comparison.
  const sdk::ResourceData planned = d;
  // What the API answers: what was sent, with its own fields, in its own (map) order, without
  // the secrets and DNS settings, metrics reordered.
  wm::V1Workload w = Convert(d);
  w.ID = "w1";
  w.Metadata->Version = "1";
  // Stands for an annotation that the platform adds by itself, on top of the configured one.
  w.Metadata->Annotations["veltorune.com/anycast-subnets"] = "10.0.0.0/24";
  // The secrets and DNS settings are cleared from the answer, so an equal result shows that they
  // came from the resource data.
  for (auto& cred : w.Spec->ImagePullCredentials) cred->DockerRegistry->Password.clear();
  for (auto& [name, c] : w.Spec->Containers) {
    for (auto& [key, var] : c.Env) var.SecretValue.clear();
  }
  w.Spec->Runtime->Containers->DNSConfig.reset();
  w.Spec->Runtime->Containers->HostAliases.reset();
  auto& metrics = *w.Targets.at("nyc").Spec->Deployments->ScaleSettings->Metrics;
  // Turns rps, cpu into cpu, rps; the held order has to win over this one.
  std::swap(metrics[0], metrics[1]);
  // The record goes through JSON text and back, so the read starts from what an answer can contain
  // and not from the record that the conversion built.
  ASSERT_EQ(flattenComputeWorkload(d, Parse(Json(w))), nullptr);

  // virtual_machine is not configured and has to stay empty. Version and annotations are not in
  // the list, because the answer changes both; they are checked on their own below.
  for (const char* attr :
       {"name", "slug", "labels", "network_interface", "container", "image_pull_credentials",
        "volume_claim", "target", "container_runtime_environment", "virtual_machine"}) {
    EXPECT_EQ(base::Sprintf("%v", d.Get(attr)), base::Sprintf("%v", planned.Get(attr))) << attr;
  }
  EXPECT_EQ(d.Get("version").String(), "1");
  // Annotations come back with every key; the plan's comparison ignores the platform's own.
  EXPECT_EQ(base::Sprintf("%v", d.Get("annotations")),
            "map[note:x veltorune.com/anycast-subnets:10.0.0.0/24]");
}

// "username/password" of each image pull credential in the list `v`.
Strings CredentialUsers(const Any& v) {
  // Putting the password beside the username shows which secret each credential ended up with:
  // "b2/pa" is user b2 from the API in the position that held the password pa.
  Strings out;
  for (const Any& e : v.List()) {
    const AnyMap& r = e.Map().at("docker_registry").List()[0].Map();
    out.push_back(r.at("username").String() + "/" + r.at("password").String());
  }
  return out;
}

// Each case sets a held state against an answer. Held elements keep their positions, vanished ones
// leave an empty element behind, and new ones are appended. The cases then add the finer rules for
// duplicates, credentials without a server and letter case.
TEST(FlattenComputeWorkload, KeyedListsKeepTheHeldOrder) {
  const struct {
    const char* name;
    AnyMap state;  // merged over Config()
    std::string api;
    // Read after the flattening; `project` turns its value into the texts that are compared with
    // `want`.
    std::string attr;
    std::function<Strings(const Any&)> project;
    Strings want;
  } cases[] = {
      {"containers: a vanished one leaves its position empty, new ones follow",
       {{"container", AnyList{Container("web"), Container("db"), Container("cache")}}},
       R"({"spec":{"containers":{"db":{"image":"i"},"cache":{"image":"i"},"api":{"image":"i"}}}})",
       "container",
       [](const Any& v) { return Keys(v); },
       Strings{"", "db", "cache", "api"}},
      {"after an import nothing is held: the API's walk order",
       {{"container", AnyList{}}},
       R"({"spec":{"containers":{"db":{},"cache":{},"api":{}}}})",
       "container",
       [](const Any& v) { return Keys(v); },
       Strings{"api", "cache", "db"}},
      {"a merged list never becomes shorter than the held one",
       {{"container",
         AnyList{Container("web", {{"port", AnyList{AnyMap{{"name", "a"}, {"port", 1}},
                                                    AnyMap{{"name", "b"}, {"port", 2}}}}})}}},
       R"({"spec":{"containers":{"web":{"image":"i"}}}})",
       "container",
       [](const Any& v) { return Keys(v.List()[0].Map().at("port")); },
       Strings{"", ""}},
      {"targets: a, x returned for a, b, c held",
       {{"target", AnyList{AnyMap{{"name", "a"}, {"selector", AnyList{Selector()}}},
                           AnyMap{{"name", "b"}, {"selector", AnyList{Selector()}}},
                           AnyMap{{"name", "c"}, {"selector", AnyList{Selector()}}}}}},
       R"({"spec":{},"targets":{"x":{"spec":{"deployments":{"scaleSettings":{"metrics":[)"
       R"({"metric":"z"},{"metric":"y"}]}}}},"a":{"spec":{}}}})",
       "target",
       [](const Any& v) {
         // The held targets a, b and c take the positions 0 to 2, which puts the new target x at
         // index 3. Its metrics are added as one more text: x is not held, so they stay in the
         // API's order, z before y.
         Strings out = Keys(v);
         out.push_back(base::Sprintf(
             "%v",
             Keys(v.List()[3].Map().at("scale_settings").List()[0].Map().at("metrics"), "metric")));
         return out;
       },
       Strings{"a", "", "", "x", "[z y]"}},
      {"environment variables: of two held with one key the later position takes it",
       {{"container",
         AnyList{Container("web", {{"env", AnyList{AnyMap{{"key", "A"}, {"value", "1"}},
                                                   AnyMap{{"key", "A"}, {"value", "2"}},
                                                   AnyMap{{"key", "B"}}}}})}}},
       R"({"spec":{"containers":{"web":{"env":{"A":{"value":"x"},"B":{},"C":{}}}}}})",
       "container",
       [](const Any& v) {
         // Two held variables share the key A, and the answer has only one. It goes to the second,
         // which leaves position 0 empty; the value "x" read at index 1 shows that this position
         // was filled from the API.
         Strings out = Keys(v.List()[0].Map().at("env"), "key");
         out.push_back(Keys(v.List()[0].Map().at("env"), "value")[1]);
         return out;
       },
       Strings{"", "A", "B", "C", "x"}},
      {"credentials without a server keep their own positions, surplus ones are appended; "
       "of two for a held server the later one in API order takes its position",
       {{"image_pull_credentials",
         AnyList{
             AnyMap{{"docker_registry", AnyList{AnyMap{{"username", "a"}, {"password", "pa"}}}}},
             AnyMap{{"docker_registry",
                     AnyList{AnyMap{{"server", "r"}, {"username", "r"}, {"password", "pr"}}}}},
             AnyMap{{"docker_registry", AnyList{AnyMap{{"username", "b"}, {"password", "pb"}}}}}}}},
       R"({"spec":{"imagePullCredentials":[{"dockerRegistry":{"username":"b2"}},)"
       R"({"dockerRegistry":{"server":"r","username":"r2"}},{"dockerRegistry":{"username":"a2"}},)"
       R"({"dockerRegistry":{"server":"r","username":"r3"}},{"dockerRegistry":{"username":"c"}}]}})",
       "image_pull_credentials",
       CredentialUsers,
       Strings{"b2/pa", "r3/pr", "a2/pb", "c/"}},
      {"two credentials for a server that is not held are both appended",
       {{"image_pull_credentials",
         AnyList{
             AnyMap{{"docker_registry",
                     AnyList{AnyMap{{"server", "r"}, {"username", "r"}, {"password", "pr"}}}}}}}},
       R"({"spec":{"imagePullCredentials":[{"dockerRegistry":{"server":"s","username":"s1"}},)"
       R"({"dockerRegistry":{"server":"r","username":"r1"}},)"
       R"({"dockerRegistry":{"server":"s","username":"s2"}}]}})",
       "image_pull_credentials",
       CredentialUsers,
       Strings{"r1/pr", "s1/", "s2/"}},
      {"ports: the held letter case of a protocol stays",
       {{"container",
         AnyList{Container(
             "web",
             {{"port", AnyList{AnyMap{{"name", "a"}, {"port", 1}, {"protocol", "tcp"}},
                               AnyMap{{"name", "b"}, {"port", 2}, {"protocol", "tcp"}}}}})}}},
       R"({"spec":{"containers":{"web":{"ports":{"a":{"port":1,"protocol":"TCP"},)"
       R"("b":{"port":2,"protocol":"UDP"},"c":{"port":3,"protocol":"Sctp"}}}}}})",
       "container",
       [](const Any& v) { return Keys(v.List()[0].Map().at("port"), "protocol"); },
       Strings{"tcp", "UDP", "Sctp"}},
  };
  // The longest credentials case holds no server at positions 0 and 2, and server r at 1. b2 and
  // a2 fill 0 and 2 in API order, and c finds no position left and is appended. r3 comes after r2
  // and so takes position 1. The passwords belong to the positions, which gives b2/pa, r3/pr and
  // a2/pb.
  for (const auto& c : cases) {
    AnyMap state = StateOf(Config());
    // Replaces whole attributes; those that a case does not name stay as in Config() and are not
    // looked at.
    for (const auto& [k, v] : c.state) state[k] = v;
    auto d = Held(state);
    // Fatal: after a failed write the attribute could still hold the old list, and the comparison
    // would mislead.
    ASSERT_EQ(flattenComputeWorkload(d, Parse(c.api)), nullptr) << c.name;
    EXPECT_EQ(c.project(d.Get(c.attr)), c.want) << c.name;
  }
}

// The answer lacks the secret, the password and the DNS settings. The new variable N also shows
// the limit of the rule: it must not receive the secret of K.
TEST(FlattenComputeWorkload, SecretsAndDNSAreCarriedOverFromTheHeldElement) {
  AnyMap state = StateOf(Config());
  state["container"] = AnyList{
      Container("web", {{"env", AnyList{AnyMap{{"key", "K"}, {"secret_value", "s3cret"}}}}})};
  state["image_pull_credentials"] =
      AnyList{AnyMap{{"docker_registry",
                      AnyList{AnyMap{{"server", "r"}, {"username", "u"}, {"password", "pw"}}}}}};
  // Has a host alias, so that the held block prints as something other than an empty one.
  const AnyList dns = {AnyMap{
      {"host_aliases", AnyList{AnyMap{{"address", "10.0.0.1"}, {"hostnames", AnyList{"db"}}}}}}};
  state["container_runtime_environment"] = AnyList{AnyMap{{"dns", dns}}};
  auto d = Held(state);
  // Taken before the flattening, which writes the attribute anew.
  const std::string held_dns = base::Sprintf("%v", d.Get("container_runtime_environment.0.dns"));
  // The runtime record has only a grace period. It is not empty, so the element is built again and
  // not left alone, and the DNS settings have to be copied into it.
  ASSERT_EQ(
      flattenComputeWorkload(
          d, Parse(R"({"spec":{"containers":{"web":{"env":{"K":{},"N":{"value":"v"}}}},)"
                   R"("imagePullCredentials":[{"dockerRegistry":{"server":"r","username":"u"}}],)"
                   R"("runtime":{"containers":{"terminationGracePeriodSeconds":"5"}}}})")),
      nullptr);
  // K keeps its secret although the answer gives it an empty record, and N gets its value with an
  // empty secret beside it.
  EXPECT_EQ(base::Sprintf("%v", d.Get("container.0.env")),
            "[map[key:K secret_value:s3cret value:] map[key:N secret_value: value:v]]");
  EXPECT_EQ(d.Get("image_pull_credentials.0.docker_registry.0.password").String(), "pw");
  EXPECT_EQ(base::Sprintf("%v", d.Get("container_runtime_environment.0.dns")), held_dns);
  // Guards the comparison above, which two texts without the alias would pass as well.
  EXPECT_NE(held_dns.find("10.0.0.1"), std::string::npos);
  // The API's text "5" has to be a number in state.
  EXPECT_EQ(d.Get("container_runtime_environment.0.termination_grace_period_seconds").Int(), 5);
}

// Two kinds of missing record mean different things. A spec without a runtime says nothing about
// the environment, so the held one stays; a runtime without containers says that there is none, so
// the element goes.
TEST(FlattenComputeWorkload, RuntimeRecord) {
  AnyMap state = StateOf(Config());
  state["container_runtime_environment"] =
      AnyList{AnyMap{{"share_process_namespace", true}, {"dns", AnyList{AnyMap{}}}}};
  // No runtime: the attribute keeps what is held.
  auto d = Held(state);
  // Both steps use the same resource data, so the second starts with an element that is still
  // there to be removed.
  ASSERT_EQ(flattenComputeWorkload(d, Parse(R"({"spec":{}})")), nullptr);
  EXPECT_TRUE(d.Get("container_runtime_environment.0.share_process_namespace").Bool());
  // A runtime without containers: no element.
  ASSERT_EQ(flattenComputeWorkload(d, Parse(R"({"spec":{"runtime":{}}})")), nullptr);
  // A path that ends in ".#" reads the length of the list.
  EXPECT_EQ(d.Get("container_runtime_environment.#").Int(), 0);
}

// What the platform echoes for removed blocks (an empty security context, empty capabilities,
// an empty container runtime record) must read back as the removal, or no plan ever settles.
TEST(FlattenComputeWorkload, EchoedEmptyRecordsOfRemovedBlocksReadBackAsRemoved) {
  // Has a plain field and a nested block, so that a case can remove the whole security context or
  // only its capabilities.
  const AnyMap sc = {{"run_as_user", "1000"},
                     {"capabilities", AnyList{AnyMap{{"drop", AnyList{"ALL"}}}}}};
  const AnyMap runtime_sc = {{"run_as_user", "1"}, {"sysctl", AnyMap{{"net.core.somaxconn", "9"}}}};
  const AnyList dns = {
      AnyMap{{"resolver_config", AnyList{AnyMap{{"nameservers", AnyList{"1.1.1.1"}}}}}}};
  // Builds a configuration from container fields and a runtime block. An empty `runtime` leaves
  // that attribute out of the configuration altogether.
  const auto with = [&](AnyMap container, AnyList runtime) {
    return Config([&](AnyMap& c) {
      SetContainer(c, container);
      if (!runtime.empty()) c["container_runtime_environment"] = runtime;
    });
  };
  // Holds each block that the first two cases go on to remove, in whole or in part.
  const AnyMap all = with({{"security_context", AnyList{sc}}},
                          AnyList{AnyMap{{"share_process_namespace", true},
                                         {"security_context", AnyList{runtime_sc}},
                                         {"dns", dns}}});
  const struct {
    const char* name;
    // `before` becomes the state of the update and `after` its configuration.
    AnyMap before, after;
  } cases[] = {
      {"security context and runtime environment removed", all, Config()},
      {"capabilities and the runtime environment's security context removed", all,
       with({{"security_context", AnyList{AnyMap{{"run_as_user", "1000"}}}}},
            AnyList{AnyMap{{"share_process_namespace", true}, {"dns", dns}}})},
      {"configured empty blocks are kept", Config(),
       with({{"security_context", AnyList{AnyMap{{"capabilities", AnyList{AnyMap{}}}}}}},
            AnyList{AnyMap{{"security_context", AnyList{AnyMap{}}}, {"dns", AnyList{AnyMap{}}}}})},
  };
  for (const auto& c : cases) {
    // The update, the platform storing and echoing what it was sent, the read that ends it.
    auto d = sdk::testing::TestResourceDataUpdate(WorkloadSchema(), StateOf(c.before), c.after);
    // The plan that the read has to reproduce, copied because flattening overwrites `d`.
    const sdk::ResourceData planned = d;
    // A full conversion carries the runtime environment whether or not it has changed, as a
    // complete record from the API would.
    wm::V1Workload echo = Convert(d, /*full=*/true);
    echo.Metadata->Version = "4";
    // In the first case the echo has an empty security context that the plan does not hold, so it
    // has to be dropped. In the last case a record just as empty comes back for a block that is
    // configured, so it has to stay. Only the resource data tells the two apart.
    ASSERT_EQ(flattenComputeWorkload(d, Parse(Json(echo))), nullptr) << c.name;
    // The blocks that the cases add or remove all lie in these two attributes.
    for (const char* attr : {"container", "container_runtime_environment"}) {
      EXPECT_EQ(base::Sprintf("%v", d.Get(attr)), base::Sprintf("%v", planned.Get(attr)))
          << c.name << ": " << attr;
    }
  }
}

// Sets records with and without content against state with and without the block. An empty record
// gives an element only where one is held, while a record with a field set gives one either way.
// Emptiness reaches through nested records: a security context with nothing but empty capability
// lists is still empty.
TEST(FlattenComputeWorkload, EmptyRecordsWhereNothingIsHeld) {
  const struct {
    const char* name;
    AnyMap state;  // merged over Config()
    std::string api;
    // Ends in ".#", so that the lookup gives a length.
    const char* path;
    int64_t want;  // elements at `path`
  } cases[] = {
      {"an empty security context, none held",
       {},
       R"({"spec":{"containers":{"app":{"securityContext":{}}}}})",
       "container.0.security_context.#",
       0},
      {"a security context with empty capabilities, none held",
       {},
       R"({"spec":{"containers":{"app":{"securityContext":{"capabilities":{"add":[],"drop":[]}}}}}})",
       "container.0.security_context.#",
       0},
      {"a security context with a field set, none held",
       {},
       R"({"spec":{"containers":{"app":{"securityContext":{"runAsNonRoot":true}}}}})",
       "container.0.security_context.#",
       1},
      {"an empty security context, one held",
       {{"container", AnyList{Container("app", {{"security_context", AnyList{AnyMap{}}}})}}},
       R"({"spec":{"containers":{"app":{"securityContext":{}}}}})",
       "container.0.security_context.#",
       1},
      {"empty capabilities, none held below a held security context",
       {{"container", AnyList{Container("app", {{"security_context", AnyList{AnyMap{}}}})}}},
       R"({"spec":{"containers":{"app":{"securityContext":{"capabilities":{"drop":[]}}}}}})",
       "container.0.security_context.0.capabilities.#",
       0},
      {"empty capabilities, held",
       {{"container",
         AnyList{Container("app", {{"security_context",
                                    AnyList{AnyMap{{"capabilities", AnyList{AnyMap{}}}}}}})}}},
       R"({"spec":{"containers":{"app":{"securityContext":{"capabilities":{}}}}}})",
       "container.0.security_context.0.capabilities.#",
       1},
      {"capabilities with an entry, none held",
       {{"container", AnyList{Container("app", {{"security_context", AnyList{AnyMap{}}}})}}},
       R"({"spec":{"containers":{"app":{"securityContext":{"capabilities":{"add":["X"]}}}}}})",
       "container.0.security_context.0.capabilities.#",
       1},
      {"after an import nothing is held",
       {{"container", AnyList{}}},
       R"({"spec":{"containers":{"app":{"securityContext":{"capabilities":{}}}}}})",
       "container.0.security_context.#",
       0},
      {"an empty runtime record, none held",
       {},
       R"({"spec":{"runtime":{"containers":{"hostAliases":[],"dnsConfig":{},)"
       R"("securityContext":{"sysctls":[],"supplementalGroups":[]}}}}})",
       "container_runtime_environment.#",
       0},
      {"a runtime record with a field set, none held",
       {},
       R"({"spec":{"runtime":{"containers":{"terminationGracePeriodSeconds":"0"}}}})",
       "container_runtime_environment.#",
       1},
      {"a runtime record with host aliases, none held",
       {},
       R"({"spec":{"runtime":{"containers":{"hostAliases":[{"ip":"10.0.0.1"}]}}}})",
       "container_runtime_environment.#",
       1},
      {"an empty runtime record, one held",
       {{"container_runtime_environment", AnyList{AnyMap{{"dns", AnyList{AnyMap{}}}}}}},
       R"({"spec":{"runtime":{"containers":{}}}})",
       "container_runtime_environment.#",
       1},
      {"the runtime's empty security context, none held",
       {{"container_runtime_environment", AnyList{AnyMap{{"dns", AnyList{AnyMap{}}}}}}},
       R"({"spec":{"runtime":{"containers":{"securityContext":{"sysctls":[]}}}}})",
       "container_runtime_environment.0.security_context.#",
       0},
      {"the runtime's empty security context, held",
       {{"container_runtime_environment",
         AnyList{AnyMap{{"security_context", AnyList{AnyMap{}}}, {"dns", AnyList{AnyMap{}}}}}}},
       R"({"spec":{"runtime":{"containers":{"securityContext":{"sysctls":[]}}}}})",
       "container_runtime_environment.0.security_context.#",
       1},
      {"the runtime's security context with a kernel parameter, none held",
       {{"container_runtime_environment", AnyList{AnyMap{{"dns", AnyList{AnyMap{}}}}}}},
       R"({"spec":{"runtime":{"containers":{"securityContext":{"sysctls":[{"name":"a"}]}}}}})",
       "container_runtime_environment.0.security_context.#",
       1},
  };
  for (const auto& c : cases) {
    // The default state holds the container app without a security context and has no runtime
    // environment; the cases with an empty `state` rely on that.
    AnyMap state = StateOf(Config());
    for (const auto& [k, v] : c.state) state[k] = v;
    auto d = Held(state);
    ASSERT_EQ(flattenComputeWorkload(d, Parse(c.api)), nullptr) << c.name;
    EXPECT_EQ(d.Get(c.path).Int(), c.want) << c.name;
  }
  // An instance's container holds no configuration: its record is shown as it comes.
  wm::V1ContainerSpec c;
  // Makes a security context that is present but has no field set, the same input as in the first
  // case of the table.
  c.SecurityContext.emplace();
  auto d = Held(StateOf(Config()));
  // The resource data only supplies the slot. The container's own flattener does not receive it,
  // and so has nothing to judge a removal by.
  const auto element = flattenComputeWorkloadContainer(d.SlotOf("container"), "c", c);
  ASSERT_TRUE(element.ok());
  // One element, where the table expects none for the same record in a workload.
  EXPECT_EQ(element->FindAttr("security_context")->size(), 1u);
}

// Calls the flatteners of single elements directly, so that odd values and missing parts can be
// checked without a whole workload around them.
TEST(FlattenComputeWorkload, Elements) {
  // The path "x" names no attribute of the schema, so nothing is held below it: no DNS settings
  // are carried over, and an empty security context would be dropped.
  const auto runtime = [](const char* json) {
    wm::V1WorkloadInstanceContainerRuntimeSettings r;
    EXPECT_EQ(openapi::Unmarshal(json, r), nullptr);
    auto d = Held(StateOf(Config()));
    const sdk::Slot slot = d.SlotOf("container_runtime_environment");
    return base::Sprintf(
        "%v", sdk::testing::Untyped(slot, flattenComputeWorkloadRuntimeContainer(slot, "x", d, r)));
  };
  EXPECT_EQ(runtime(R"({"terminationGracePeriodSeconds":"30"})"),
            "[map[dns:[] security_context:[] share_process_namespace:false "
            "termination_grace_period_seconds:30]]");
  // A minus sign is accepted, and the read does not check the period's range.
  EXPECT_EQ(runtime(R"({"terminationGracePeriodSeconds":"-7"})"),
            "[map[dns:[] security_context:[] share_process_namespace:false "
            "termination_grace_period_seconds:-7]]");
  // Four ways to be no number: no digits, text after the digits, two signs, and a value beyond 64
  // bits. The attribute is then not written and prints as 0, and the read does not fail.
  for (const char* bad : {"", "3a", "+-3", "99999999999999999999"}) {
    EXPECT_EQ(runtime(base::Sprintf(R"({"terminationGracePeriodSeconds":%q})", bad).c_str()),
              "[map[dns:[] security_context:[] share_process_namespace:false "
              "termination_grace_period_seconds:0]]")
        << bad;
  }
  // Two kernel parameters share the name a. They end up in a map, so there is one entry, and it
  // has the later value 2.
  EXPECT_EQ(runtime(R"({"securityContext":{"runAsUser":"1","sysctls":[{"name":"a","value":"1"},)"
                    R"({"name":"a","value":"2"}]}})"),
            "[map[dns:[] security_context:[map[run_as_group: run_as_non_root:false run_as_user:1 "
            "supplemental_groups:[] sysctl:map[a:2]]] share_process_namespace:false "
            "termination_grace_period_seconds:0]]");

  // Flattens a container the way an instance's is, with nothing held to merge with.
  const auto container = [](const char* json) {
    wm::V1ContainerSpec c;
    EXPECT_EQ(openapi::Unmarshal(json, c), nullptr);
    const auto d = Held(StateOf(Config()));
    const sdk::Slot slot = d.SlotOf("container");
    return base::Sprintf(
        "%v", sdk::testing::Untyped(slot, flattenComputeWorkloadContainer(slot, "c", c), true));
  };
  // Requests hold exactly cpu and memory; a probe without action is one element.
  EXPECT_EQ(container(R"({"image":"i","resources":{"requests":{"cpu":"1","gpu":"2"}},)"
                      R"("readinessProbe":{"successThreshold":1},"ports":{"p":{"port":1,)"
                      R"("protocol":"TCP","enableImplicitNetworkPolicy":true}}})"),
            "map[command:[] env:[] image:i liveness_probe:[] name:c "
            "port:[map[enable_implicit_network_policy:false name:p port:1 protocol:TCP]] "
            "readiness_probe:[map[failure_threshold:0 http_get:[] "
            "initial_delay_seconds:0 period_seconds:0 success_threshold:1 tcp_socket:[] "
            "timeout_seconds:0]] resources:[map[requests:map[cpu:1 memory:]]] "
            "security_context:[] volume_mount:[]]");
  // Without resources (never sent by the API, but never a crash).
  EXPECT_EQ(container("{}"),
            "map[command:[] env:[] image: liveness_probe:[] name:c port:[] readiness_probe:[] "
            "resources:[map[requests:map[cpu: memory:]]] security_context:[] volume_mount:[]]");

  // Gives the decoded user data, or the error's message when building fails, so that a failure
  // shows up as an unexpected text.
  const auto vm_user_data = [](const char* encoded) {
    wm::V1VirtualMachineSpec vm;
    vm.UserData = encoded;
    const auto d = Held(StateOf(Config()));
    const auto element = flattenComputeWorkloadVirtualMachine(d.SlotOf("virtual_machine"), "v", vm);
    return element.ok() ? element->FindAttr("user_data")->str() : element.error()->Message();
  };
  // The newline at the end belongs to the data and has to survive the decoding.
  EXPECT_EQ(vm_user_data("I2Nsb3VkLWNvbmZpZwo="), "#cloud-config\n");
  EXPECT_EQ(vm_user_data(""), "");
  // Text that is not base64 reads as empty and gives no error; the result is the same as for user
  // data that is absent.
  EXPECT_EQ(vm_user_data("not base64!"), "");

  auto d = Held(StateOf(Config()));
  wm::V1ScaleSettings none;
  // The slot of a nested block is reached through the slot of the target that contains it.
  const sdk::Slot scale = d.SlotOf("target")["scale_settings"];
  // The empty path says that the target is not held, so the metrics would be listed in API order.
  const auto scale_settings = [&](const std::optional<wm::V1ScaleSettings>& s) {
    return base::Sprintf(
        "%v",
        sdk::testing::Untyped(scale, flattenComputeWorkloadTargetScaleSettings(scale, "", d, s)));
  };
  // A record without metrics is one element with an empty list, while an absent record is no
  // element at all; the two must not be mixed up.
  EXPECT_EQ(scale_settings(none), "[map[metrics:[]]]");
  EXPECT_EQ(scale_settings(std::nullopt), "[]");

  // Has a name and no spec, and is followed by a null entry in the list. The claim still gets a
  // resources block with an empty storage request, and the null entry gives no element.
  wm::V1VolumeClaim claim;
  claim.Name = "data";
  const sdk::Slot claims = d.SlotOf("volume_claim");
  EXPECT_EQ(base::Sprintf(
                "%v", sdk::testing::Untyped(
                          claims,
                          flattenComputeWorkloadVolumeClaims(
                              claims,
                              std::vector<std::optional<wm::V1VolumeClaim>>{claim, std::nullopt}))),
            "[map[name:data resources:[map[requests:map[storage:]]] slug: storage_class:]]");
}

// Parts are missing at different levels: an empty target, a credential without a registry, a null
// interface and an empty claim. The read has to succeed and treat each as an empty record or skip
// it.
TEST(FlattenComputeWorkload, ARecordWithPartsMissingReadsAsEmpty) {
  auto d = Held(StateOf(Config()));
  ASSERT_EQ(
      flattenComputeWorkload(
          d, Parse(R"({"name":"n","targets":{"t":{}},"spec":{"imagePullCredentials":[{}],)"
                   R"("networkInterfaces":[null,{"network":"n"}],"volumeClaimTemplates":[{}]}})")),
      nullptr);
  // The answer has no metadata, so the version that state held, "3", is cleared.
  EXPECT_EQ(d.Get("version").String(), "");
  // The held target lax is not in the answer and leaves its position empty. t is new and follows
  // it, although it has no spec.
  EXPECT_EQ(Keys(d.Get("target")), Strings({"", "t"}));
  // Interfaces are not merged with the held list, so the held network "default" is gone without an
  // empty position, and the null entry is dropped.
  EXPECT_EQ(Keys(d.Get("network_interface"), "network"), Strings({"n"}));
  // The empty credential has neither a registry nor a server, and still counts as an element.
  EXPECT_EQ(d.Get("image_pull_credentials.#").Int(), 1);
  EXPECT_EQ(d.Get("container.#").Int(), 1);  // the held container, its position empty
  EXPECT_EQ(d.Get("container.0.name").String(), "");
}

}  // namespace
}  // namespace veltorune::provider
