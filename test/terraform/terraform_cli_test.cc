// The compute workload through the Terraform CLI itself: real configurations, the built provider
// taken from the build folder through dev_overrides (no `terraform init`), the fake API behind
// it. The example configuration is created, planned with nothing to do, updated in place,
// given security blocks that are then removed, replaced by a new slug, created again after a
// deletion behind Terraform's back, and destroyed;
// a workload made by one configuration is imported into another. Every step checks the API's
// write requests, Terraform's exit code and that it reported no fault of the provider.
//
// Terraform never reaches the network: its CLI configuration holds only the override, HOME and
// the plugin cache are temporary, the update check is off, and any proxied connection goes to a
// closed port. Skipped when no Terraform CLI is configured.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "test/fake_api/fake_api.h"
#include "test/protocol/plugin_client.h"
#include "test/support/end_to_end.h"

namespace veltorune::terraformtest {
namespace {

namespace fs = std::filesystem;
using endtoend::LastSeq;
using endtoend::Replace;
using endtoend::WriteRequests;
using plugintest::ProcessResult;

constexpr const char* kTerraform = VELTORUNE_TERRAFORM;
constexpr const char* kProviderDir = VELTORUNE_PROVIDER_DIR;
constexpr const char* kExamples = VELTORUNE_EXAMPLES;
constexpr const char* kWorkloads = "/workload/v1/stacks/s1/workloads";
// The example's secrets, and the client secret the fake is started with.
constexpr const char* kSecrets[] = {"registry-password", "session-secret", "cli-secret-4c1"};

// A workload without secrets and with the letter case the platform holds, so that importing it
// reads back exactly what the configuration says.
constexpr const char* kImportedConfiguration = R"(terraform {
  required_providers {
    veltorune = { source = "veltorune/veltorune" }
  }
}

resource "veltorune_compute_workload" "api" {
  name   = "api"
  slug   = "api"
  labels = { tier = "backend" }

  network_interface {
    network = "default"
  }

  container {
    name  = "api"
    image = "registry.example.com/api:3"
    port {
      name     = "grpc"
      port     = 9000
      protocol = "TCP"
    }
    resources {
      requests = {
        cpu    = "500m"
        memory = "512Mi"
      }
    }
  }

  target {
    name         = "fra"
    min_replicas = 2
    selector {
      key      = "city-code"
      operator = "In"
      values   = ["FRA"]
    }
  }
}
)";

class TerraformCli : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(kTerraform).empty() || access(kTerraform, X_OK) != 0) {
      GTEST_SKIP() << "no Terraform CLI (configure with -DVELTORUNE_TERRAFORM=<path>)";
    }
    auto fake = fake_api::FakeApi::Start({.client_id = "cli", .client_secret = kSecrets[2]});
    ASSERT_TRUE(fake) << fake.error();
    fake_ = fake.release();
    env_ = endtoend::TerraformCliEnvironment(dir_.path(), kProviderDir);
    const auto provider = endtoend::ProviderEnvironment(*fake_, "s1");
    env_.insert(env_.end(), provider.begin(), provider.end());
    env_.emplace_back("PLUGIN_UNIX_SOCKET_DIR", dir_.path());
    UseDirectory("web");
  }

  // Later commands run in the configuration folder `name`, made when new.
  void UseDirectory(const std::string& name) {
    work_ = dir_.path() + "/" + name;
    fs::create_directories(work_);
  }
  void Write(const std::string& tf) { std::ofstream(work_ + "/main.tf") << tf; }

  ProcessResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kTerraform, "-chdir=" + work_};
    argv.insert(argv.end(), args.begin(), args.end());
    return plugintest::RunProcess(argv, env_, std::chrono::milliseconds(120000));
  }

  // Runs the Terraform command `args` and expects exit `code`, no fault of the provider
  // reported, no warning but the one about the override, and no secret in its output.
  ProcessResult Expect(std::vector<std::string> args, int code, const std::string& what) {
    args.insert(args.begin() + 1, {"-no-color", "-input=false"});
    ProcessResult r = Run(args);
    const std::string all = r.out + r.err;
    EXPECT_TRUE(r.status.exited && r.status.code == code)
        << what << ": exit " << r.status.code << " signal " << r.status.signal << "\n"
        << all;
    for (const char* fault : {"Provider produced", "Provider returned invalid",
                              "Plugin did not respond", "plugin crashed"}) {
      EXPECT_EQ(all.find(fault), std::string::npos) << what << ": " << fault << "\n" << all;
    }
    const std::string_view expected = "Warning: Provider development overrides are in effect\n";
    for (size_t at = all.find("Warning: "); at != std::string::npos;
         at = all.find("Warning: ", at + 1)) {
      EXPECT_EQ(all.compare(at, expected.size(), expected), 0)
          << what << ": " << all.substr(at, all.find('\n', at) - at);
    }
    for (const char* secret : kSecrets) {
      EXPECT_EQ(all.find(secret), std::string::npos) << what << " shows " << secret;
    }
    return r;
  }

  // The workload identifiers in this folder's state file, in resource order.
  std::vector<std::string> StateIds() {
    std::vector<std::string> ids;
    const std::string text = endtoend::ReadFile(work_ + "/terraform.tfstate");
    if (text.empty()) return ids;  // nothing applied or imported here yet
    const auto state = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    EXPECT_TRUE(state.is_object()) << text;
    if (!state.is_object()) return ids;
    for (const auto& resource : state["resources"]) {
      for (const auto& instance : resource["instances"]) {
        ids.push_back(instance["attributes"].value("id", ""));
      }
    }
    return ids;
  }
  std::string StateId() {
    const auto ids = StateIds();
    EXPECT_EQ(ids.size(), 1u);
    return ids.empty() ? "" : ids[0];
  }

  // The plan finds nothing to do and the API saw no write.
  void ExpectNoChanges(const std::string& what) {
    const int64_t seq = LastSeq(*fake_);
    const auto r = Expect({"plan", "-detailed-exitcode"}, 0, what);
    EXPECT_NE(r.out.find("No changes."), std::string::npos) << what << "\n" << r.out;
    EXPECT_EQ(WriteRequests(*fake_, seq), std::vector<std::string>{}) << what;
  }

  // Applies and expects exactly `writes`; the output of the apply.
  std::string ApplyWith(const std::vector<std::string>& writes, const std::string& what) {
    const int64_t seq = LastSeq(*fake_);
    const auto r = Expect({"apply", "-auto-approve"}, 0, what);
    EXPECT_EQ(WriteRequests(*fake_, seq), writes) << what;
    return r.out;
  }

  plugintest::TempDir dir_;
  std::unique_ptr<fake_api::FakeApi> fake_;
  std::string work_;
  std::vector<endtoend::EnvChange> env_;
};

TEST_F(TerraformCli, ExampleConfigurationLifecycle) {
  const std::string example =
      endtoend::ReadFile(std::string(kExamples) + "/compute_workload/main.tf");
  ASSERT_FALSE(example.empty());
  Write(example);
  std::string out = ApplyWith({std::string("POST ") + kWorkloads}, "create");
  EXPECT_NE(out.find("Apply complete! Resources: 1 added, 0 changed, 0 destroyed."),
            std::string::npos)
      << out;
  const std::string id = StateId();
  ASSERT_FALSE(id.empty());
  ExpectNoChanges("plan after create");

  const std::string updated = Replace(example, "web:1.4", "web:1.5");
  Write(updated);
  out = ApplyWith({std::string("PUT ") + kWorkloads + "/" + id}, "update in place");
  EXPECT_NE(out.find("1 to change"), std::string::npos) << out;
  EXPECT_EQ(StateId(), id);
  ExpectNoChanges("plan after update");

  // Blocks added, then removed: the platform keeps empty records for them, and the plan settles.
  Write(endtoend::WithSecurityBlocks(updated));
  ApplyWith({std::string("PUT ") + kWorkloads + "/" + id}, "security blocks added");
  ExpectNoChanges("plan after adding the security blocks");
  Write(updated);
  ApplyWith({std::string("PUT ") + kWorkloads + "/" + id}, "security blocks removed");
  ExpectNoChanges("plan after removing the security blocks");

  Write(Replace(updated, "slug = \"web\"", "slug = \"web-2\""));
  out =
      ApplyWith({"DELETE " + std::string(kWorkloads) + "/" + id, std::string("POST ") + kWorkloads},
                "replacement");
  EXPECT_NE(out.find("must be replaced"), std::string::npos) << out;
  EXPECT_NE(out.find("1 added, 0 changed, 1 destroyed"), std::string::npos) << out;
  const std::string replaced = StateId();
  EXPECT_NE(replaced, id);
  ExpectNoChanges("plan after replacement");

  // Deleted behind Terraform's back: the refresh finds it gone and a create is planned.
  const std::string path = std::string(kWorkloads) + "/" + replaced;
  ASSERT_EQ(fake_->DeleteObject(path), "");
  const int64_t seq = LastSeq(*fake_);
  const auto drift = Expect({"plan", "-detailed-exitcode"}, 2, "plan after deletion");
  EXPECT_NE(drift.out.find("will be created"), std::string::npos) << drift.out;
  bool refreshed = false;
  for (const auto& e : fake_->Journal(seq)) {
    if (e.method == "GET" && e.path == path && e.status == 404) refreshed = true;
  }
  EXPECT_TRUE(refreshed) << "no refresh of " << path;
  ApplyWith({std::string("POST ") + kWorkloads}, "created again");
  const std::string recreated = StateId();
  ExpectNoChanges("plan after creating again");

  const int64_t before_destroy = LastSeq(*fake_);
  out = Expect({"destroy", "-auto-approve"}, 0, "destroy").out;
  EXPECT_NE(out.find("Destroy complete! Resources: 1 destroyed."), std::string::npos) << out;
  EXPECT_EQ(WriteRequests(*fake_, before_destroy),
            std::vector<std::string>{"DELETE " + std::string(kWorkloads) + "/" + recreated});
  EXPECT_EQ(StateIds(), std::vector<std::string>{});
}

TEST_F(TerraformCli, ImportIntoAnotherConfiguration) {
  Write(kImportedConfiguration);
  ApplyWith({std::string("POST ") + kWorkloads}, "create");
  const std::string id = StateId();
  ASSERT_FALSE(id.empty());

  UseDirectory("adopted");
  Write(kImportedConfiguration);
  int64_t seq = LastSeq(*fake_);
  const auto imported = Expect({"import", "veltorune_compute_workload.api", id}, 0, "import");
  EXPECT_NE(imported.out.find("Import successful!"), std::string::npos) << imported.out;
  EXPECT_EQ(WriteRequests(*fake_, seq), std::vector<std::string>{});
  EXPECT_EQ(StateId(), id);
  ExpectNoChanges("plan after import");

  // An identifier the API does not know imports nothing.
  UseDirectory("unknown");
  Write(kImportedConfiguration);
  const auto unknown =
      Expect({"import", "veltorune_compute_workload.api", "00000000-0000-4000-8000-0000000000ff"},
             1, "import of an unknown workload");
  EXPECT_NE(unknown.err.find("Cannot import non-existent remote object"), std::string::npos)
      << unknown.out << unknown.err;
  EXPECT_EQ(StateIds(), std::vector<std::string>{});

  UseDirectory("adopted");
  seq = LastSeq(*fake_);
  Expect({"destroy", "-auto-approve"}, 0, "destroy");
  EXPECT_EQ(WriteRequests(*fake_, seq),
            std::vector<std::string>{"DELETE " + std::string(kWorkloads) + "/" + id});
}

}  // namespace
}  // namespace veltorune::terraformtest
