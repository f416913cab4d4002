// The network policy with real .tf files: through the Terraform CLI when one is configured
// (VELTORUNE_TERRAFORM, the built provider taken from the build folder through dev_overrides),
// through tfmini otherwise, skipped when neither is there; the fake API behind it. A policy with
// empty protocol blocks is created and planned with nothing to do, updated in place, replaced by
// a new slug, refused for a bad CIDR before any request, created again after a deletion behind
// Terraform's back, imported into another configuration and destroyed; API failures and a policy
// gone before an update or a delete show their texts. Every step checks the API's write
// requests and the exit code.
//
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "test/fake_api/fake_api.h"
#include "test/protocol/plugin_client.h"
#include "test/support/end_to_end.h"

namespace veltorune::networkpolicytest {
namespace {

namespace fs = std::filesystem;
using endtoend::LastSeq;
using endtoend::Replace;
using plugintest::ProcessResult;

constexpr const char* kTerraform = VELTORUNE_TERRAFORM;
constexpr const char* kTfmini = VELTORUNE_TFMINI;
constexpr const char* kProviderBinary = VELTORUNE_PROVIDER_BINARY;
constexpr const char* kProviderDir = VELTORUNE_PROVIDER_DIR;
constexpr const char* kPolicies = "/ipam/v1/stacks/s1/network_policies";

constexpr const char* kPolicy = R"(terraform {
  required_providers {
    veltorune = { source = "veltorune/veltorune" }
  }
}

resource "veltorune_compute_network_policy" "web" {
  name         = "web"
  slug         = "web"
  description  = "web tier"
  labels       = { team = "edge" }
  policy_types = ["INGRESS", "EGRESS"]
  priority     = 100

  instance_selector {
    key      = "app"
    operator = "In"
    values   = ["web"]
  }

  ingress {
    action      = "ALLOW"
    description = "web"
    protocol {
      icmp {}
      tcp {
        destination_ports = ["80", "443"]
      }
    }
    from {
      ip_block {
        cidr   = "10.0.0.0/8"
        except = ["10.1.0.0/16"]
      }
    }
  }

  ingress {
    action = "BLOCK"
    protocol {}
  }

  egress {
    action = "ALLOW"
    protocol {
      gre {}
      udp {
        destination_ports = ["53"]
      }
    }
    to {
      ip_block {
        cidr = "::/0"
      }
    }
  }
}
)";

class NetworkPolicyCli : public ::testing::Test {
 protected:
  void SetUp() override {
    terraform_ = !std::string(kTerraform).empty() && access(kTerraform, X_OK) == 0;
    if (!terraform_ && (std::string(kTfmini).empty() || !fs::exists(kTfmini))) {
      GTEST_SKIP() << "neither a Terraform CLI nor tfmini is available (configure with "
                      "-DVELTORUNE_TERRAFORM=<path> or -DVELTORUNE_TFMINI=<path>)";
    }
    auto fake = fake_api::FakeApi::Start({.client_id = "cli", .client_secret = "cli-secret-5d"});
    ASSERT_TRUE(fake) << fake.error();
    fake_ = fake.release();
    if (terraform_) env_ = endtoend::TerraformCliEnvironment(dir_.path(), kProviderDir);
    const auto provider = endtoend::ProviderEnvironment(*fake_, "s1");
    env_.insert(env_.end(), provider.begin(), provider.end());
    env_.emplace_back("PLUGIN_UNIX_SOCKET_DIR", dir_.path());
    if (!terraform_) env_.emplace_back("TFMINI_PROVIDER", kProviderBinary);
    UseDirectory("web");
  }

  void UseDirectory(const std::string& name) {
    work_ = dir_.path() + "/" + name;
    fs::create_directories(work_);
  }
  void Write(const std::string& tf) { std::ofstream(work_ + "/main.tf") << tf; }

  // Runs the command `args` and expects exit `code` and no fault of the provider reported.
  ProcessResult Expect(std::vector<std::string> args, int code, const std::string& what) {
    if (terraform_) args.insert(args.begin() + 1, {"-no-color", "-input=false"});
    std::vector<std::string> argv = {terraform_ ? kTerraform : kTfmini, "-chdir=" + work_};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult r = plugintest::RunProcess(argv, env_, std::chrono::milliseconds(120000));
    const std::string all = r.out + r.err;
    EXPECT_TRUE(r.status.exited && r.status.code == code)
        << what << ": exit " << r.status.code << " signal " << r.status.signal << "\n"
        << all;
    for (const char* fault :
         {"inconsistent final plan", "Provider produced invalid object",
          "Provider returned invalid", "Plugin did not respond", "plugin crashed"}) {
      EXPECT_EQ(all.find(fault), std::string::npos) << what << ": " << fault << "\n" << all;
    }
    // tfmini shows what Terraform tolerates of the legacy SDK and only logs: zero values planned
    // for optional attributes and, after an update, the version the API moved on.
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("      - .")) continue;
      EXPECT_TRUE(line.find("for a non-computed attribute") != std::string::npos ||
                  line.starts_with("      - .version: was "))
          << what << ": " << line;
    }
    EXPECT_EQ(all.find("cli-secret-5d"), std::string::npos) << what;
    return r;
  }

  // The networking API's write requests after journal entry `since`, as "METHOD path".
  std::vector<std::string> Writes(int64_t since) {
    return endtoend::WriteRequests(*fake_, since, "/ipam/");
  }
  void ApplyWith(const std::vector<std::string>& writes, const std::string& what) {
    const int64_t seq = LastSeq(*fake_);
    Expect({"apply", "-auto-approve"}, 0, what);
    EXPECT_EQ(Writes(seq), writes) << what;
  }
  void ExpectNoChanges(const std::string& what) {
    const int64_t seq = LastSeq(*fake_);
    Expect({"plan", "-detailed-exitcode"}, 0, what);
    EXPECT_EQ(Writes(seq), std::vector<std::string>{}) << what;
  }

  // The policy identifier in this folder's state file.
  std::string StateId() {
    const std::string text = endtoend::ReadFile(work_ + "/terraform.tfstate");
    const auto state = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    std::vector<std::string> ids;
    if (state.is_object() && state.contains("resources")) {
      for (const auto& resource : state["resources"]) {
        for (const auto& instance : resource["instances"]) {
          ids.push_back(instance["attributes"].value("id", ""));
        }
      }
    }
    EXPECT_EQ(ids.size(), 1u) << text;
    return ids.empty() ? "" : ids[0];
  }

  bool terraform_ = false;
  plugintest::TempDir dir_;
  std::unique_ptr<fake_api::FakeApi> fake_;
  std::string work_;
  std::vector<endtoend::EnvChange> env_;
};

TEST_F(NetworkPolicyCli, Lifecycle) {
  Write(kPolicy);
  ApplyWith({std::string("POST ") + kPolicies}, "create");
  const std::string id = StateId();
  ASSERT_FALSE(id.empty());
  ExpectNoChanges("plan after create");

  const std::string updated = Replace(kPolicy, "\"web tier\"", "\"web tier, v2\"");
  Write(updated);
  ApplyWith({std::string("PUT ") + kPolicies + "/" + id}, "update in place");
  EXPECT_EQ(StateId(), id);
  ExpectNoChanges("plan after update");

  Write(Replace(updated, "slug         = \"web\"", "slug         = \"web-2\""));
  ApplyWith({std::string("DELETE ") + kPolicies + "/" + id, std::string("POST ") + kPolicies},
            "replacement");
  const std::string replaced = StateId();
  EXPECT_NE(replaced, id);
  ExpectNoChanges("plan after replacement");
  const std::string current =
      Replace(updated, "slug         = \"web\"", "slug         = \"web-2\"");

  // A CIDR that is none is refused while validating: not a single request.
  Write(Replace(current, "\"10.0.0.0/8\"", "\"10.0.0.1\""));
  int64_t seq = LastSeq(*fake_);
  auto refused = Expect({"plan"}, 1, "plan with a bad CIDR");
  EXPECT_NE((refused.out + refused.err)
                .find("could not parse '10.0.0.1' as a valid CIDR: invalid CIDR address: 10.0.0.1"),
            std::string::npos)
      << refused.out << refused.err;
  EXPECT_EQ(fake_->Journal(seq).size(), 0u);
  Write(current);

  // Deleted behind Terraform's back: the refresh finds it gone and a create is planned.
  ASSERT_EQ(fake_->DeleteObject(std::string(kPolicies) + "/" + replaced), "");
  Expect({"plan", "-detailed-exitcode"}, 2, "plan after deletion");
  ApplyWith({std::string("POST ") + kPolicies}, "created again");
  const std::string recreated = StateId();
  ExpectNoChanges("plan after creating again");

  // Imported into another configuration: nothing to do after it.
  // An empty protocol block is no protocol to the API, so the imported configuration leaves it
  // out.
  UseDirectory("imported");
  Write(Replace(current, "    protocol {}\n", ""));
  Expect({"import", "veltorune_compute_network_policy.web", recreated}, 0, "import");
  EXPECT_EQ(StateId(), recreated);
  ExpectNoChanges("plan after import");

  UseDirectory("web");
  seq = LastSeq(*fake_);
  Expect({"destroy", "-auto-approve"}, 0, "destroy");
  EXPECT_EQ(Writes(seq),
            std::vector<std::string>{std::string("DELETE ") + kPolicies + "/" + recreated});
}

TEST_F(NetworkPolicyCli, FailuresShowTheirTexts) {
  Write(kPolicy);
  ASSERT_EQ(fake_->ArmFault(
                {.method = "POST", .path = "/ipam/v1/stacks/*/network_policies", .status = 500}),
            "");
  auto r = Expect({"apply", "-auto-approve"}, 1, "refused create");
  std::string request_id;
  for (const auto& e : fake_->Journal()) {
    if (e.fault != 0) request_id = e.request_id;
  }
  EXPECT_NE((r.out + r.err)
                .find("failed to create network policy: a 500 error was returned from VeltoRune: "
                      "\"injected fault\" (request ID " +
                      request_id + ")"),
            std::string::npos)
      << r.out << r.err;
  ApplyWith({std::string("POST ") + kPolicies}, "create after the failure");
  const std::string id = StateId();
  if (!terraform_) {
    Expect({"destroy", "-auto-approve"}, 0, "destroy");
    return;  // tfmini always refreshes first, so it never updates or deletes a vanished policy
  }

  // Gone before an update that skips the refresh: the framework says the object was not found.
  const std::string path = std::string(kPolicies) + "/" + id;
  ASSERT_EQ(fake_->DeleteObject(path), "");
  Write(Replace(kPolicy, "\"web tier\"", "\"web tier, v2\""));
  int64_t seq = LastSeq(*fake_);
  r = Expect({"apply", "-auto-approve", "-refresh=false"}, 1, "update of a vanished policy");
  EXPECT_EQ(Writes(seq), std::vector<std::string>{"PUT " + path});
  EXPECT_NE(r.err.find("Object not found after apply"), std::string::npos) << r.out << r.err;

  // Gone before a delete that skips the refresh: the API's 404 is shown.
  Write(kPolicy);
  ApplyWith({std::string("POST ") + kPolicies}, "created again");
  const std::string again = std::string(kPolicies) + "/" + StateId();
  ASSERT_EQ(fake_->DeleteObject(again), "");
  seq = LastSeq(*fake_);
  r = Expect({"destroy", "-auto-approve", "-refresh=false"}, 1, "delete of a vanished policy");
  EXPECT_EQ(Writes(seq), std::vector<std::string>{"DELETE " + again});
  EXPECT_NE(r.err.find("failed to delete network policy: a 404 error was returned from VeltoRune"),
            std::string::npos)
      << r.out << r.err;
}

}  // namespace
}  // namespace veltorune::networkpolicytest
