// The workload resource's schema as the framework checks and plans it (limits, conflicts,
// defaults, the annotations comparison), and its callbacks against a scripted workload API:
// the requests they send, PUT or PATCH, not-found handling, exact diagnostic texts, and the
// paged instance reading with its guards.
#include "provider/resource_veltorune_compute_workload.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "api/workload/workload_client/quorlane_client.h"
#include "openapi/record.h"
#include "provider/config.h"
#include "provider/provider.h"
#include "provider/resource_veltorune_compute_workload_instance.h"
#include "provider/testing/scripted_transport.h"
#include "sdk/codec.h"
#include "sdk/testing/oracle.h"
#include "sdk/testing/resource_data.h"

namespace veltorune::provider {
namespace {

using sdk::AnyList;
using sdk::AnyMap;

// The resource tree is built once and its holder is never freed, so the returned reference stays
// valid for the whole test run and the tests share one schema.
const sdk::SchemaMap& WorkloadSchema() {
  static const auto* r = new std::shared_ptr<const sdk::Resource>(resourceComputeWorkload());
  return (*r)->Schema;
}

AnyMap Selector() { return {{"key", "geo.code"}, {"operator", "In"}, {"values", AnyList{"LAX"}}}; }

// A configuration with one container and one target, which the tests copy and alter. Its
// `secret_value` matters: the create test looks for it in the request and again in the data after
// the read, although the scripted answer leaves it out.
AnyMap WorkloadConfig() {
  return {
      {"name", "web"},
      {"slug", "web"},
      {"network_interface", AnyList{AnyMap{{"network", "default"}}}},
      {"target",
       AnyList{AnyMap{{"name", "lax"}, {"min_replicas", 1}, {"selector", AnyList{Selector()}}}}},
      {"container",
       AnyList{AnyMap{{"name", "app"},
                      {"image", "nginx"},
                      {"env", AnyList{AnyMap{{"key", "K"}, {"secret_value", "s3cret"}}}},
                      {"resources", AnyList{AnyMap{{"requests", AnyMap{{"cpu", "1"}}}}}}}}},
  };
}

// ---- Schema ----

TEST(ComputeWorkloadSchema, PassesTheFrameworksDefinitionChecks) {
  // The definition is checked twice: alone, then through the provider, which also shows that the
  // resource is registered under its type name.
  EXPECT_EQ(resourceComputeWorkload()->InternalValidate(true), nullptr);
  auto p = Provider();
  ASSERT_TRUE(p->ResourcesMap.count("veltorune_compute_workload"));
  EXPECT_EQ(p->InternalValidate(), nullptr);
}

TEST(ComputeWorkloadSchema, DefaultsHoldAValue) {
  AnyMap c = WorkloadConfig();
  // A default inside a nested block can be read only where the block itself exists, so the
  // container is replaced by one that holds a port, a liveness probe and an empty security
  // context.
  c["container"] = AnyList{
      AnyMap{{"name", "app"},
             {"image", "nginx"},
             {"resources", AnyList{AnyMap{{"requests", AnyMap{{"cpu", "1"}}}}}},
             {"port", AnyList{AnyMap{{"name", "http"}, {"port", 80}}}},
             {"liveness_probe", AnyList{AnyMap{{"success_threshold", 1},
                                               {"failure_threshold", 1},
                                               {"http_get", AnyList{AnyMap{{"port", 80}}}}}}},
             {"security_context", AnyList{AnyMap{}}}}};
  c["volume_claim"] =
      AnyList{AnyMap{{"name", "v"}, {"resources", AnyList{AnyMap{{"requests", AnyMap{}}}}}}};
  auto d = sdk::testing::TestResourceDataRaw(WorkloadSchema(), c);
  const struct {
    const char* key;
    sdk::Any want;
  } cases[] = {
      {"container.0.port.0.protocol", "tcp"},
      {"container.0.port.0.enable_implicit_network_policy", false},
      {"container.0.liveness_probe.0.http_get.0.path", "/"},
      {"container.0.liveness_probe.0.http_get.0.scheme", "http"},
      {"container.0.liveness_probe.0.initial_delay_seconds", 0},
      {"container.0.liveness_probe.0.timeout_seconds", 10},
      {"container.0.liveness_probe.0.period_seconds", 60},
      {"container.0.security_context.0.run_as_user", ""},
      {"volume_claim.0.storage_class", "veltorune-edge/network-standard"},
      {"target.0.deployment_scope", "cityCode"},
      {"network_interface.0.enable_one_to_one_nat", true},
  };
  for (const auto& tc : cases) {
    // `GetOkExists` reports whether a value is set even if it is the zero value. That matters for
    // the defaults `false`, `0` and `""`, which the value alone could not tell from an attribute
    // without a default.
    const auto [v, exists] = d.GetOkExists(tc.key);
    EXPECT_TRUE(exists) << tc.key;
    EXPECT_EQ(v, tc.want) << tc.key;
  }
}

// The framework's validation of a configuration given as cty JSON (blocks may be left out).
class Validation {
 public:
  Validation() : server_(sdk::rpc::NewProviderServer(Provider())) {
    // The value type is derived from the schema that the server publishes, so the JSON below is
    // decoded against the very attributes that the provider declares.
    block_ = server_->GetProviderSchema().resource_schemas.at("veltorune_compute_workload").block;
    type_ = sdk::testing::ImpliedType(block_);
  }
  // Takes one configuration from JSON to a typed value, turns its null blocks into empty lists,
  // encodes it as MessagePack and sends it through the provider server's validation. The result is
  // the summaries in the order reported; an empty vector means that the configuration was
  // accepted.
  std::vector<std::string> Errors(const std::string& json) {
    auto v = sdk::DecodeJson(json, type_);
    EXPECT_TRUE(v.ok()) << base::ErrorText(v.error());
    sdk::rpc::ValidateResourceTypeConfigRequest req;
    req.type_name = "veltorune_compute_workload";
    req.config.msgpack = sdk::EncodeMsgpack(EmptyBlocks(*v));
    std::vector<std::string> out;
    for (const auto& d : server_->ValidateResourceTypeConfig(req).diagnostics) {
      out.push_back(d.summary);
    }
    return out;
  }

 private:
  // Null lists of objects (blocks) become empty ones, as in a configuration without them.
  static sdk::Value EmptyBlocks(const sdk::Value& v) {
    const sdk::Type& t = v.type();
    if (t.kind() == sdk::Type::Kind::kObject && v.is_known()) {
      std::vector<std::pair<std::string, sdk::Value>> attrs;
      // The type's attributes and the value's attributes are walked by the same index, so each
      // name is paired with its own value, and blocks nested at any depth are reached by the
      // recursion.
      for (size_t i = 0; i < t.attrs().size(); ++i) {
        attrs.emplace_back(t.attrs()[i].first, EmptyBlocks(v.attrs()[i]));
      }
      return sdk::Value::Object(t, std::move(attrs));
    }
    // Only lists of objects stand for blocks. A null list of strings, such as an unset `command`,
    // falls through to the last return and stays null, as an attribute left out should.
    if (t.kind() == sdk::Type::Kind::kList && t.elem().kind() == sdk::Type::Kind::kObject) {
      if (v.is_null()) return sdk::Value::Empty(t);
      sdk::ValueList items;
      for (const auto& e : v.items()) items.push_back(EmptyBlocks(e));
      return sdk::Value::List(t.elem(), std::move(items));
    }
    return v;
  }

  std::unique_ptr<sdk::rpc::ProviderServer> server_;
  sdk::rpc::SchemaBlock block_;
  sdk::Type type_;
};

TEST(ComputeWorkloadSchema, LimitsAndConflicts) {
  Validation v;
  // The base holds the required arguments without the outer braces, so that each case can append
  // its own blocks before the object is closed.
  const std::string base =
      R"("name":"w","slug":"w","network_interface":[{"network":"n"}],)"
      R"("target":[{"name":"t","min_replicas":1,"selector":[{"key":"k","operator":"In","values":["v"]}]}])";
  const std::string res = R"("resources":[{"requests":{"cpu":"1"}}])";
  const std::string vm = R"({"name":"v","image":"i",)" + res + "}";
  const std::string dns = R"("dns":[{}])";
  // Each conflict is expected twice because both blocks of the pair report it: `container`
  // together with `virtual_machine` gives two diagnostics, not one. The last case shows that a
  // container with a `command` and no probe raises nothing.
  const struct {
    std::string extra;
    std::vector<std::string> want;
  } cases[] = {
      {"", {}},
      {R"("container":[{"name":"c","image":"i",)" + res + R"(}],"virtual_machine":[)" + vm + "]",
       {"Conflicting configuration arguments", "Conflicting configuration arguments"}},
      {R"("container_runtime_environment":[{)" + dns +
           R"(}],"virtual_machine_runtime_environment":[{)" + dns + "}]",
       {"Conflicting configuration arguments", "Conflicting configuration arguments"}},
      {R"("virtual_machine":[)" + vm + "," + vm + "]", {"Too many list items"}},
      {R"("container_runtime_environment":[{"dns":[{},{}]}])", {"Too many list items"}},
      {R"("container":[{"name":"c","image":"i",)" + res +
           R"(,"liveness_probe":[{"success_threshold":1,"failure_threshold":1,)"
           R"("http_get":[{"port":1},{"port":2}]}]}])",
       {"Too many list items"}},
      {R"("container":[{"name":"c","image":"i",)" + res + R"(,"command":["a"]}])", {}},
  };
  for (const auto& c : cases) {
    // The comma is added only when there is something to append; after the bare base it would
    // leave a trailing comma, which is not valid JSON.
    EXPECT_EQ(v.Errors("{" + base + (c.extra.empty() ? "" : "," + c.extra) + "}"), c.want)
        << c.extra;
  }
  // Written out in full because the base already has a `network_interface`, and appending a second
  // one would repeat the key. Three address families exceed the limit and give exactly one error.
  const std::string three_families =
      R"({"name":"w","slug":"w","network_interface":[{"network":"n","ip_families":["a","b","c"]}],)"
      R"("target":[{"name":"t","min_replicas":1,"selector":[{"key":"k","operator":"In","values":["v"]}]}]})";
  EXPECT_EQ(v.Errors(three_families), std::vector<std::string>{"Too many list items"});
  // An empty list where at least one item is required.
  const std::string term = R"({"key":"k","operator":"In","values":["v"]})";
  // The target is left without its closing brace so that a case can add further fields to it. The
  // first case closes it at once with `}]}`, while the `scale_settings` case appends its block
  // first.
  const std::string target = R"({"name":"t","min_replicas":1,"selector":[)" + term + "]";
  // The expected text depends on what is empty. An empty list of blocks counts as a block that was
  // not given, hence "Missing required argument"; `values` is a list of strings, so an empty one
  // is present but too short.
  const struct {
    std::string json;
    const char* want;
  } empty_lists[] = {
      {R"({"name":"w","slug":"w","network_interface":[],"target":[)" + target + "}]}",
       "Missing required argument"},
      {R"({"name":"w","slug":"w","network_interface":[{"network":"n"}],"target":[]})",
       "Missing required argument"},
      {R"({"name":"w","slug":"w","network_interface":[{"network":"n"}],"target":[{"name":"t",)"
       R"("min_replicas":1,"selector":[]}]})",
       "Missing required argument"},
      {R"({"name":"w","slug":"w","network_interface":[{"network":"n"}],"target":[)" + target +
           R"(,"scale_settings":[{"metrics":[]}]}]})",
       "Missing required argument"},
      {R"({"name":"w","slug":"w","network_interface":[{"network":"n"}],"target":[{"name":"t",)"
       R"("min_replicas":1,"selector":[{"key":"k","operator":"In","values":[]}]}]})",
       "Not enough list items"},
  };
  for (const auto& c : empty_lists) {
    EXPECT_EQ(v.Errors(c.json), std::vector<std::string>{c.want}) << c.json;
  }
}

TEST(ComputeWorkloadSchema, AnnotationsDifferingOnlyUnderThePlatformsKeyAreNoChange) {
  // The ignored key is taken from the provider's own list, so the test keeps working if that key
  // is spelled differently later.
  const std::string kIgnored(ignoredWorkloadAnnotations().at(0));
  // The first two cases drop or alter the ignored key alone and must show no change. The third
  // also changes `a` from 1 to 2 and the fourth adds `b`, and one such difference is enough for a
  // change.
  const struct {
    AnyMap held, configured;
    bool change;
  } cases[] = {
      {{{"a", "1"}, {kIgnored, "10.0.0.0/24"}}, {{"a", "1"}}, false},
      {{{"a", "1"}, {kIgnored, "x"}}, {{"a", "1"}, {kIgnored, "y"}}, false},
      {{{"a", "1"}, {kIgnored, "x"}}, {{"a", "2"}}, true},
      {{{"a", "1"}}, {{"a", "1"}, {"b", "2"}}, true},
  };
  for (const auto& c : cases) {
    // State and configuration start out equal, so the annotations are the one configured attribute
    // that can differ between them.
    AnyMap state = WorkloadConfig(), config = WorkloadConfig();
    state["id"] = "w1";
    state["annotations"] = c.held;
    config["annotations"] = c.configured;
    auto d = sdk::testing::TestResourceDataUpdate(WorkloadSchema(), state, config);
    // The whole change is shown, the ignored key's removal included, or none of it.
    const auto want = c.change ? sdk::Any(c.configured) : sdk::Any(c.held);
    EXPECT_EQ(d.Get("annotations"), want) << base::Sprintf("%v -> %v", c.held, c.configured);
  }
}

// ---- Callbacks against a scripted API ----

using testing::ScriptedTransport;

// The body of an API error. The request identifier `req-7` in its details is what the expected
// diagnostics show as `(request ID req-7)`, and `%q` quotes the message so that it stays valid
// JSON.
std::string Status(int code, const std::string& message) {
  return base::Sprintf(R"({"code":%d,"message":%q,"details":[{"@type":)"
                       R"("veltorune.rpc.RequestInfo","requestId":"req-7"}]})",
                       code, message);
}

// The workload that the API answers with. Its version `4` is what the tests expect in state
// afterwards, and its `env` names `K` without a value, so a secret found after a read must have
// come from the data held before.
const char* kWorkload =
    R"({"workload":{"id":"w1","name":"web","slug":"web","metadata":{"version":"4"},"spec":{)"
    R"("containers":{"app":{"image":"nginx","env":{"K":{}},"resources":{"requests":{"cpu":"1"}}}},)"
    R"("networkInterfaces":[{"network":"default","enableOneToOneNat":true}]},)"
    R"("targets":{"lax":{"spec":{"deploymentScope":"cityCode","deployments":{"minReplicas":1,)"
    R"("selectors":[{"key":"geo.code","operator":"In","values":["LAX"]}]}}}}}})";

// One page of `count` instances numbered from `first`: `Page(50, 50, ...)` holds `i-50` to `i-99`.
// A count of zero gives an empty result list.
std::string Page(int first, int count, std::string end_cursor, bool next) {
  std::string results;
  for (int i = first; i < first + count; ++i) {
    // The comma goes before each item but the first, which is recognised by `results` still being
    // empty.
    results +=
        base::Sprintf(R"(%s{"name":"i-%d","phase":"RUNNING"})", results.empty() ? "" : ",", i);
  }
  return base::Sprintf(R"({"pageInfo":{"endCursor":%q,"hasNextPage":%v},"results":[%s]})",
                       end_cursor, next, results);
}

class Callbacks : public ::testing::Test {
 public:
  // `api_` already exists here because its member initializer runs before the constructor body.
  // The client inside the configuration thus talks to the scripted transport, and the callbacks
  // reach it through `meta_`.
  Callbacks() {
    auto config = std::make_shared<Config>();
    config->StackID = "s1";
    config->quorlane = workload_client::New(api_, nullptr);
    meta_ = sdk::Meta::Of(config);
  }

  // Resource data for a create of WorkloadConfig(), or an update to WorkloadConfig() from `state`.
  sdk::ResourceData ForCreate() {
    return sdk::testing::TestResourceDataRaw(WorkloadSchema(), WorkloadConfig());
  }
  // The name changes from `web` to `web2` so that there is something to update. The version is put
  // in the state alone, and the test picks the request with it: `"4"` leads to a PUT, an empty one
  // to a PATCH.
  sdk::ResourceData ForUpdate(const std::string& version) {
    AnyMap state = WorkloadConfig();
    state["id"] = "w1";
    state["version"] = version;
    AnyMap config = WorkloadConfig();
    config["name"] = "web2";
    return sdk::testing::TestResourceDataUpdate(WorkloadSchema(), state, config);
  }
  // State and configuration are equal, so no change is planned. The single instance named `old` is
  // a marker: if it is still there after a read, the instances were not written.
  sdk::ResourceData ForRead() {
    AnyMap state = WorkloadConfig();
    state["id"] = "w1";
    state["version"] = "4";
    state["instances"] = AnyList{AnyMap{{"name", "old"}}};
    return sdk::testing::TestResourceDataUpdate(WorkloadSchema(), state, state);
  }

  // Joins the summaries with ` | ` so that one string comparison covers both the texts and their
  // number; an empty string means no diagnostics. It also checks that each one is an error without
  // detail text.
  static std::string Summaries(const sdk::diag::Diagnostics& diags) {
    std::string out;
    for (const auto& d : diags) {
      EXPECT_EQ(d.Severity, sdk::diag::Error);
      EXPECT_EQ(d.Detail, "");
      out += (out.empty() ? "" : " | ") + d.Summary;
    }
    return out;
  }
  // The operation names in the order sent, which lets a test show that a request was not made as
  // well as that it was.
  std::vector<std::string> Sent() const {
    std::vector<std::string> out;
    for (const auto& c : api_->calls) out.push_back(c.id);
    return out;
  }

  std::shared_ptr<ScriptedTransport> api_ = std::make_shared<ScriptedTransport>();
  sdk::Meta meta_;
  base::ContextPtr ctx_ = base::Context::Background();
};

using Ops = std::vector<std::string>;

TEST_F(Callbacks, CreatePostsThenReadsTheWorkloadAndItsInstances) {
  // The answers are used up in the order queued: the first for the POST, the second for the read
  // of the workload, the third for its one page of instances.
  api_->Answer(200, kWorkload);
  api_->Answer(200, kWorkload);
  api_->Answer(200, Page(0, 2, "c1", false));
  auto d = ForCreate();
  EXPECT_EQ(Summaries(resourceComputeWorkloadCreate(ctx_, d, meta_)), "");
  EXPECT_EQ(Sent(), (Ops{"CreateWorkload", "GetWorkload", "GetWorkloadInstances"}));
  EXPECT_EQ(api_->calls[0].path, (std::map<std::string, std::string>{{"stack_id", "s1"}}));
  // The secret must go out in the request, as this is where the API learns it.
  EXPECT_NE(api_->calls[0].body.find(R"("env":{"K":{"secretValue":"s3cret"}})"), std::string::npos)
      << api_->calls[0].body;
  EXPECT_EQ(api_->calls[1].path.at("workload_id"), "w1");
  EXPECT_EQ(d.Id(), "w1");
  EXPECT_EQ(d.Get("version").String(), "4");
  // The scripted answer holds no secret, so the read has to carry over the configured value;
  // otherwise the next plan would show a difference.
  EXPECT_EQ(d.Get("container.0.env.0.secret_value").String(), "s3cret");
  EXPECT_EQ(d.Get("instances.#").Int(), 2);
  EXPECT_EQ(d.Get("instances.1.phase").String(), "RUNNING");
}

TEST_F(Callbacks, Failures) {
  const std::string k500 = R"(a 500 error was returned from VeltoRune: "boom" (request ID req-7))";
  // Each row scripts the answers, prepares the data and runs one callback, then states the joined
  // diagnostics, the identifier left behind and the requests sent. An empty `id_after` means that
  // the resource is not, or no longer, in state.
  const struct {
    const char* name;
    std::vector<std::pair<int, std::string>> answers;
    std::function<sdk::diag::Diagnostics(Callbacks&, sdk::ResourceData&)> run;
    std::function<sdk::ResourceData(Callbacks&)> data;
    std::string want;
    std::string id_after;
    Ops ops;
  } cases[] = {
      {"create refused: no identifier, no read",
       {{500, Status(13, "boom")}},
       [](Callbacks& t, sdk::ResourceData& d) {
         return resourceComputeWorkloadCreate(t.ctx_, d, t.meta_);
       },
       [](Callbacks& t) { return t.ForCreate(); },
       "failed to create compute workload: " + k500,
       "",
       {"CreateWorkload"}},
      {"create answered without the workload",
       {{200, "{}"}},
       [](Callbacks& t, sdk::ResourceData& d) {
         // A success status alone is not enough: without an identifier there is nothing to read or
         // to keep in state, so no second request is made.
         return resourceComputeWorkloadCreate(t.ctx_, d, t.meta_);
       },
       [](Callbacks& t) { return t.ForCreate(); },
       "failed to create compute workload: the API answered without the workload's identifier",
       "",
       {"CreateWorkload"}},
      {"the read ending a create finds nothing: an error, the identifier stays",
       {{200, kWorkload}, {404, Status(5, "workload not found")}},
       [](Callbacks& t, sdk::ResourceData& d) {
         // The identifier is set before the closing read, so the workload just created stays
         // tracked although the read fails. The same 404 on a plain read clears the identifier
         // instead.
         return resourceComputeWorkloadCreate(t.ctx_, d, t.meta_);
       },
       [](Callbacks& t) { return t.ForCreate(); },
       R"(failed to read compute workload: a 404 error was returned from VeltoRune: "workload )"
       R"(not found" (request ID req-7))",
       "w1",
       {"CreateWorkload", "GetWorkload"}},
      {"read of a workload gone: it leaves state, no diagnostic",
       {{404, Status(5, "gone")}},
       [](Callbacks& t, sdk::ResourceData& d) {
         return resourceComputeWorkloadRead(t.ctx_, d, t.meta_);
       },
       [](Callbacks& t) { return t.ForRead(); },
       "",
       "",
       {"GetWorkload"}},
      {"read refused",
       {{401, Status(16, "bad token")}},
       [](Callbacks& t, sdk::ResourceData& d) {
         return resourceComputeWorkloadRead(t.ctx_, d, t.meta_);
       },
       [](Callbacks& t) { return t.ForRead(); },
       R"(failed to read compute workload: a 401 error was returned from VeltoRune: "bad token" )"
       R"((request ID req-7))",
       "w1",
       {"GetWorkload"}},
      {"read answered without a spec",
       {{200, R"({"workload":{"id":"w1","name":"web"}})"}},
       [](Callbacks& t, sdk::ResourceData& d) {
         // An incomplete answer is an error, not a missing workload, so the identifier stays.
         return resourceComputeWorkloadRead(t.ctx_, d, t.meta_);
       },
       [](Callbacks& t) { return t.ForRead(); },
       "failed to read compute workload: the API answered with a workload without its spec",
       "w1",
       {"GetWorkload"}},
      {"update of a workload gone: it leaves state",
       {{404, Status(5, "gone")}},
       [](Callbacks& t, sdk::ResourceData& d) {
         // The held version `4` selects the replacement, hence `PutWorkload` in the expected
         // operations.
         return resourceComputeWorkloadUpdate(t.ctx_, d, t.meta_);
       },
       [](Callbacks& t) { return t.ForUpdate("4"); },
       "",
       "",
       {"PutWorkload"}},
      {"update refused",
       {{409, Status(6, "stale version")}},
       [](Callbacks& t, sdk::ResourceData& d) {
         // No version is held here, so the request refused is the PATCH. The identifier survives
         // because a 409 does not say that the workload is gone.
         return resourceComputeWorkloadUpdate(t.ctx_, d, t.meta_);
       },
       [](Callbacks& t) { return t.ForUpdate(""); },
       R"(failed to update compute workload: a 409 error was returned from VeltoRune: "stale )"
       R"(version" (request ID req-7))",
       "w1",
       {"UpdateWorkload"}},
      {"the read ending an update finds nothing: an error, the identifier stays",
       {{200, kWorkload}, {404, Status(5, "gone")}},
       [](Callbacks& t, sdk::ResourceData& d) {
         // The PUT succeeded, so a 404 straight after it is reported instead of silently dropping
         // the workload from state.
         return resourceComputeWorkloadUpdate(t.ctx_, d, t.meta_);
       },
       [](Callbacks& t) { return t.ForUpdate("4"); },
       R"(failed to read compute workload: a 404 error was returned from VeltoRune: "gone" )"
       R"((request ID req-7))",
       "w1",
       {"PutWorkload", "GetWorkload"}},
      {"delete of a workload gone counts as deleted",
       {{404, Status(5, "gone")}},
       [](Callbacks& t, sdk::ResourceData& d) {
         return resourceComputeWorkloadDelete(t.ctx_, d, t.meta_);
       },
       [](Callbacks& t) { return t.ForRead(); },
       "",
       "",
       {"DeleteWorkload"}},
      {"delete refused",
       {{500, Status(13, "boom")}},
       [](Callbacks& t, sdk::ResourceData& d) {
         return resourceComputeWorkloadDelete(t.ctx_, d, t.meta_);
       },
       [](Callbacks& t) { return t.ForRead(); },
       "failed to delete compute workload: " + k500,
       "w1",
       {"DeleteWorkload"}},
      {"delete answered 200 is no success",
       {{200, "{}"}},
       [](Callbacks& t, sdk::ResourceData& d) {
         // The client takes a 200 on delete for its default response and returns it as an error.
         // The callback must pass that on and keep the identifier, since the deletion is not
         // confirmed.
         return resourceComputeWorkloadDelete(t.ctx_, d, t.meta_);
       },
       [](Callbacks& t) { return t.ForRead(); },
       "failed to delete compute workload: unexpected success response: content available as "
       "default response in error (status 200): {\"Payload\":{\"details\":null}}",
       "w1",
       {"DeleteWorkload"}},
  };
  for (const auto& c : cases) {
    // A new transport for each row keeps unused answers and recorded calls from reaching the next
    // one. The client inside the shared configuration has to be pointed at it, as it still holds
    // the former transport.
    api_ = std::make_shared<ScriptedTransport>();
    meta_.As<Config>()->quorlane->SetTransport(api_);
    for (const auto& [status, body] : c.answers) api_->Answer(status, body);
    sdk::ResourceData d = c.data(*this);
    // The callback runs inside this expression, so the checks on the identifier and the requests
    // must come after it.
    EXPECT_EQ(Summaries(c.run(*this, d)), c.want) << c.name;
    EXPECT_EQ(d.Id(), c.id_after) << c.name;
    EXPECT_EQ(Sent(), c.ops) << c.name;
  }
}

TEST_F(Callbacks, UpdateReplacesWhenAVersionIsHeldElsePatches) {
  // Both rounds run the same update and differ only in the held version. Each uses up its three
  // answers, so clearing the recorded calls is enough to reuse the transport.
  for (const char* version : {"4", ""}) {
    api_->calls.clear();
    api_->Answer(200, kWorkload);
    api_->Answer(200, kWorkload);
    api_->Answer(200, Page(0, 0, "", false));
    auto d = ForUpdate(version);
    EXPECT_EQ(Summaries(resourceComputeWorkloadUpdate(ctx_, d, meta_)), "");
    ASSERT_EQ(api_->calls.size(), 3u);
    const testing::SentCall& sent = api_->calls[0];
    // `*version` is the first character of the string, which is the terminating zero for `""`, so
    // it is true just for the round that holds a version.
    EXPECT_EQ(sent.id, *version ? "PutWorkload" : "UpdateWorkload");
    EXPECT_EQ(sent.method, *version ? "PUT" : "PATCH");
    EXPECT_EQ(sent.path.at("workload_id"), "w1");
    // The replacement sends the held version back to the API, while the partial update sends empty
    // metadata.
    EXPECT_NE(sent.body.find(*version ? R"("metadata":{"version":"4"})" : R"("metadata":{})"),
              std::string::npos)
        << sent.body;
    EXPECT_NE(sent.body.find(R"("name":"web2")"), std::string::npos) << sent.body;
  }
}

TEST_F(Callbacks, InstancesArePagedFiftyAtATimeAndSetOnce) {
  api_->Answer(200, kWorkload);
  // The cursor contains `/`, `+` and `=`, which have a meaning of their own in a URL. It must come
  // back unchanged in the next request's query, so it has to be escaped on the way.
  api_->Answer(200, Page(0, 50, "c/50+=", true));
  api_->Answer(200, Page(50, 50, "c100", true));
  api_->Answer(200, Page(100, 20, "c120", false));
  auto d = ForRead();
  EXPECT_EQ(Summaries(resourceComputeWorkloadRead(ctx_, d, meta_)), "");
  ASSERT_EQ(api_->calls.size(), 4u);
  // The cursor expected in each of the three page requests; the empty entry means that the
  // parameter is absent, not sent as an empty string.
  const std::vector<std::vector<std::string>> afters = {{}, {"c/50+="}, {"c100"}};
  // Call 0 is the read of the workload itself, so the page requests start at 1 and compare with
  // `afters[i - 1]`.
  for (size_t i = 1; i < 4; ++i) {
    const http::Values& q = api_->calls[i].query;
    EXPECT_EQ(q.at("page_request.first"), std::vector<std::string>{"50"});
    EXPECT_EQ(
        q.count("page_request.after") ? q.at("page_request.after") : std::vector<std::string>{},
        afters[i - 1]);
    EXPECT_EQ(q.count("page_request.filter") + q.count("page_request.sort_by"), 0u);
  }
  // 50 + 50 + 20 instances make 120. The names at both ends show that the pages were appended in
  // order.
  EXPECT_EQ(d.Get("instances.#").Int(), 120);
  EXPECT_EQ(d.Get("instances.0.name").String(), "i-0");
  EXPECT_EQ(d.Get("instances.119.name").String(), "i-119");
}

TEST_F(Callbacks, InstancePagingFailuresLeaveInstancesAsTheyWere) {
  // Each row ends the paging at another point: a failed request, a missing cursor, a repeated
  // cursor and missing page information. In the repeated case the second page answers `c50` to a
  // request sent with `c50`, so following it would bring the same page again.
  const struct {
    const char* name;
    std::vector<std::string> pages;  // answered 200, except a status record (answered 500)
    std::string want;
  } cases[] = {
      {"a later page fails",
       {Page(0, 50, "c50", true), Status(13, "boom")},
       R"(failed to read compute workload instances: a 500 error was returned from VeltoRune: )"
       R"("boom" (request ID req-7))"},
      {"a next page without an end cursor",
       {Page(0, 50, "", true)},
       R"(failed to read compute workload instances: the page after cursor "" claims a next page )"
       R"(but gives no new end cursor (""))"},
      {"a next page at the cursor just sent",
       {Page(0, 50, "c50", true), Page(50, 50, "c50", true)},
       R"(failed to read compute workload instances: the page after cursor "c50" claims a next )"
       R"(page but gives no new end cursor ("c50"))"},
      {"a page without its page information",
       {R"({"results":[]})"},
       "failed to read compute workload instances: the API answered a page without its page "
       "information"},
  };
  for (const auto& c : cases) {
    api_->calls.clear();
    api_->Answer(200, kWorkload);
    // The status to answer with is read off the body: one made by `Status` begins with `{"code"`
    // and gets 500, while the pages begin with another key and get 200.
    for (const auto& p : c.pages) api_->Answer(p.starts_with(R"({"code")") ? 500 : 200, p);
    auto d = ForRead();
    EXPECT_EQ(Summaries(resourceComputeWorkloadRead(ctx_, d, meta_)), c.want) << c.name;
    // One request for the workload plus one for each scripted page, so nothing is asked for after
    // the failure, and no answer is left over for the next row.
    EXPECT_EQ(api_->calls.size(), c.pages.size() + 1) << c.name;
    // What read wrote stays written; instances keep their former value.
    EXPECT_EQ(d.Get("version").String(), "4") << c.name;
    EXPECT_EQ(d.Get("instances.#").Int(), 1) << c.name;
    // In the first and third rows a full page of 50 had already been collected, and still the
    // former instance is the one held.
    EXPECT_EQ(d.Get("instances.0.name").String(), "old") << c.name;
  }
}

TEST_F(Callbacks, NoInstancesIsOneRequestAndAnEmptyList) {
  api_->Answer(200, kWorkload);
  // With `hasNextPage` absent the paging ends after this page, and with `results` absent there is
  // nothing to add. The list is still written, so the `old` instance from `ForRead` disappears.
  api_->Answer(200, R"({"pageInfo":{}})");
  auto d = ForRead();
  EXPECT_EQ(Summaries(resourceComputeWorkloadRead(ctx_, d, meta_)), "");
  EXPECT_EQ(api_->calls.size(), 2u);
  EXPECT_EQ(d.Get("instances.#").Int(), 0);
}

// Import makes no request of its own; it hands on the data with the identifier `w9`, and the other
// attributes are left to a later read.
TEST_F(Callbacks, ImportHandsBackTheGivenIdentifier) {
  auto d = sdk::testing::TestResourceDataRaw(WorkloadSchema(), {});
  d.SetId("w9");
  auto out = resourceComputeWorkloadImportState(ctx_, d, meta_);
  ASSERT_TRUE(out.ok());
  ASSERT_EQ(out->size(), 1u);
  EXPECT_EQ((*out)[0].Id(), "w9");
  EXPECT_TRUE(api_->calls.empty());
}

TEST_F(Callbacks, WithoutAConfiguredProvider) {
  auto d = ForCreate();
  // An empty `Meta` holds no configuration, so the callback stops with its usual "failed to
  // create" prefix followed by the configuration error.
  EXPECT_EQ(Summaries(resourceComputeWorkloadCreate(ctx_, d, sdk::Meta())),
            "failed to create compute workload: the VeltoRune provider is not configured: no "
            "provider configuration reached this resource operation");
}

}  // namespace
}  // namespace veltorune::provider
