// The network policy through the built provider, launched as Terraform launches it, against the
// fake API: Terraform's call sequence for create (the exact POST body), a no-op plan (an empty
// protocol block included), an in-place update by PUT of the whole policy with its id, a slug
// change replacing the policy, import by identifier, a policy gone behind Terraform's back on
// read, update and delete, a CIDR refused before any request, and API failures with their
// exact diagnostics.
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
constexpr const char* kPolicies = "/ipam/v1/stacks/s1/network_policies";

// A policy with selectors, two ingress rules (one with an empty protocol block) and an egress
// rule with every kind of protocol block. `description` and `slug` vary; `cidr` is the first
// IP block's.
std::string PolicyJson(const std::string& description, const std::string& slug,
                       const std::string& cidr = "10.0.0.0/8") {
  return base::Sprintf(
      R"({"name":"web","slug":%q,"description":%q,"labels":{"team":"edge"},)"
      R"("instance_selector":[{"key":"app","operator":"In","values":["web"]}],)"
      R"("policy_types":["INGRESS","EGRESS"],"priority":100,)"
      R"("ingress":[{"action":"ALLOW","description":"web",)"
      R"("protocol":[{"tcp":[{"destination_ports":["80","443"]}],"icmp":[{}]}],)"
      R"("from":[{"ip_block":[{"cidr":%q,"except":["10.1.0.0/16"]}],)"
      R"("network_selector":[{"key":"net","operator":"In","values":["default"]}]}]},)"
      R"({"action":"BLOCK","protocol":[{}]}],)"
      R"("egress":[{"action":"ALLOW","protocol":[{"ah":[{}],"esp":[{}],"gre":[{}],)"
      R"("udp":[{"destination_ports":["53"]}],"tcp_udp":[{"source_ports":["1024"]}]}],)"
      R"("to":[{"ip_block":[{"cidr":"::/0"}]}]}]})",
      slug, description, cidr);
}

const char* kCreateBody =
    R"({"networkPolicy":{"description":"web tier","metadata":{"labels":{"team":"edge"}},)"
    R"("name":"web","slug":"web","spec":{"egress":[{"action":"ALLOW","protocols":{"ah":{},)"
    R"("esp":{},"gre":{},"tcpUdp":{"destinationPorts":[],"sourcePorts":["1024"]},"udp":{)"
    R"("destinationPorts":["53"],"sourcePorts":[]}},"to":{"instanceSelectors":[],"ipBlock":[{)"
    R"("cidr":"::/0","except":[]}],"networkSelectors":[]}}],"ingress":[{"action":"ALLOW",)"
    R"("description":"web","from":{"instanceSelectors":[],"ipBlock":[{"cidr":"10.0.0.0/8",)"
    R"("except":["10.1.0.0/16"]}],"networkSelectors":[{"key":"net","operator":"In","values":[)"
    R"("default"]}]},"protocols":{"icmp":{},"tcp":{"destinationPorts":["80","443"],)"
    R"("sourcePorts":[]}}},{"action":"BLOCK","protocols":{}}],"instanceSelectors":[{"key":)"
    R"("app","operator":"In","values":["web"]}],"networkSelectors":[],"policyTypes":[)"
    R"("INGRESS","EGRESS"],"priority":100}}})";

class NetworkPolicyProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    auto fake = fake_api::FakeApi::Start({.client_id = "tf", .client_secret = "tf-secret"});
    ASSERT_TRUE(fake) << fake.error();
    fake_ = fake.release();
    PluginProcess::Options o;
    o.binary = kBinary;
    o.env = {{"PLUGIN_UNIX_SOCKET_DIR", dir_.path()},
             {"SSL_CERT_FILE", fake_->ca_file()},
             {"TF_LOG", std::nullopt},
             {"TF_LOG_PROVIDER", std::nullopt}};
    auto plugin = PluginProcess::Launch(o);
    ASSERT_TRUE(plugin.ok()) << base::ErrorText(plugin.error());
    plugin_ = std::move(*plugin);
    tf_ = std::make_unique<Core>(*plugin_, "veltorune_compute_network_policy");
    ASSERT_EQ(tf_->Configure({{"base_url", fake_->base_url()},
                              {"client_id", "tf"},
                              {"client_secret", "tf-secret"},
                              {"stack_id", "s1"}}),
              "");
  }
  void TearDown() override {
    if (plugin_) {
      EXPECT_TRUE(plugin_->Shutdown().ok());
      const auto exit = plugin_->WaitExit(std::chrono::seconds(5));
      ASSERT_TRUE(exit.has_value());
      EXPECT_TRUE(exit->ok()) << plugin_->StderrTail();
    }
  }

  Value Config(const std::string& description, const std::string& slug = "web") {
    return tf_->ConfigFromJson(PolicyJson(description, slug));
  }
  Core::Answer Create(const Value& config) {
    auto plan = tf_->PlanChange(tf_->Null(), config, "");
    EXPECT_EQ(plan.errors, "");
    EXPECT_EQ(plan.action, Action::kCreate);
    auto state = tf_->Apply(tf_->Null(), plan, config);
    EXPECT_EQ(state.errors, "");
    return state;
  }
  // Refreshes `state` and expects the plan for `config` to be a no-op; the refreshed state.
  Core::Answer ExpectNoOp(const Core::Answer& state, const Value& config, const char* what) {
    auto refreshed = tf_->Refresh(state.value, state.priv);
    EXPECT_EQ(refreshed.errors, "") << what;
    EXPECT_EQ(tf_->PlanChange(refreshed.value, config, refreshed.priv).action, Action::kNoOp)
        << what;
    return refreshed;
  }

  // The networking API's write requests after journal entry `since`, as "METHOD path".
  std::vector<std::string> Writes(int64_t since) {
    return endtoend::WriteRequests(*fake_, since, "/ipam/");
  }
  // Every request to the networking API after `since`.
  size_t Requests(int64_t since) {
    size_t n = 0;
    for (const auto& e : fake_->Journal(since)) n += e.path.starts_with("/ipam/");
    return n;
  }
  const fake_api::JournalEntry* Last(const std::string& method) {
    journal_ = fake_->Journal();
    for (auto it = journal_.rbegin(); it != journal_.rend(); ++it) {
      if (it->method == method && it->path.starts_with("/ipam/")) return &*it;
    }
    return nullptr;
  }
  int64_t LastSeq() { return endtoend::LastSeq(*fake_); }
  static std::string PolicyPath(const Value& state) {
    return std::string(kPolicies) + "/" + state.Attr("id").str();
  }

  // What Terraform tolerates for the legacy SDK: zero values planned for optional attributes,
  // and the version the API moves on.
  void ExpectOnlyToleratedFindings() {
    for (const auto& f : tf_->findings()) {
      EXPECT_TRUE(f.find("for a non-computed attribute") != std::string::npos ||
                  f.starts_with("apply: .version: "))
          << f;
    }
  }

  plugintest::TempDir dir_;
  std::unique_ptr<fake_api::FakeApi> fake_;
  std::unique_ptr<PluginProcess> plugin_;
  std::unique_ptr<Core> tf_;
  std::vector<fake_api::JournalEntry> journal_;
};

TEST_F(NetworkPolicyProtocol, LifecycleWithTerraformsCallSequence) {
  Value config = Config("web tier");
  Core::Answer state = Create(config);
  ASSERT_FALSE(state.value.is_null());
  const std::string id = state.value.Attr("id").str();
  ASSERT_FALSE(id.empty());
  const auto* post = Last("POST");
  ASSERT_NE(post, nullptr);
  EXPECT_EQ(post->path, kPolicies);
  EXPECT_EQ(post->body, std::string(kCreateBody) + "\n");
  // The empty protocol block of the second rule is still there.
  EXPECT_EQ(state.value.Attr("ingress").items().at(1).Attr("protocol").size(), 1u);
  EXPECT_EQ(
      state.value.Attr("egress").items().at(0).Attr("protocol").items().at(0).Attr("gre").size(),
      1u);
  state = ExpectNoOp(state, config, "after create");

  // In place: one PUT of the whole policy with its id and the version read.
  config = Config("web tier, v2");
  int64_t seq = LastSeq();
  auto plan = tf_->PlanChange(state.value, config, state.priv);
  ASSERT_EQ(plan.action, Action::kUpdate);
  const std::string version = state.value.Attr("version").str();
  state = tf_->Apply(state.value, plan, config);
  ASSERT_EQ(state.errors, "");
  EXPECT_EQ(Writes(seq), std::vector<std::string>{"PUT " + PolicyPath(state.value)});
  const auto* put = Last("PUT");
  ASSERT_NE(put, nullptr);
  const std::string kPrefix = R"({"networkPolicy":{"description":"web tier, v2","id":")" + id +
                              R"(","metadata":{"labels":{"team":"edge"},"version":")" + version +
                              R"("},"name":"web","slug":"web","spec":{"egress":[{)";
  EXPECT_TRUE(put->body.starts_with(kPrefix)) << put->body;
  EXPECT_EQ(state.value.Attr("description"), Value::String("web tier, v2"));
  state = ExpectNoOp(state, config, "after update");

  // Import by identifier: the plan after it has nothing to do for a configuration that says
  // what the API holds. An empty protocol block is no protocol to the API, so a configuration
  // that keeps it gets it planned in (and then kept).
  auto imported = tf_->Import(id);
  ASSERT_EQ(imported.errors, "");
  const Value as_held = tf_->ConfigFromJson(
      endtoend::Replace(PolicyJson("web tier, v2", "web"), R"({"action":"BLOCK","protocol":[{}]})",
                        R"({"action":"BLOCK"})"));
  EXPECT_EQ(tf_->PlanChange(imported.value, as_held, imported.priv).action, Action::kNoOp);
  EXPECT_EQ(tf_->PlanChange(imported.value, config, imported.priv).action, Action::kUpdate);

  // A new slug replaces the policy: delete, then create.
  config = Config("web tier, v2", "web-2");
  plan = tf_->PlanChange(state.value, config, state.priv);
  ASSERT_EQ(plan.action, Action::kReplace);
  seq = LastSeq();
  EXPECT_EQ(tf_->Destroy(state.value).errors, "");
  const std::string old_path = PolicyPath(state.value);
  state = tf_->Apply(state.value, plan, config);
  ASSERT_EQ(state.errors, "");
  EXPECT_NE(state.value.Attr("id").str(), id);
  EXPECT_EQ(Writes(seq),
            (std::vector<std::string>{"DELETE " + old_path, "POST " + std::string(kPolicies)}));
  state = ExpectNoOp(state, config, "after replacement");

  seq = LastSeq();
  EXPECT_EQ(tf_->Destroy(state.value).errors, "");
  EXPECT_EQ(Writes(seq), std::vector<std::string>{"DELETE " + PolicyPath(state.value)});
  ExpectOnlyToleratedFindings();
}

TEST_F(NetworkPolicyProtocol, PolicyGoneBehindTerraformsBack) {
  const Value config = Config("web tier");
  Core::Answer state = Create(config);
  ASSERT_FALSE(state.value.is_null());
  const std::string path = PolicyPath(state.value);
  ASSERT_EQ(fake_->DeleteObject(path), "");

  // Read: dropped without a diagnostic, and a create is planned.
  auto gone = tf_->Refresh(state.value, state.priv);
  EXPECT_EQ(gone.errors, "");
  EXPECT_TRUE(gone.value.is_null());
  EXPECT_EQ(tf_->PlanChange(tf_->Null(), config, "").action, Action::kCreate);

  // Update: the callback clears the identifier and reports nothing, which leaves the framework
  // without an object to return.
  const Value changed = Config("web tier, v2");
  auto plan = tf_->PlanChange(state.value, changed, state.priv);
  ASSERT_EQ(plan.action, Action::kUpdate);
  int64_t seq = LastSeq();
  auto update = tf_->Apply(state.value, plan, changed);
  EXPECT_EQ(Writes(seq), std::vector<std::string>{"PUT " + path});
  EXPECT_TRUE(update.errors.starts_with("Object not found after apply: ")) << update.errors;
  EXPECT_TRUE(update.value.is_null());

  // Delete: the 404 is an error, and the object stays in state.
  seq = LastSeq();
  const std::string refused = tf_->Destroy(state.value).errors;
  std::string request_id;
  for (const auto& e : fake_->Journal(seq)) request_id = e.request_id;
  EXPECT_TRUE(
      refused.starts_with("failed to delete network policy: a 404 error was returned "
                          "from VeltoRune: "))
      << refused;
  EXPECT_TRUE(refused.ends_with("(request ID " + request_id + ")")) << refused;
}

TEST_F(NetworkPolicyProtocol, InvalidCidrIsRefusedBeforeAnyRequest) {
  const int64_t seq = LastSeq();
  const struct {
    std::string cidr, error;
  } cases[] = {
      {"10.0.0.1", "could not parse '10.0.0.1' as a valid CIDR: invalid CIDR address: 10.0.0.1"},
      {"web", "could not parse 'web' as a valid CIDR: invalid CIDR address: web"},
      {"10.0.0.0/33",
       "could not parse '10.0.0.0/33' as a valid CIDR: invalid CIDR address: 10.0.0.0/33"},
  };
  for (const auto& c : cases) {
    auto plan =
        tf_->PlanChange(tf_->Null(), tf_->ConfigFromJson(PolicyJson("d", "web", c.cidr)), "");
    EXPECT_EQ(plan.errors, c.error);
  }
  // And each item of `except`.
  std::string json = PolicyJson("d", "web");
  json = endtoend::Replace(json, R"("except":["10.1.0.0/16"])",
                           R"("except":["10.1.0.0/16","fe80::1"])");
  EXPECT_EQ(tf_->PlanChange(tf_->Null(), tf_->ConfigFromJson(json), "").errors,
            "could not parse 'fe80::1' as a valid CIDR: invalid CIDR address: fe80::1");
  EXPECT_EQ(Requests(seq), 0u);
}

TEST_F(NetworkPolicyProtocol, APIFailuresAreShownWithTheirTexts) {
  const Value config = Config("web tier");
  const auto faulted_id = [&] {
    std::string id = "?";
    for (const auto& e : fake_->Journal()) {
      if (e.fault != 0) id = e.request_id;
    }
    return id;
  };

  ASSERT_EQ(fake_->ArmFault(
                {.method = "POST", .path = "/ipam/v1/stacks/*/network_policies", .status = 500}),
            "");
  auto refused = tf_->Apply(tf_->Null(), tf_->PlanChange(tf_->Null(), config, ""), config);
  EXPECT_EQ(refused.errors,
            "failed to create network policy: a 500 error was returned from VeltoRune: "
            "\"injected fault\" (request ID " +
                faulted_id() + ")");
  EXPECT_TRUE(refused.value.is_null());

  // A create answered without the policy's identifier.
  ASSERT_EQ(fake_->ArmFault({.method = "POST",
                             .path = "/ipam/v1/stacks/*/network_policies",
                             .status = 200,
                             .body = R"({"networkPolicy":{"name":"web"}})"}),
            "");
  refused = tf_->Apply(tf_->Null(), tf_->PlanChange(tf_->Null(), config, ""), config);
  EXPECT_EQ(refused.errors,
            "failed to create network policy: the API answered without the network policy's "
            "identifier");
  EXPECT_TRUE(refused.value.is_null());

  Core::Answer state = Create(config);
  ASSERT_FALSE(state.value.is_null());
  const std::string path = PolicyPath(state.value);

  ASSERT_EQ(fake_->ArmFault(
                {.method = "GET", .path = "/ipam/v1/stacks/*/network_policies/*", .status = 500}),
            "");
  const std::string read_error = tf_->Refresh(state.value, state.priv).errors;
  EXPECT_EQ(read_error,
            "failed to read network policy: a 500 error was returned from VeltoRune: "
            "\"injected fault\" (request ID " +
                faulted_id() + ")");

  // Answers that lack parts of the policy.
  const struct {
    std::string body, error;
  } partial[] = {
      {"{}", "failed to read network policy: the API answered without the network policy"},
      {R"({"networkPolicy":{"id":"x","name":"web","slug":"web"}})",
       "failed to read network policy: the API answered without the network policy's spec"},
  };
  for (const auto& c : partial) {
    ASSERT_EQ(fake_->ArmFault({.method = "GET",
                               .path = "/ipam/v1/stacks/*/network_policies/*",
                               .status = 200,
                               .body = c.body}),
              "");
    EXPECT_EQ(tf_->Refresh(state.value, state.priv).errors, c.error);
  }
  // Without metadata the held labels and version stay.
  std::string stored;
  ASSERT_EQ(fake_->GetObject(path, &stored), "");
  ASSERT_EQ(
      fake_->ArmFault({.method = "GET",
                       .path = "/ipam/v1/stacks/*/network_policies/*",
                       .status = 200,
                       .body = R"({"networkPolicy":)" +
                               endtoend::Replace(stored, R"("metadata":)", R"("ignored":)") + "}"}),
      "");
  auto without_metadata = tf_->Refresh(state.value, state.priv);
  EXPECT_EQ(without_metadata.errors, "");
  EXPECT_EQ(without_metadata.value.Attr("labels"), state.value.Attr("labels"));
  EXPECT_EQ(without_metadata.value.Attr("version"), state.value.Attr("version"));

  // A priority the API cannot hold is refused before anything is sent.
  std::string json = PolicyJson("web tier", "web");
  json = endtoend::Replace(json, R"("priority":100)", R"("priority":4294967296)");
  const Value huge = tf_->ConfigFromJson(json);
  int64_t seq = LastSeq();
  auto update = tf_->Apply(state.value, tf_->PlanChange(state.value, huge, state.priv), huge);
  EXPECT_EQ(update.errors,
            "failed to update network policy: priority: 4294967296 does not fit the API's 32-bit "
            "integer field (-2147483648 to 2147483647)");
  EXPECT_EQ(Writes(seq), std::vector<std::string>{});

  ASSERT_EQ(fake_->ArmFault(
                {.method = "PUT", .path = "/ipam/v1/stacks/*/network_policies/*", .status = 500}),
            "");
  const Value changed = Config("web tier, v2");
  update = tf_->Apply(state.value, tf_->PlanChange(state.value, changed, state.priv), changed);
  EXPECT_EQ(update.errors,
            "failed to update network policy: a 500 error was returned from VeltoRune: "
            "\"injected fault\" (request ID " +
                faulted_id() + ")");

  ASSERT_EQ(
      fake_->ArmFault(
          {.method = "DELETE", .path = "/ipam/v1/stacks/*/network_policies/*", .status = 500}),
      "");
  const std::string delete_error = tf_->Destroy(state.value).errors;
  EXPECT_EQ(delete_error,
            "failed to delete network policy: a 500 error was returned from VeltoRune: "
            "\"injected fault\" (request ID " +
                faulted_id() + ")");
  seq = LastSeq();
  EXPECT_EQ(tf_->Destroy(state.value).errors, "");
  EXPECT_EQ(Writes(seq), std::vector<std::string>{"DELETE " + path});
}

}  // namespace
}  // namespace veltorune::workloadtest
