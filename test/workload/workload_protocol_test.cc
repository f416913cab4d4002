// The compute workload through the built provider, launched as Terraform launches it, against
// the fake API: Terraform's call sequence for create (the exact POST body), a no-op plan, an
// in-place update by PUT (version held) and by PATCH (none held), a slug change replacing the
// workload, import by identifier, a workload deleted behind Terraform's back, and destroy;
// API failures with their exact diagnostics; the debug log without secrets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/format.h"
#include "test/fake_api/fake_api.h"
#include "test/support/end_to_end.h"
#include "test/workload/terraform_core.h"

namespace veltorune::workloadtest {
namespace {

using plugintest::PluginProcess;

constexpr const char* kBinary = VELTORUNE_PROVIDER_BINARY;
constexpr const char* kClientSecret = "client-secret-9f2";
constexpr const char* kRegistryPassword = "registry-password-77";
constexpr const char* kSecretValue = "session-secret-31";

// A workload with two containers, ports, probes, a volume claim, a registry login, two targets
// and a container runtime environment. `name`, `slug` and `image` vary.
std::string WorkloadJson(const std::string& name, const std::string& slug,
                         const std::string& image) {
  return base::Sprintf(
      R"({"name":%q,"slug":%q,"labels":{"team":"edge"},)"
      R"("network_interface":[{"network":"default"}],)"
      R"("image_pull_credentials":[{"docker_registry":[{"server":"registry.example.com",)"
      R"("username":"deploy","password":%q}]}],)"
      R"("container":[{"name":"app","image":%q,"command":["/bin/web"],)"
      R"("env":[{"key":"LOG_LEVEL","value":"info"},{"key":"SESSION_KEY","secret_value":%q}],)"
      R"("port":[{"name":"http","port":8080,"protocol":"tcp"}],)"
      R"("readiness_probe":[{"success_threshold":1,"failure_threshold":3,)"
      R"("http_get":[{"path":"/healthz","port":8080}]}],)"
      R"("liveness_probe":[{"success_threshold":1,"failure_threshold":5,"tcp_socket":[{"port":8080}]}],)"
      R"("resources":[{"requests":{"cpu":"1","memory":"2Gi"}}],)"
      R"("volume_mount":[{"slug":"cache","mount_path":"/var/cache"}]},)"
      R"({"name":"sidecar","image":"agent:2","port":[{"name":"metrics","port":9100}],)"
      R"("resources":[{"requests":{"cpu":"250m","memory":"256Mi"}}]}],)"
      R"("volume_claim":[{"name":"cache","slug":"cache","resources":[{"requests":{"storage":"10Gi"}}]}],)"
      R"("target":[{"name":"lax","min_replicas":1,"max_replicas":3,)"
      R"("selector":[{"key":"city-code","operator":"In","values":["LAX"]}],)"
      R"("scale_settings":[{"metrics":[{"metric":"cpu","average_utilization":60}]}]},)"
      R"({"name":"nyc","min_replicas":1,"selector":[{"key":"city-code","operator":"In","values":["NYC"]}]}],)"
      R"("container_runtime_environment":[{"termination_grace_period_seconds":30,)"
      R"("dns":[{"resolver_config":[{"nameservers":["1.1.1.1"]}]}]}]})",
      name, slug, kRegistryPassword, image, kSecretValue);
}

const char* kCreateBody =
    R"({"workload":{"metadata":{"labels":{"team":"edge"}},"name":"web","slug":"web","spec":{)"
    R"("containers":{"app":{"args":null,"command":["/bin/web"],"env":{"LOG_LEVEL":{"value":)"
    R"("info"},"SESSION_KEY":{"secretValue":"session-secret-31"}},"image":"web:1",)"
    R"("livenessProbe":{"failureThreshold":5,"periodSeconds":60,"successThreshold":1,)"
    R"("tcpSocket":{"port":8080},"timeoutSeconds":10},"ports":{"http":{"port":8080,"protocol":)"
    R"("TCP"}},"readinessProbe":{"failureThreshold":3,"httpGet":{"path":"/healthz","port":8080,)"
    R"("scheme":"HTTP"},"periodSeconds":60,"successThreshold":1,"timeoutSeconds":10},)"
    R"("resources":{"requests":{"cpu":"1","memory":"2Gi"}},"volumeMounts":[{"mountPath":)"
    R"("/var/cache","slug":"cache"}]},"sidecar":{"args":null,"command":[],"image":"agent:2",)"
    R"("ports":{"metrics":{"port":9100,"protocol":"TCP"}},"resources":{"requests":{"cpu":)"
    R"("250m","memory":"256Mi"}},"volumeMounts":[]}},"imagePullCredentials":[{)"
    R"("dockerRegistry":{"password":"registry-password-77","server":"registry.example.com",)"
    R"("username":"deploy"}}],"networkInterfaces":[{"enableOneToOneNat":true,"ipFamilies":[],)"
    R"("network":"default"}],"runtime":{"containers":{"dnsConfig":{"nameservers":["1.1.1.1"],)"
    R"("options":[],"searches":[]},"hostAliases":[],"terminationGracePeriodSeconds":"30"}},)"
    R"("volumeClaimTemplates":[{"name":"cache","slug":"cache","spec":{"resources":{"requests":)"
    R"({"storage":"10Gi"}},"storageClass":"veltorune-edge/network-standard"}}]},"targets":{)"
    R"("lax":{"spec":{"deploymentScope":"cityCode","deployments":{"maxReplicas":3,)"
    R"("minReplicas":1,"scaleSettings":{"metrics":[{"averageUtilization":60,"metric":"cpu"}]},)"
    R"("selectors":[{"key":"city-code","operator":"In","values":["LAX"]}]}}},"nyc":{"spec":{)"
    R"("deploymentScope":"cityCode","deployments":{"minReplicas":1,"selectors":[{"key":)"
    R"("city-code","operator":"In","values":["NYC"]}]}}}}}})"
    "\n";

// Paths of the leaves where two values of one type differ.
void Differences(const Value& a, const Value& b, const sdk::Path& at,
                 std::vector<std::string>& out) {
  const sdk::Type& t = a.type();
  if (a.is_known() && b.is_known() && t.kind() == sdk::Type::Kind::kObject) {
    for (size_t i = 0; i < t.attrs().size(); ++i) {
      Differences(a.attrs()[i], b.attrs()[i], at.Attr(t.attrs()[i].first), out);
    }
    return;
  }
  if (a.is_known() && b.is_known() && t.kind() == sdk::Type::Kind::kList &&
      a.items().size() == b.items().size()) {
    for (size_t i = 0; i < a.items().size(); ++i) {
      Differences(a.items()[i], b.items()[i], at.Index(static_cast<int64_t>(i)), out);
    }
    return;
  }
  if (!(a == b)) out.push_back(at.String());
}

class WorkloadProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    auto fake = fake_api::FakeApi::Start({.client_id = "tf", .client_secret = kClientSecret});
    ASSERT_TRUE(fake) << fake.error();
    fake_ = fake.release();
    PluginProcess::Options o;
    o.binary = kBinary;
    o.env = {{"PLUGIN_UNIX_SOCKET_DIR", dir_.path()},
             {"SSL_CERT_FILE", fake_->ca_file()},
             {"TF_LOG", "DEBUG"},
             {"TF_LOG_PROVIDER", std::nullopt}};
    auto plugin = PluginProcess::Launch(o);
    ASSERT_TRUE(plugin.ok()) << base::ErrorText(plugin.error());
    plugin_ = std::move(*plugin);
    tf_ = std::make_unique<Core>(*plugin_, "veltorune_compute_workload");
    ASSERT_EQ(tf_->Configure({{"base_url", fake_->base_url()},
                              {"client_id", "tf"},
                              {"client_secret", kClientSecret},
                              {"stack_id", "s1"}}),
              "");
  }
  void TearDown() override {
    if (plugin_) {
      EXPECT_TRUE(plugin_->Shutdown().ok());
      const auto exit = plugin_->WaitExit(std::chrono::seconds(5));
      ASSERT_TRUE(exit.has_value());
      EXPECT_TRUE(exit->ok()) << "exit " << exit->code << " signal " << exit->signal << "\n"
                              << plugin_->StderrTail();
    }
  }

  Value Config(const std::string& name, const std::string& slug, const std::string& image) {
    return tf_->ConfigFromJson(WorkloadJson(name, slug, image));
  }
  // Creates the workload of `config`; its state.
  Core::Answer Create(const Value& config) {
    auto plan = tf_->PlanChange(tf_->Null(), config, "");
    EXPECT_EQ(plan.errors, "");
    EXPECT_EQ(plan.action, Action::kCreate);
    auto state = tf_->Apply(tf_->Null(), plan, config);
    EXPECT_EQ(state.errors, "");
    return state;
  }
  // An update in place with the one write `method`, then a refresh after which the plan is a
  // no-op; the refreshed state.
  Core::Answer UpdateInPlace(const Core::Answer& state, const Value& config,
                             const std::string& method) {
    const int64_t seq = LastSeq();
    auto plan = tf_->PlanChange(state.value, config, state.priv);
    EXPECT_EQ(plan.action, Action::kUpdate);
    auto updated = tf_->Apply(state.value, plan, config);
    EXPECT_EQ(updated.errors, "");
    EXPECT_EQ(Writes(seq), std::vector<std::string>{method + " " + WorkloadPath(state.value)});
    updated = tf_->Refresh(updated.value, updated.priv);
    const auto replan = tf_->PlanChange(updated.value, config, updated.priv);
    std::vector<std::string> differ;
    if (!replan.value.is_null()) Differences(updated.value, replan.value, sdk::Path(), differ);
    EXPECT_EQ(replan.action, Action::kNoOp)
        << "the plan after refresh changes " << ::testing::PrintToString(differ);
    return updated;
  }

  // What Terraform tolerated: defaults of optional attributes and zero values in the plan,
  // the computed instances block, and after apply the new version and instances.
  void ExpectOnlyToleratedFindings() {
    for (const auto& f : tf_->findings()) {
      const bool known = f.find("for a non-computed attribute") != std::string::npos ||
                         f.find(".instances") != std::string::npos ||
                         f.starts_with("apply: .version: ");
      EXPECT_TRUE(known) << f;
    }
  }

  std::vector<std::string> Writes(int64_t since) { return endtoend::WriteRequests(*fake_, since); }
  int64_t LastSeq() { return endtoend::LastSeq(*fake_); }
  std::string WorkloadPath(const Value& state) {
    return "/workload/v1/stacks/s1/workloads/" + state.Attr("id").str();
  }

  plugintest::TempDir dir_;
  std::unique_ptr<fake_api::FakeApi> fake_;
  std::unique_ptr<PluginProcess> plugin_;
  std::unique_ptr<Core> tf_;
};

TEST_F(WorkloadProtocol, LifecycleWithTerraformsCallSequence) {
  // Create: one POST with the exact body, then the read.
  Value config = Config("web", "web", "web:1");
  Core::Answer state = Create(config);
  ASSERT_FALSE(state.value.is_null());
  const std::string id = state.value.Attr("id").str();
  const auto journal = fake_->Journal();
  const auto post = std::find_if(journal.begin(), journal.end(), [](const auto& e) {
    return e.method == "POST" && e.path == "/workload/v1/stacks/s1/workloads";
  });
  ASSERT_NE(post, journal.end());
  EXPECT_EQ(post->body, kCreateBody);
  EXPECT_EQ(state.value.Attr("version"), Value::String("1"));
  EXPECT_EQ(state.value.Attr("instances").size(), 1u);

  // A second plan is a no-op.
  state = tf_->Refresh(state.value, state.priv);
  ASSERT_EQ(state.errors, "");
  EXPECT_EQ(tf_->PlanChange(state.value, config, state.priv).action, Action::kNoOp);

  // In place by PUT: the state holds a version.
  config = Config("web", "web", "web:2");
  state = UpdateInPlace(state, config, "PUT");
  EXPECT_EQ(state.value.Attr("version"), Value::String("2"));

  // In place by PATCH: the platform holds the workload without a version.
  std::string stored;
  ASSERT_EQ(fake_->GetObject(WorkloadPath(state.value), &stored), "");
  const size_t at = stored.find(R"("version":"2")");
  ASSERT_NE(at, std::string::npos) << stored;
  stored.replace(at, std::string(R"("version":"2")").size(), R"("version":"")");
  ASSERT_EQ(fake_->PutObject(WorkloadPath(state.value), stored), "");
  state = tf_->Refresh(state.value, state.priv);
  EXPECT_EQ(state.value.Attr("version"), Value::String(""));
  config = Config("web-renamed", "web", "web:2");
  state = UpdateInPlace(state, config, "PATCH");
  EXPECT_EQ(state.value.Attr("name"), Value::String("web-renamed"));

  // A new slug replaces the workload: delete, then create.
  config = Config("web-renamed", "web-2", "web:2");
  auto plan = tf_->PlanChange(state.value, config, state.priv);
  ASSERT_EQ(plan.action, Action::kReplace);
  int64_t seq = LastSeq();
  EXPECT_EQ(tf_->Destroy(state.value).errors, "");
  const std::string old_path = WorkloadPath(state.value);
  state = tf_->Apply(state.value, plan, config);
  ASSERT_EQ(state.errors, "");
  EXPECT_NE(state.value.Attr("id").str(), id);
  EXPECT_EQ(Writes(seq), (std::vector<std::string>{"DELETE " + old_path,
                                                   "POST /workload/v1/stacks/s1/workloads"}));
  state = tf_->Refresh(state.value, state.priv);
  EXPECT_EQ(tf_->PlanChange(state.value, config, state.priv).action, Action::kNoOp);

  // Import by identifier fills the whole state. What the API never returns differs, and so
  // does the letter case of protocols and schemes, which nothing held decides any more. Where
  // the configuration leaves a nested value unset the managed state keeps null through its
  // refreshes, and the import holds the empty value the API reads back.
  auto imported = tf_->Import(state.value.Attr("id").str());
  ASSERT_EQ(imported.errors, "");
  std::vector<std::string> differ;
  Differences(imported.value, state.value, sdk::Path(), differ);
  EXPECT_EQ(differ, (std::vector<std::string>{
                        ".container[0].env[0].secret_value",
                        ".container[0].env[1].secret_value",
                        ".container[0].env[1].value",
                        ".container[0].port[0].protocol",
                        ".container[0].readiness_probe[0].http_get[0].http_headers",
                        ".container[0].readiness_probe[0].http_get[0].scheme",
                        ".container[1].command",
                        ".container[1].port[0].protocol",
                        ".container_runtime_environment[0].dns",
                        ".image_pull_credentials[0].docker_registry[0].email",
                        ".image_pull_credentials[0].docker_registry[0].password",
                        ".network_interface[0].ipv6_subnet",
                        ".network_interface[0].subnet",
                        ".target[0].scale_settings[0].metrics[0].average_value",
                        ".target[1].max_replicas",
                    }));
  EXPECT_EQ(tf_->PlanChange(imported.value, config, imported.priv).action, Action::kUpdate);

  // Deleted behind Terraform's back: refresh drops it and a create is planned.
  ASSERT_EQ(fake_->DeleteObject(WorkloadPath(state.value)), "");
  auto gone = tf_->Refresh(state.value, state.priv);
  EXPECT_EQ(gone.errors, "");
  EXPECT_TRUE(gone.value.is_null());
  EXPECT_EQ(tf_->PlanChange(tf_->Null(), config, "").action, Action::kCreate);
  // Destroying what state still holds is no error: the workload is already gone.
  EXPECT_EQ(tf_->Destroy(state.value).errors, "");

  ExpectOnlyToleratedFindings();

  // The debug log shows the requests and no secret.
  const std::string log = plugin_->Stderr();
  EXPECT_NE(log.find("[DEBUG] converting workload container 'app'"), std::string::npos);
  EXPECT_NE(log.find("POST /workload/v1/stacks/s1/workloads"), std::string::npos);
  for (const std::string& secret : {std::string(kClientSecret), std::string(kRegistryPassword),
                                    std::string(kSecretValue), std::string("vrt_")}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
}

// A small workload: one container with `container` added to it, and `extra` added to the
// workload's attributes.
std::string SmallWorkloadJson(const std::string& container, const std::string& extra) {
  return R"({"name":"rt","slug":"rt","network_interface":[{"network":"default"}],)"
         R"("container":[{"name":"app","image":"app:1",)"
         R"("resources":[{"requests":{"cpu":"1","memory":"1Gi"}}])" +
         container +
         R"(}],"target":[{"name":"lax","min_replicas":1,)"
         R"("selector":[{"key":"city-code","operator":"In","values":["LAX"]}]}])" +
         extra + "}";
}

TEST_F(WorkloadProtocol, PlansSettleAfterBlocksAreRemoved) {
  const std::string security_context =
      R"(,"security_context":[{"run_as_user":"1000","capabilities":[{"drop":["ALL"]}]}])";
  const std::string dns = R"("dns":[{"resolver_config":[{"nameservers":["1.1.1.1"]}]}])";
  Value config = tf_->ConfigFromJson(SmallWorkloadJson(
      security_context,
      R"(,"container_runtime_environment":[{"share_process_namespace":true,)"
      R"("security_context":[{"run_as_user":"1","sysctl":{"net.core.somaxconn":"1024"}}],)" +
          dns + "}]"));
  Core::Answer state = Create(config);
  ASSERT_FALSE(state.value.is_null());
  const std::string path = WorkloadPath(state.value);

  // The capabilities and the runtime environment's security context go.
  config = tf_->ConfigFromJson(SmallWorkloadJson(
      R"(,"security_context":[{"run_as_user":"1000"}])",
      R"(,"container_runtime_environment":[{"share_process_namespace":true,)" + dns + "}]"));
  state = UpdateInPlace(state, config, "PUT");

  // The security context and the runtime environment go; the platform holds them as empty
  // records, which is what it answers with from now on.
  config = tf_->ConfigFromJson(SmallWorkloadJson("", ""));
  state = UpdateInPlace(state, config, "PUT");
  std::string stored;
  ASSERT_EQ(fake_->GetObject(path, &stored), "");
  EXPECT_NE(stored.find(R"("securityContext":{)"), std::string::npos) << stored;
  EXPECT_NE(stored.find(R"("runtime":{"containers":{)"), std::string::npos) << stored;
  EXPECT_EQ(state.value.Attr("container").items()[0].Attr("security_context").size(), 0u);
  EXPECT_EQ(state.value.Attr("container_runtime_environment").size(), 0u);

  // Configured empty blocks are written and stay.
  config = tf_->ConfigFromJson(SmallWorkloadJson(
      R"(,"security_context":[{"capabilities":[{}]}])",
      R"(,"container_runtime_environment":[{"security_context":[{}],"dns":[{}]}])"));
  state = UpdateInPlace(state, config, "PUT");
  EXPECT_EQ(state.value.Attr("container").items()[0].Attr("security_context").size(), 1u);
  EXPECT_EQ(state.value.Attr("container_runtime_environment").size(), 1u);

  // The virtual machine runtime environment, added and removed.
  const std::string vm_runtime = R"(,"virtual_machine_runtime_environment":[{)" + dns + "}]";
  config = tf_->ConfigFromJson(SmallWorkloadJson("", vm_runtime));
  state = UpdateInPlace(state, config, "PUT");
  config = tf_->ConfigFromJson(SmallWorkloadJson("", ""));
  state = UpdateInPlace(state, config, "PUT");

  EXPECT_EQ(tf_->Destroy(state.value).errors, "");
  ExpectOnlyToleratedFindings();
}

TEST_F(WorkloadProtocol, APIFailuresAreShownWithTheirTexts) {
  const Value config = Config("web", "web", "web:1");
  const auto request_id = [&](const std::string& method) {
    for (const auto& e : fake_->Journal()) {
      if (e.method == method && e.fault != 0) return e.request_id;
    }
    return std::string("?");
  };

  // A refused create: nothing in state, the API's field violations in the text.
  ASSERT_EQ(
      fake_->ArmFault({.method = "POST",
                       .path = "/workload/v1/stacks/*/workloads",
                       .status = 400,
                       .body = R"({"code":3,"message":"invalid workload","details":[)"
                               R"({"@type":"veltorune.rpc.BadRequest","fieldViolations":[)"
                               R"({"field":"workload.spec.containers.app.image",)"
                               R"("description":"not a known image"}]},)"
                               R"({"@type":"veltorune.rpc.RequestInfo","requestId":"r-9"}]})"}),
      "");
  auto plan = tf_->PlanChange(tf_->Null(), config, "");
  auto refused = tf_->Apply(tf_->Null(), plan, config);
  EXPECT_EQ(refused.errors,
            "failed to create compute workload: a 400 error was returned from VeltoRune: "
            "\"invalid workload\". The following fields have errors: "
            "workload.spec.containers.app.image: not a known image (request ID r-9)");
  EXPECT_TRUE(refused.value.is_null());

  Core::Answer state = tf_->Apply(tf_->Null(), tf_->PlanChange(tf_->Null(), config, ""), config);
  ASSERT_EQ(state.errors, "");

  // A failing read keeps the state.
  ASSERT_EQ(fake_->ArmFault(
                {.method = "GET", .path = "/workload/v1/stacks/*/workloads/*", .status = 500}),
            "");
  auto read = tf_->Refresh(state.value, state.priv);
  EXPECT_EQ(read.errors,
            "failed to read compute workload: a 500 error was returned from VeltoRune: "
            "\"injected fault\" (request ID " +
                request_id("GET") + ")");

  // A failing instance page.
  ASSERT_EQ(
      fake_->ArmFault(
          {.method = "GET", .path = "/workload/v1/stacks/*/workloads/*/instances", .status = 503}),
      "");
  read = tf_->Refresh(state.value, state.priv);
  std::string page_id;
  for (const auto& e : fake_->Journal()) {
    if (e.fault != 0 && e.path.ends_with("/instances")) page_id = e.request_id;
  }
  EXPECT_EQ(read.errors,
            "failed to read compute workload instances: a 503 error was returned from VeltoRune: "
            "\"injected fault\" (request ID " +
                page_id + ")");

  // An integer the API cannot hold is refused before anything is sent.
  std::string json = WorkloadJson("web", "web", "web:1");
  const std::string port = R"("port":8080,"protocol")";
  json.replace(json.find(port), port.size(), R"("port":4294967296,"protocol")");
  const Value huge = tf_->ConfigFromJson(json);
  const int64_t seq = LastSeq();
  auto update = tf_->Apply(state.value, tf_->PlanChange(state.value, huge, state.priv), huge);
  EXPECT_EQ(update.errors,
            "failed to update compute workload: container.0.port.0.port: 4294967296 does not fit "
            "the API's 32-bit integer field (-2147483648 to 2147483647)");
  EXPECT_EQ(Writes(seq), std::vector<std::string>{});
  // Beyond the 64-bit range the error names the number as configured.
  json.replace(json.find("4294967296"), 10, "1e30");
  const Value beyond = tf_->ConfigFromJson(json);
  update = tf_->Apply(state.value, tf_->PlanChange(state.value, beyond, state.priv), beyond);
  EXPECT_EQ(update.errors,
            "failed to update compute workload: container.0.port.0.port: "
            "1000000000000000000000000000000 does not fit the API's 32-bit integer field "
            "(-2147483648 to 2147483647)");
  EXPECT_EQ(Writes(seq), std::vector<std::string>{});

  // Destroy refused: the error, and Terraform keeps the object.
  ASSERT_EQ(fake_->ArmFault(
                {.method = "DELETE", .path = "/workload/v1/stacks/*/workloads/*", .status = 500}),
            "");
  const std::string refused_delete = tf_->Destroy(state.value).errors;
  EXPECT_EQ(refused_delete,
            "failed to delete compute workload: a 500 error was returned from VeltoRune: "
            "\"injected fault\" (request ID " +
                request_id("DELETE") + ")");
}

// A create, and then an update, that the API carries out while the connection they went out on
// (one that earlier requests had opened) closes before the answer: each reaches the API once,
// and the user is told that its outcome is unknown.
TEST_F(WorkloadProtocol, AWriteThatGotNoAnswerIsSentOnce) {
  const std::string unknown =
      "Empty reply from server (the request was sent and no answer came back: whether it was "
      "carried out is unknown)";
  // The write at `seq` or after: the one request of `method`, on a connection already used.
  const auto expect_once_on_reused = [&](int64_t seq, const std::string& method) {
    const auto journal = fake_->Journal();
    int writes = 0, reused = 0;
    for (const auto& w : journal) {
      if (w.seq <= seq || w.method != method || !w.path.starts_with("/workload/")) continue;
      ++writes;
      EXPECT_NE(w.fault, 0);
      for (const auto& e : journal) reused += e.seq < w.seq && e.connection == w.connection;
    }
    EXPECT_EQ(writes, 1) << method;
    EXPECT_GT(reused, 0) << method << " went out on a connection of its own";
  };
  const std::string workloads = "/workload/v1/stacks/s1/workloads";

  ASSERT_EQ(fake_->ArmFault({.method = "POST", .path = workloads, .drop_after = true}), "");
  const Value config = Config("web", "web", "web:1");
  int64_t seq = LastSeq();
  auto created = tf_->Apply(tf_->Null(), tf_->PlanChange(tf_->Null(), config, ""), config);
  EXPECT_EQ(created.errors, "failed to create compute workload: Post \"" + fake_->base_url() +
                                workloads + "\": " + unknown +
                                ". The object may exist: import it rather than create it again");
  EXPECT_TRUE(created.value.is_null());
  expect_once_on_reused(seq, "POST");
  EXPECT_EQ(Writes(seq), std::vector<std::string>{"POST " + workloads});

  const Value other = Config("api", "api", "api:1");
  const Core::Answer state = Create(other);
  for (const char* method : {"PUT", "PATCH"}) {
    ASSERT_EQ(fake_->ArmFault({.method = method, .path = workloads + "/*", .drop_after = true}),
              "");
  }
  const Value changed = Config("api", "api", "api:2");
  seq = LastSeq();
  auto updated =
      tf_->Apply(state.value, tf_->PlanChange(state.value, changed, state.priv), changed);
  const std::vector<std::string> writes = Writes(seq);
  ASSERT_EQ(writes.size(), 1u);
  const std::string method = writes[0].substr(0, writes[0].find(' '));
  EXPECT_EQ(writes[0], method + " " + WorkloadPath(state.value));
  EXPECT_EQ(updated.errors,
            "failed to update compute workload: " + std::string(method == "PUT" ? "Put" : "Patch") +
                " \"" + fake_->base_url() + WorkloadPath(state.value) + "\": " + unknown);
  expect_once_on_reused(seq, method);
  ASSERT_EQ(fake_->ClearFaults(), "");
}

}  // namespace
}  // namespace veltorune::workloadtest
