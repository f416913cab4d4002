// The VPC network, subnet and route through the built provider, launched as Terraform launches
// it, against the fake API: Terraform's call sequence with its checks on every answer. Per type:
// create with the exact request body, a no-op second plan, an update in place (PATCH with the
// name and metadata for a network, PUT with the whole record for a subnet or a route), a
// replacement, import by identifier (composite for subnets and routes) followed by a no-op plan,
// and what each does when the API reports the object as not found on read, update and delete.
// Also: the warning for network changes that are not sent, the route's network-slug
// annotation never planned as a change, refused identifiers, and API failures with their texts.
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
constexpr const char* kNetworks = "/ipam/v1/stacks/s1/networks";

class VPCProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    auto fake = fake_api::FakeApi::Start({.client_id = "tf", .client_secret = "vpc-secret"});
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
    network_ = std::make_unique<Core>(*plugin_, "veltorune_compute_vpc_network");
    subnet_ = std::make_unique<Core>(*plugin_, "veltorune_compute_vpc_network_subnet");
    route_ = std::make_unique<Core>(*plugin_, "veltorune_compute_vpc_route");
    ASSERT_EQ(network_->Configure({{"base_url", fake_->base_url()},
                                   {"client_id", "tf"},
                                   {"client_secret", "vpc-secret"},
                                   {"stack_id", "s1"}}),
              "");
  }
  void TearDown() override {
    for (Core* tf : {network_.get(), subnet_.get(), route_.get()}) {
      if (tf) ExpectOnlyToleratedFindings(*tf);
    }
    if (plugin_) {
      EXPECT_TRUE(plugin_->Shutdown().ok());
      const auto exit = plugin_->WaitExit(std::chrono::seconds(5));
      ASSERT_TRUE(exit.has_value());
      EXPECT_TRUE(exit->ok()) << plugin_->StderrTail();
    }
  }

  // Creates what `config` describes; its state.
  static Core::Answer Create(Core& tf, const Value& config) {
    auto plan = tf.PlanChange(tf.Null(), config, "");
    EXPECT_EQ(plan.errors, "");
    EXPECT_EQ(plan.action, Action::kCreate);
    auto state = tf.Apply(tf.Null(), plan, config);
    EXPECT_EQ(state.errors, "");
    return state;
  }
  // The state refreshed, and a plan of `config` on it that must be a no-op.
  static Core::Answer ExpectNoOp(Core& tf, const Core::Answer& state, const Value& config,
                                 const char* what) {
    auto refreshed = tf.Refresh(state.value, state.priv);
    EXPECT_EQ(refreshed.errors, "") << what;
    EXPECT_EQ(tf.PlanChange(refreshed.value, config, refreshed.priv).action, Action::kNoOp) << what;
    return refreshed;
  }
  // An update in place of `state` to `config` with exactly one write `method` of `path`, whose
  // body is `body`; the refreshed state, on which the plan is a no-op.
  Core::Answer UpdateInPlace(Core& tf, const Core::Answer& state, const Value& config,
                             const std::string& method, const std::string& path,
                             const std::string& body) {
    const int64_t seq = LastSeq();
    auto plan = tf.PlanChange(state.value, config, state.priv);
    EXPECT_EQ(plan.action, Action::kUpdate);
    auto updated = tf.Apply(state.value, plan, config);
    EXPECT_EQ(updated.errors, "");
    EXPECT_EQ(updated.warnings, "");
    EXPECT_EQ(Writes(seq), std::vector<std::string>{method + " " + path});
    EXPECT_EQ(LastBody(method), body);
    return ExpectNoOp(tf, updated, config, "after the update");
  }
  // A replacement of `state` by `config`: delete, then create; the new state.
  Core::Answer Replace(Core& tf, const Core::Answer& state, const Value& config,
                       const std::string& old_path, const std::string& create_path) {
    auto plan = tf.PlanChange(state.value, config, state.priv);
    EXPECT_EQ(plan.action, Action::kReplace);
    const int64_t seq = LastSeq();
    EXPECT_EQ(tf.Destroy(state.value).errors, "");
    auto created = tf.Apply(state.value, plan, config);
    EXPECT_EQ(created.errors, "");
    EXPECT_EQ(Writes(seq), (std::vector<std::string>{"DELETE " + old_path, "POST " + create_path}));
    return ExpectNoOp(tf, created, config, "after the replacement");
  }

  // Findings Terraform tolerates for the legacy SDK: after an apply, the version the API moved
  // on; and the annotations of a route, to which the platform adds the network's slug, which
  // plans keep beside the configured ones.
  static void ExpectOnlyToleratedFindings(Core& tf) {
    for (const auto& f : tf.findings()) {
      const bool known = f.starts_with("apply: .version: ") ||
                         f.starts_with("apply: .annotations") ||
                         f.starts_with("plan: .annotations: planned value") ||
                         f.find("for a non-computed attribute") != std::string::npos;
      EXPECT_TRUE(known) << f;
    }
  }

  // The networking API's write requests after journal entry `since`, as "METHOD path".
  std::vector<std::string> Writes(int64_t since) {
    return endtoend::WriteRequests(*fake_, since, "/ipam/");
  }
  std::vector<std::string> Requests(int64_t since) {
    std::vector<std::string> out;
    for (const auto& e : fake_->Journal(since)) {
      if (e.path.starts_with("/ipam/")) out.push_back(e.method + " " + e.path);
    }
    return out;
  }
  std::string LastBody(const std::string& method) {
    std::string body = "?";
    for (const auto& e : fake_->Journal()) {
      if (e.method == method) body = e.body;
    }
    return body;
  }
  // The translated text of the API's error answer to the last `method` request it saw.
  std::string ApiError(const std::string& method, int status, const std::string& message) {
    std::string id = "?";
    for (const auto& e : fake_->Journal()) {
      if (e.method == method && e.path.starts_with("/ipam/")) id = e.request_id;
    }
    return base::Sprintf("a %d error was returned from VeltoRune: \"%s\" (request ID %s)", status,
                         message, id);
  }
  // Terraform meets an update callback that drops the object without a diagnostic as the
  // framework's error that the object was not found (its further advice aside).
  static void ExpectNotFoundAfterUpdate(const Core::Answer& gone, const std::string& type) {
    EXPECT_TRUE(gone.errors.starts_with("Object not found after apply: The " + type +
                                        " object was not found"))
        << gone.errors;
  }
  int64_t LastSeq() { return endtoend::LastSeq(*fake_); }

  // A network "core" on 10.0.0.0/16; its identifier.
  std::string CreateNetwork() {
    const auto state = Create(*network_, NetworkConfig("core", "core", "10.0.0.0/16"));
    return state.value.Attr("id").str();
  }
  Value NetworkConfig(const std::string& name, const std::string& slug, const std::string& root,
                      const std::string& extra = "") {
    return network_->ConfigFromJson(
        base::Sprintf(R"({"name":%q,"slug":%q,"root_subnet":%q,"labels":{"team":"net"}%s})", name,
                      slug, root, extra));
  }

  plugintest::TempDir dir_;
  std::unique_ptr<fake_api::FakeApi> fake_;
  std::unique_ptr<PluginProcess> plugin_;
  std::unique_ptr<Core> network_, subnet_, route_;
};

TEST_F(VPCProtocol, NetworkLifecycle) {
  Value config = NetworkConfig("core", "core", "10.0.0.0/16");
  Core::Answer state = Create(*network_, config);
  ASSERT_FALSE(state.value.is_null());
  const std::string id = state.value.Attr("id").str();
  const std::string path = std::string(kNetworks) + "/" + id;
  EXPECT_EQ(LastBody("POST"),
            R"({"ipFamilies":null,"metadata":{"labels":{"team":"net"}},"name":"core",)"
            R"("rootSubnet":"10.0.0.0/16","slug":"core"})"
            "\n");
  // What the API chose is in state.
  EXPECT_EQ(state.value.Attr("version"), Value::String("1"));
  EXPECT_EQ(state.value.Attr("ip_families").size(), 1u);
  EXPECT_FALSE(state.value.Attr("virtual_network_identifier").is_null());
  state = ExpectNoOp(*network_, state, config, "after create");

  config = NetworkConfig("core-renamed", "core", "10.0.0.0/16");
  state = UpdateInPlace(*network_, state, config, "PATCH", path,
                        R"({"metadata":{"labels":{"team":"net"},"version":"1"},)"
                        R"("name":"core-renamed"})"
                        "\n");

  // Changes the platform does not make: still only the name and the metadata are sent, and a
  // warning says so; the state keeps what the API holds, so the plan shows them again.
  const Value unsent =
      NetworkConfig("core-renamed", "core", "10.1.0.0/16", R"(,"ipv6_subnet":"fd00::/48")");
  auto plan = network_->PlanChange(state.value, unsent, state.priv);
  ASSERT_EQ(plan.action, Action::kUpdate);
  int64_t seq = LastSeq();
  auto updated = network_->Apply(state.value, plan, unsent);
  EXPECT_EQ(updated.errors, "");
  EXPECT_EQ(updated.warnings,
            "Changes not applied: The platform does not change root_subnet, ip_families or "
            "ipv6_subnet once a network exists; the change to root_subnet and ipv6_subnet was "
            "not sent. Replace the network to apply it.");
  EXPECT_EQ(Writes(seq), std::vector<std::string>{"PATCH " + path});
  EXPECT_EQ(LastBody("PATCH"),
            R"({"metadata":{"labels":{"team":"net"},"version":"2"},"name":"core-renamed"})"
            "\n");
  EXPECT_EQ(updated.value.Attr("root_subnet"), Value::String("10.0.0.0/16"));
  EXPECT_EQ(network_->PlanChange(updated.value, unsent, updated.priv).action, Action::kUpdate);
  network_->ClearFindings();  // the unsent changes differ from the plan, as the warning says
  state = ExpectNoOp(*network_, updated, config, "after the unsent changes");

  // More than two IP families are refused before anything is sent.
  const auto three = network_->PlanChange(state.value,
                                          NetworkConfig("core-renamed", "core", "10.0.0.0/16",
                                                        R"(,"ip_families":["IPv6","IPv4","IPv4"])"),
                                          state.priv);
  EXPECT_NE(three.errors.find("Too many list items"), std::string::npos) << three.errors;

  // A new slug replaces the network.
  config = NetworkConfig("core-renamed", "core-2", "10.0.0.0/16");
  state = Replace(*network_, state, config, path, kNetworks);
  const std::string new_id = state.value.Attr("id").str();
  const std::string new_path = std::string(kNetworks) + "/" + new_id;

  // Import by identifier, then nothing to do.
  auto imported = network_->Import(new_id);
  ASSERT_EQ(imported.errors, "");
  for (const char* name : {"name", "slug", "root_subnet", "labels", "version", "ip_families",
                           "virtual_network_identifier"}) {
    EXPECT_EQ(imported.value.Attr(name), state.value.Attr(name)) << name;
  }
  EXPECT_EQ(network_->PlanChange(imported.value, config, imported.priv).action, Action::kNoOp);

  // An update answered 404: the callback drops the network without a diagnostic, and the
  // framework reports the object as gone.
  ASSERT_EQ(
      fake_->ArmFault({.method = "PATCH", .path = "/ipam/v1/stacks/*/networks/*", .status = 404}),
      "");
  const Value renamed = NetworkConfig("core-3", "core-2", "10.0.0.0/16");
  auto gone =
      network_->Apply(state.value, network_->PlanChange(state.value, renamed, state.priv), renamed);
  ExpectNotFoundAfterUpdate(gone, "veltorune_compute_vpc_network");

  // Deleted behind Terraform's back: the refresh drops it.
  ASSERT_EQ(fake_->DeleteObject(new_path), "");
  auto refreshed = network_->Refresh(state.value, state.priv);
  EXPECT_EQ(refreshed.errors, "");
  EXPECT_TRUE(refreshed.value.is_null());
  // A delete answered 404 is a failure, and the network stays in state.
  const std::string refused = network_->Destroy(state.value).errors;
  EXPECT_EQ(refused, "failed to delete network: " +
                         ApiError("DELETE", 404,
                                  base::Sprintf("network %q in stack \"s1\" not found", new_id)));
}

TEST_F(VPCProtocol, SubnetLifecycle) {
  const std::string net = CreateNetwork();
  const std::string subnets = "/ipam/v1alpha/stacks/s1/networks/" + net + "/subnets";
  const auto config = [&](const std::string& prefix, const std::string& extra = "") {
    return subnet_->ConfigFromJson(
        base::Sprintf(R"({"name":"edge","network_id":%q,"prefix":%q%s})", net, prefix, extra));
  };
  Value cfg = config("10.0.1.0/24");
  Core::Answer state = Create(*subnet_, cfg);
  ASSERT_FALSE(state.value.is_null());
  const std::string id = state.value.Attr("id").str();
  ASSERT_TRUE(id.starts_with(net + "/")) << id;
  const std::string sid = id.substr(net.size() + 1);
  const std::string path = subnets + "/" + sid;
  EXPECT_EQ(LastBody("POST"), base::Sprintf(R"({"subnet":{"metadata":{},"name":"edge",)"
                                            R"("networkId":%q,"prefix":"10.0.1.0/24"}})"
                                            "\n",
                                            net));
  EXPECT_EQ(state.value.Attr("slug"), Value::String("edge"));  // chosen by the API
  state = ExpectNoOp(*subnet_, state, cfg, "after create");

  cfg = config("10.0.2.0/24", R"(,"labels":{"tier":"web"})");
  state = UpdateInPlace(*subnet_, state, cfg, "PUT", path,
                        base::Sprintf(R"({"subnet":{"id":%q,"metadata":{"labels":{"tier":"web"},)"
                                      R"("version":"1"},"name":"edge","networkId":%q,)"
                                      R"("prefix":"10.0.2.0/24","slug":"edge"}})"
                                      "\n",
                                      sid, net));

  // A new slug replaces the subnet.
  cfg = config("10.0.2.0/24", R"(,"labels":{"tier":"web"},"slug":"edge-2")");
  state = Replace(*subnet_, state, cfg, path, subnets);
  const std::string new_id = state.value.Attr("id").str();

  // Import by the composite identifier fills network_id too, so the plan has nothing to do.
  auto imported = subnet_->Import(new_id);
  ASSERT_EQ(imported.errors, "");
  EXPECT_EQ(imported.value.Attr("network_id"), Value::String(net));
  for (const char* name : {"name", "slug", "prefix", "labels", "version"}) {
    EXPECT_EQ(imported.value.Attr(name), state.value.Attr(name)) << name;
  }
  EXPECT_EQ(subnet_->PlanChange(imported.value, cfg, imported.priv).action, Action::kNoOp);

  // Identifiers that are not "<network>/<subnet>" are refused before any request.
  int64_t seq = LastSeq();
  for (const auto& [bad, why] : std::vector<std::pair<std::string, std::string>>{
           {net, "found 1 parts instead of 2"},
           {net + "/" + sid + "/x", "found 3 parts instead of 2"},
           {net + "/", "empty network or subnet ID"},
           {net + "/..", "invalid network or subnet ID"}}) {
    EXPECT_EQ(subnet_->Import(bad).errors,
              base::Sprintf("failed to parse subnet ID (%s): %s", bad, why));
  }
  EXPECT_EQ(Requests(seq), std::vector<std::string>{});

  // An update answered 404 drops the subnet without a diagnostic of the callback.
  ASSERT_EQ(
      fake_->ArmFault(
          {.method = "PUT", .path = "/ipam/v1alpha/stacks/*/networks/*/subnets/*", .status = 404}),
      "");
  const Value moved = config("10.0.3.0/24", R"(,"labels":{"tier":"web"},"slug":"edge-2")");
  auto gone =
      subnet_->Apply(state.value, subnet_->PlanChange(state.value, moved, state.priv), moved);
  ExpectNotFoundAfterUpdate(gone, "veltorune_compute_vpc_network_subnet");

  // Deleted behind Terraform's back: the read reports it, naming the identifier it had.
  const std::string new_path = subnets + "/" + new_id.substr(net.size() + 1);
  ASSERT_EQ(fake_->DeleteObject(new_path), "");
  auto refreshed = subnet_->Refresh(state.value, state.priv);
  EXPECT_EQ(refreshed.errors,
            base::Sprintf("failed to get subnet (%s)%s: ", new_id, new_id) +
                ApiError("GET", 404,
                         base::Sprintf("subnet %q not found", new_id.substr(net.size() + 1))));
  const std::string refused = subnet_->Destroy(state.value).errors;
  EXPECT_EQ(refused,
            "failed to delete subnet: " +
                ApiError("DELETE", 404,
                         base::Sprintf("subnet %q not found", new_id.substr(net.size() + 1))));
}

TEST_F(VPCProtocol, RouteLifecycle) {
  const std::string net = CreateNetwork();
  const std::string routes = "/ipam/v1alpha/stacks/s1/networks/" + net + "/routes";
  const std::string selectors = R"("gateway_selectors":[{"interface_selectors":[)"
                                R"({"key":"role","operator":"In","values":["nat"]},)"
                                R"({"key":"zone","operator":"NotIn","values":["b","a"]}]}])";
  const auto config = [&](const std::string& owner, const std::string& gateways) {
    return route_->ConfigFromJson(base::Sprintf(
        R"({"name":"egress","network_id":%q,"destination_prefixes":["0.0.0.0/0","::/0"],)"
        R"("annotations":{"owner":%q}%s})",
        net, owner, gateways));
  };
  Value cfg = config("ops", "," + selectors);
  Core::Answer state = Create(*route_, cfg);
  ASSERT_FALSE(state.value.is_null());
  const std::string id = state.value.Attr("id").str();
  ASSERT_TRUE(id.starts_with(net + "/")) << id;
  const std::string rid = id.substr(net.size() + 1);
  const std::string path = routes + "/" + rid;
  EXPECT_EQ(LastBody("POST"),
            base::Sprintf(R"({"route":{"destinationPrefixes":["0.0.0.0/0","::/0"],)"
                          R"("gatewaySelectors":[{"interfaceSelectors":[{"key":"role",)"
                          R"("operator":"In","values":["nat"]},{"key":"zone","operator":)"
                          R"("NotIn","values":["b","a"]}]}],"metadata":{"annotations":{)"
                          R"("owner":"ops"}},"name":"egress","networkId":%q,"statuses":null}})"
                          "\n",
                          net));
  // The platform adds the network's slug as an annotation; no plan shows it as a change.
  const Value* slug = state.value.Attr("annotations").FindKey("veltorune.com/network-slug");
  ASSERT_NE(slug, nullptr);
  EXPECT_EQ(*slug, Value::String("core"));
  state = ExpectNoOp(*route_, state, cfg, "after create");

  // Another annotation changes and the gateways go: the whole route by PUT, with [] for them.
  cfg = config("dev", "");
  state = UpdateInPlace(
      *route_, state, cfg, "PUT", path,
      base::Sprintf(R"({"route":{"destinationPrefixes":["0.0.0.0/0","::/0"],)"
                    R"("gatewaySelectors":[],"id":%q,"metadata":{"annotations":{"owner":"dev",)"
                    R"("veltorune.com/network-slug":"core"},"version":"1"},"name":"egress",)"
                    R"("networkId":%q,"slug":"egress","statuses":null}})"
                    "\n",
                    rid, net));
  EXPECT_EQ(state.value.Attr("gateway_selectors").size(), 0u);
  EXPECT_EQ(state.value.Attr("annotations").size(), 2u);

  // The gateways come back in the API's order; a new slug replaces the route.
  cfg = route_->ConfigFromJson(base::Sprintf(
      R"({"name":"egress","network_id":%q,"slug":"egress-2","destination_prefixes":["0.0.0.0/0"],%s})",
      net, selectors));
  state = Replace(*route_, state, cfg, path, routes);
  const auto gateways = state.value.Attr("gateway_selectors");
  ASSERT_EQ(gateways.size(), 1u);
  EXPECT_EQ(gateways.items()[0].Attr("interface_selectors").size(), 2u);
  const std::string new_id = state.value.Attr("id").str();

  auto imported = route_->Import(new_id);
  ASSERT_EQ(imported.errors, "");
  EXPECT_EQ(imported.value.Attr("network_id"), Value::String(net));
  EXPECT_EQ(route_->PlanChange(imported.value, cfg, imported.priv).action, Action::kNoOp);
  EXPECT_EQ(route_->Import(rid).errors,
            base::Sprintf("failed to parse route ID (%s): found 1 parts instead of 2", rid));

  // Update answered 404, deleted behind Terraform's back, delete answered 404.
  ASSERT_EQ(
      fake_->ArmFault(
          {.method = "PUT", .path = "/ipam/v1alpha/stacks/*/networks/*/routes/*", .status = 404}),
      "");
  const Value renamed = route_->ConfigFromJson(base::Sprintf(
      R"({"name":"egress-3","network_id":%q,"slug":"egress-2","destination_prefixes":["0.0.0.0/0"],%s})",
      net, selectors));
  auto gone =
      route_->Apply(state.value, route_->PlanChange(state.value, renamed, state.priv), renamed);
  ExpectNotFoundAfterUpdate(gone, "veltorune_compute_vpc_route");
  ASSERT_EQ(fake_->DeleteObject(routes + "/" + new_id.substr(net.size() + 1)), "");
  auto refreshed = route_->Refresh(state.value, state.priv);
  EXPECT_EQ(
      refreshed.errors,
      base::Sprintf("failed to get route (%s)%s: ", new_id, new_id) +
          ApiError("GET", 404, base::Sprintf("route %q not found", new_id.substr(net.size() + 1))));
  const std::string refused = route_->Destroy(state.value).errors;
  EXPECT_EQ(refused,
            "failed to delete route: " +
                ApiError("DELETE", 404,
                         base::Sprintf("route %q not found", new_id.substr(net.size() + 1))));
}

TEST_F(VPCProtocol, APIFailuresAreShownWithTheirTexts) {
  // A refused network: nothing in state, the field violations in the text.
  ASSERT_EQ(
      fake_->ArmFault({.method = "POST",
                       .path = "/ipam/v1/stacks/*/networks",
                       .status = 400,
                       .body = R"({"code":3,"message":"invalid network","details":[)"
                               R"({"@type":"veltorune.rpc.BadRequest","fieldViolations":[)"
                               R"({"field":"rootSubnet","description":"overlaps"}]},)"
                               R"({"@type":"veltorune.rpc.RequestInfo","requestId":"r-7"}]})"}),
      "");
  const Value config = NetworkConfig("core", "core", "10.0.0.0/16");
  auto refused =
      network_->Apply(network_->Null(), network_->PlanChange(network_->Null(), config, ""), config);
  EXPECT_EQ(refused.errors,
            "failed to create network: a 400 error was returned from VeltoRune: \"invalid "
            "network\". The following fields have errors: rootSubnet: overlaps (request ID r-7)");
  EXPECT_TRUE(refused.value.is_null());

  // A subnet or a route on a network that does not exist.
  const Value subnet =
      subnet_->ConfigFromJson(R"({"name":"edge","network_id":"nope","prefix":"10.0.1.0/24"})");
  std::string errors =
      subnet_->Apply(subnet_->Null(), subnet_->PlanChange(subnet_->Null(), subnet, ""), subnet)
          .errors;
  EXPECT_EQ(errors, "failed to create network subnet: " +
                        ApiError("POST", 404, "network \"nope\" in stack \"s1\" not found"));
  const Value route = route_->ConfigFromJson(
      R"({"name":"egress","network_id":"nope","destination_prefixes":["0.0.0.0/0"]})");
  errors =
      route_->Apply(route_->Null(), route_->PlanChange(route_->Null(), route, ""), route).errors;
  EXPECT_EQ(errors, "failed to create route: " +
                        ApiError("POST", 404, "network \"nope\" in stack \"s1\" not found"));

  // Failing reads keep the state.
  const std::string net = CreateNetwork();
  const Value sub_cfg = subnet_->ConfigFromJson(
      base::Sprintf(R"({"name":"edge","network_id":%q,"prefix":"10.0.1.0/24"})", net));
  const auto sub = Create(*subnet_, sub_cfg);
  ASSERT_EQ(
      fake_->ArmFault(
          {.method = "GET", .path = "/ipam/v1alpha/stacks/*/networks/*/subnets/*", .status = 500}),
      "");
  errors = subnet_->Refresh(sub.value, sub.priv).errors;
  EXPECT_EQ(errors, "failed to read subnet: " + ApiError("GET", 500, "injected fault"));
  ASSERT_EQ(
      fake_->ArmFault({.method = "GET", .path = "/ipam/v1/stacks/*/networks/*", .status = 503}),
      "");
  const auto net_state = network_->Import(net);
  EXPECT_EQ(net_state.errors, "failed to read network: " + ApiError("GET", 503, "injected fault"));
}

// Answers that lack what the callbacks rely on are errors, never an empty identifier in state;
// a network without metadata keeps the labels and version held; absent elements of the API's
// selector lists are skipped.
TEST_F(VPCProtocol, IncompleteAnswers) {
  const Value net_cfg = NetworkConfig("core", "core", "10.0.0.0/16");
  ASSERT_EQ(fake_->ArmFault({.method = "POST",
                             .path = "/ipam/v1/stacks/*/networks",
                             .status = 200,
                             .body = R"({"network":{"name":"core"}})"}),
            "");
  auto created = network_->Apply(network_->Null(),
                                 network_->PlanChange(network_->Null(), net_cfg, ""), net_cfg);
  EXPECT_EQ(created.errors,
            "failed to create network: the API answered without the network's identifier");
  EXPECT_TRUE(created.value.is_null());

  const auto network = Create(*network_, net_cfg);
  const std::string net = network.value.Attr("id").str();
  ASSERT_EQ(
      fake_->ArmFault({.method = "GET",
                       .path = "/ipam/v1/stacks/*/networks/*",
                       .status = 200,
                       .body = R"({"network":{"name":"core","slug":"core",)"
                               R"("rootSubnet":"10.0.0.0/16","ipFamilies":["IPv4","IPv6"]}})"}),
      "");
  const auto bare = network_->Refresh(network.value, network.priv);
  ASSERT_EQ(bare.errors, "");
  EXPECT_EQ(bare.value.Attr("labels"), network.value.Attr("labels"));
  EXPECT_EQ(bare.value.Attr("version"), Value::String("1"));
  EXPECT_EQ(bare.value.Attr("ip_families").size(), 2u);

  const Value sub_cfg = subnet_->ConfigFromJson(
      base::Sprintf(R"({"name":"edge","network_id":%q,"prefix":"10.0.1.0/24"})", net));
  ASSERT_EQ(fake_->ArmFault({.method = "POST",
                             .path = "/ipam/v1alpha/stacks/*/networks/*/subnets",
                             .status = 200,
                             .body = R"({"subnet":{"id":"s9","name":"edge"}})"}),
            "");
  EXPECT_EQ(
      subnet_->Apply(subnet_->Null(), subnet_->PlanChange(subnet_->Null(), sub_cfg, ""), sub_cfg)
          .errors,
      "failed to create network subnet: the API answered without the subnet's identifier");

  const Value route_cfg = route_->ConfigFromJson(
      base::Sprintf(R"({"name":"egress","network_id":%q,"destination_prefixes":["0.0.0.0/0"],)"
                    R"("gateway_selectors":[{"interface_selectors":[{"key":"role","operator":"In",)"
                    R"("values":["nat"]}]}]})",
                    net));
  const auto route = Create(*route_, route_cfg);
  ASSERT_EQ(fake_->ArmFault({.method = "GET",
                             .path = "/ipam/v1alpha/stacks/*/networks/*/routes/*",
                             .status = 200,
                             .body = R"({"route":{"name":"egress","slug":"egress",)"
                                     R"("destinationPrefixes":["0.0.0.0/0"],"gatewaySelectors":)"
                                     R"([null,{"interfaceSelectors":[null,{"key":"role",)"
                                     R"("operator":"In","values":["nat"]}]}]}})"}),
            "");
  const auto sparse = route_->Refresh(route.value, route.priv);
  ASSERT_EQ(sparse.errors, "");
  EXPECT_EQ(sparse.value.Attr("gateway_selectors"), route.value.Attr("gateway_selectors"));
  ASSERT_EQ(fake_->ArmFault({.method = "GET",
                             .path = "/ipam/v1alpha/stacks/*/networks/*/routes/*",
                             .status = 200,
                             .body = "{}"}),
            "");
  EXPECT_EQ(route_->Refresh(route.value, route.priv).errors,
            "failed to read route: the API answered without the route");
}

}  // namespace
}  // namespace veltorune::workloadtest
