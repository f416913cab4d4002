// A network, a subnet on it and a route on it in one configuration of real .tf files, through
// the Terraform CLI where one is installed and tfmini otherwise (skipped when neither is
// there), with the built provider and the fake API behind it: create, a no-op plan, an update
// in place of all three, import of all three into another configuration with a no-op plan
// after it, and destroy. Every step checks the API's write requests and Terraform's exit code,
// and that no fault of the provider was reported.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "test/fake_api/fake_api.h"
#include "test/protocol/plugin_client.h"
#include "test/support/end_to_end.h"

namespace veltorune::vpctest {
namespace {

namespace fs = std::filesystem;
using endtoend::LastSeq;
using endtoend::Replace;
using plugintest::ProcessResult;

constexpr const char* kTerraform = VELTORUNE_TERRAFORM;
constexpr const char* kTfmini = VELTORUNE_TFMINI;
constexpr const char* kProviderDir = VELTORUNE_PROVIDER_DIR;
constexpr const char* kBinary = VELTORUNE_PROVIDER_BINARY;

constexpr const char* kConfiguration = R"(terraform {
  required_providers {
    veltorune = { source = "veltorune/veltorune" }
  }
}

resource "veltorune_compute_vpc_network" "core" {
  name        = "core"
  slug        = "core"
  root_subnet = "10.0.0.0/16"
  labels      = { team = "net" }
}

resource "veltorune_compute_vpc_network_subnet" "edge" {
  name       = "edge"
  network_id = veltorune_compute_vpc_network.core.id
  prefix     = "10.0.1.0/24"
}

resource "veltorune_compute_vpc_route" "egress" {
  name                 = "egress"
  network_id           = veltorune_compute_vpc_network.core.id
  destination_prefixes = ["0.0.0.0/0"]
  annotations          = { owner = "ops" }

  gateway_selectors {
    interface_selectors {
      key      = "role"
      operator = "In"
      values   = ["nat"]
    }
  }
}
)";

// The findings Terraform tolerates for the legacy SDK (tfmini prints them): zero values planned
// for optional attributes, the version moved on by an update, and the route's annotations, to
// which the platform adds the network's slug and which plans keep beside the configured ones.
bool Tolerated(const std::string& line) {
  for (const char* known :
       {"for a non-computed attribute", "- .version: was ",
        "- .annotations: new element \"veltorune.com/network-slug\" has appeared",
        "- .annotations: planned value cty.MapVal"}) {
    if (line.find(known) != std::string::npos) return true;
  }
  return false;
}

class VPCTerraform : public ::testing::Test {
 protected:
  void SetUp() override {
    cli_ = !std::string(kTerraform).empty() && access(kTerraform, X_OK) == 0;
    if (!cli_ && (std::string(kTfmini).empty() || !fs::exists(kTfmini))) {
      GTEST_SKIP() << "neither a Terraform CLI nor tfmini (configure with "
                      "-DVELTORUNE_TERRAFORM=<path> or -DVELTORUNE_TFMINI=<path>)";
    }
    auto fake = fake_api::FakeApi::Start({.client_id = "cli", .client_secret = "vpc-cli-secret"});
    ASSERT_TRUE(fake) << fake.error();
    fake_ = fake.release();
    const auto provider = endtoend::ProviderEnvironment(*fake_, "s1");
    if (cli_) {
      env_ = endtoend::TerraformCliEnvironment(dir_.path(), kProviderDir);
    } else {
      env_.emplace_back("TFMINI_PROVIDER", std::string(kBinary));
    }
    env_.insert(env_.end(), provider.begin(), provider.end());
    env_.emplace_back("PLUGIN_UNIX_SOCKET_DIR", dir_.path());
    UseDirectory("vpc");
  }

  void UseDirectory(const std::string& name) {
    work_ = dir_.path() + "/" + name;
    fs::create_directories(work_);
  }
  void Write(const std::string& tf) { std::ofstream(work_ + "/main.tf") << tf; }

  // Runs `args` and expects exit `code` and no fault of the provider reported.
  ProcessResult Expect(std::vector<std::string> args, int code, const std::string& what) {
    std::vector<std::string> argv = {cli_ ? kTerraform : kTfmini, "-chdir=" + work_};
    if (cli_) args.insert(args.begin() + 1, {"-no-color", "-input=false"});
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult r = plugintest::RunProcess(argv, env_, std::chrono::milliseconds(120000));
    const std::string all = r.out + r.err;
    EXPECT_TRUE(r.status.exited && r.status.code == code)
        << what << ": exit " << r.status.code << "\n"
        << all;
    for (const char* fault :
         {"Provider produced", "Provider returned invalid", "inconsistent final plan",
          "Plugin did not respond", "plugin crashed"}) {
      // tfmini shows what Terraform tolerates for the legacy SDK; its findings are judged below.
      if (!cli_ && std::string_view(fault) == "Provider produced") continue;
      EXPECT_EQ(all.find(fault), std::string::npos) << what << ": " << fault << "\n" << all;
    }
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("      - .")) {
        EXPECT_TRUE(Tolerated(line)) << what << ": " << line;
      }
    }
    EXPECT_EQ(all.find("vpc-cli-secret"), std::string::npos) << what;
    return r;
  }

  // The networking API's write requests after journal entry `since`, as "METHOD path".
  std::vector<std::string> Writes(int64_t since) {
    return endtoend::WriteRequests(*fake_, since, "/ipam/");
  }
  void ExpectNoChanges(const std::string& what) {
    const int64_t seq = LastSeq(*fake_);
    Expect({"plan", "-detailed-exitcode"}, 0, what);
    EXPECT_EQ(Writes(seq), std::vector<std::string>{}) << what;
  }
  std::vector<std::string> ApplyWrites(const std::string& what) {
    const int64_t seq = LastSeq(*fake_);
    Expect({"apply", "-auto-approve"}, 0, what);
    return Writes(seq);
  }

  // The identifiers in this folder's state file, by resource type.
  std::map<std::string, std::string> StateIds() {
    std::map<std::string, std::string> ids;
    const auto state = nlohmann::json::parse(endtoend::ReadFile(work_ + "/terraform.tfstate"),
                                             nullptr, /*allow_exceptions=*/false);
    if (!state.is_object()) return ids;
    for (const auto& resource : state["resources"]) {
      for (const auto& instance : resource["instances"]) {
        ids[resource.value("type", "")] = instance["attributes"].value("id", "");
      }
    }
    return ids;
  }

  bool cli_ = false;
  plugintest::TempDir dir_;
  std::unique_ptr<fake_api::FakeApi> fake_;
  std::string work_;
  std::vector<endtoend::EnvChange> env_;
};

TEST_F(VPCTerraform, NetworkSubnetAndRouteLifecycle) {
  Write(kConfiguration);
  std::vector<std::string> writes = ApplyWrites("create");
  std::sort(writes.begin(), writes.end());  // the subnet and the route are made in parallel
  auto ids = StateIds();
  const std::string net = ids["veltorune_compute_vpc_network"];
  const std::string subnet = ids["veltorune_compute_vpc_network_subnet"];
  const std::string route = ids["veltorune_compute_vpc_route"];
  ASSERT_FALSE(net.empty());
  const std::string under = "/ipam/v1alpha/stacks/s1/networks/" + net;
  EXPECT_EQ(writes,
            (std::vector<std::string>{"POST /ipam/v1/stacks/s1/networks",
                                      "POST " + under + "/routes", "POST " + under + "/subnets"}));
  EXPECT_TRUE(subnet.starts_with(net + "/")) << subnet;
  EXPECT_TRUE(route.starts_with(net + "/")) << route;
  ExpectNoChanges("plan after create");

  std::string updated =
      Replace(kConfiguration, "name        = \"core\"", "name        = \"core-renamed\"");
  updated = Replace(updated, "10.0.1.0/24", "10.0.2.0/24");
  updated = Replace(updated, "owner = \"ops\"", "owner = \"dev\"");
  Write(updated);
  writes = ApplyWrites("update in place");
  std::sort(writes.begin(), writes.end());
  EXPECT_EQ(writes, (std::vector<std::string>{
                        "PATCH /ipam/v1/stacks/s1/networks/" + net,
                        "PUT " + under + "/routes/" + route.substr(net.size() + 1),
                        "PUT " + under + "/subnets/" + subnet.substr(net.size() + 1)}));
  EXPECT_EQ(StateIds(), ids);
  ExpectNoChanges("plan after update");

  // The same three imported into another configuration: nothing to do afterwards.
  UseDirectory("adopted");
  Write(updated);
  const int64_t seq = LastSeq(*fake_);
  Expect({"import", "veltorune_compute_vpc_network.core", net}, 0, "import network");
  Expect({"import", "veltorune_compute_vpc_network_subnet.edge", subnet}, 0, "import subnet");
  Expect({"import", "veltorune_compute_vpc_route.egress", route}, 0, "import route");
  EXPECT_EQ(Writes(seq), std::vector<std::string>{});
  EXPECT_EQ(StateIds(), ids);
  ExpectNoChanges("plan after import");

  writes = ApplyWrites("no-op apply after import");
  EXPECT_EQ(writes, std::vector<std::string>{});
  const int64_t before_destroy = LastSeq(*fake_);
  Expect({"destroy", "-auto-approve"}, 0, "destroy");
  writes = Writes(before_destroy);
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes.back(), "DELETE /ipam/v1/stacks/s1/networks/" + net);  // after its children
  std::sort(writes.begin(), writes.end());
  EXPECT_EQ(writes, (std::vector<std::string>{
                        "DELETE /ipam/v1/stacks/s1/networks/" + net,
                        "DELETE " + under + "/routes/" + route.substr(net.size() + 1),
                        "DELETE " + under + "/subnets/" + subnet.substr(net.size() + 1)}));
  EXPECT_EQ(StateIds(), (std::map<std::string, std::string>{}));
}

}  // namespace
}  // namespace veltorune::vpctest
