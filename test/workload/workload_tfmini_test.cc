// The compute workload with real .tf files through tfmini (Terraform's own libraries launching
// the built provider) against the fake API: the example configuration created, a no-op plan,
// an update, security blocks added and removed, a slug change replacing the workload, an existing
// workload imported, a workload deleted behind Terraform's back planned for creation again, an API
// failure shown with its text, and destroy. Skipped when tfmini is not available.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test/fake_api/fake_api.h"
#include "test/protocol/plugin_client.h"
#include "test/support/end_to_end.h"

namespace veltorune::workloadtest {
namespace {

namespace fs = std::filesystem;
using endtoend::LastSeq;
using endtoend::ReadFile;
using endtoend::Replace;
using plugintest::ProcessResult;

// These paths come from build-time macros. The tfmini path may be an empty string, which SetUp
// turns into a skip.
constexpr const char* kBinary = VELTORUNE_PROVIDER_BINARY;
constexpr const char* kTfmini = VELTORUNE_TFMINI;
constexpr const char* kExamples = VELTORUNE_EXAMPLES;

// The findings Terraform tolerates for the legacy SDK, as tfmini prints them: defaults and
// zero values planned for optional attributes, the computed instances block, and after an
// update the new version and instances.
bool Tolerated(const std::string& line) {
  // Matching is by substring anywhere in the line, so a line such as "      - .version: was 1"
  // passes through the last entry.
  for (const char* known : {"for a non-computed attribute", "- .instances", "- .version: was "}) {
    if (line.find(known) != std::string::npos) return true;
  }
  return false;
}

// Each test gets its own fake API and temporary directory. Within a test, every run uses the same
// working directory, so the Terraform state left by one command is the starting point of the next
// and the order of steps matters.
class WorkloadTfmini : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here returns before the members below are set, and googletest then does not run the
    // test body.
    if (std::string(kTfmini).empty() || !fs::exists(kTfmini)) {
      GTEST_SKIP() << "tfmini is not available (configure with -DVELTORUNE_TFMINI=<path>)";
    }
    auto fake = fake_api::FakeApi::Start({.client_id = "tf", .client_secret = "tf-secret"});
    ASSERT_TRUE(fake) << fake.error();
    // The fixture takes over the server so that it outlives SetUp and stays up for every command
    // of the test.
    fake_ = fake.release();
    work_ = dir_.path() + "/cfg";
    fs::create_directories(work_);
    env_ = endtoend::ProviderEnvironment(*fake_, "s1");
    // The first variable names the provider binary for tfmini, and the second puts the plugin's
    // Unix sockets in the test's own temporary directory.
    env_.insert(env_.end(), {{"TFMINI_PROVIDER", std::string(kBinary)},
                             {"PLUGIN_UNIX_SOCKET_DIR", dir_.path()}});
  }

  // Opening the stream truncates the old configuration, and the temporary stream closes at the end
  // of the statement, so the text is on disk before the next run.
  void Write(const std::string& tf) { std::ofstream(work_ + "/main.tf") << tf; }

  ProcessResult Run(std::vector<std::string> args) {
    // -chdir is a global option and has to stand before the subcommand.
    std::vector<std::string> argv = {kTfmini, "-chdir=" + work_};
    argv.insert(argv.end(), args.begin(), args.end());
    return plugintest::RunProcess(argv, env_, std::chrono::milliseconds(120000));
  }

  // Runs tfmini and expects `code`; only tolerated findings may appear.
  ProcessResult Expect(std::vector<std::string> args, int code, const char* what) {
    // The checks are non-fatal, so a mismatch is recorded and the caller still gets the output for
    // its own checks.
    ProcessResult r = Run(std::move(args));
    EXPECT_TRUE(r.status.exited && r.status.code == code)
        << what << ": exit " << r.status.code << "\n"
        << r.out << "\n"
        << r.err;
    EXPECT_EQ(r.out.find("inconsistent final plan"), std::string::npos) << what << "\n" << r.out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      // Only lines with exactly this indent and a leading dot are treated as findings; other
      // output is ignored.
      if (line.starts_with("      - .")) {
        EXPECT_TRUE(Tolerated(line)) << what << ": " << line;
      }
    }
    return r;
  }

  // The methods of the API's write requests after journal entry `since`.
  std::vector<std::string> Writes(int64_t since) {
    std::vector<std::string> methods;
    for (const auto& w : endtoend::WriteRequests(*fake_, since)) {
      // Keeps the text before the first space, so an entry starting "PUT /workload/" gives "PUT".
      methods.push_back(w.substr(0, w.find(' ')));
    }
    return methods;
  }

  // Members are destroyed in reverse order, so the directory declared first outlasts the server.
  plugintest::TempDir dir_;
  std::unique_ptr<fake_api::FakeApi> fake_;
  std::string work_;
  std::vector<plugintest::EnvChange> env_;
};

TEST_F(WorkloadTfmini, ExampleConfigurationLifecycle) {
  const std::string example = ReadFile(std::string(kExamples) + "/compute_workload/main.tf");
  ASSERT_FALSE(example.empty());
  Write(example);
  Expect({"apply", "-auto-approve"}, 0, "create");
  const auto journal = fake_->Journal();
  ASSERT_EQ(Writes(0), std::vector<std::string>{"POST"});
  // The path prefix picks the workload's create from POSTs sent elsewhere.
  const auto post = std::find_if(journal.begin(), journal.end(), [](const auto& e) {
    return e.method == "POST" && e.path.starts_with("/workload/");
  });
  // The port must be sent as a JSON number and the protocol in capitals.
  EXPECT_NE(post->body.find(R"("ports":{"http":{"port":8080,"protocol":"TCP"}})"),
            std::string::npos)
      << post->body;
  // With -detailed-exitcode a plan exits 0 for no changes, 1 for an error and 2 for pending
  // changes, so the expected code itself states whether the plan is empty.
  Expect({"plan", "-detailed-exitcode"}, 0, "no-op plan after create");

  Write(Replace(example, "web:1.4", "web:1.5"));
  Expect({"plan", "-detailed-exitcode"}, 2, "update planned");
  // Taken just before the apply, so that Writes leaves out the earlier create.
  int64_t seq = LastSeq(*fake_);
  const auto update = Expect({"apply", "-auto-approve"}, 0, "update");
  EXPECT_NE(update.out.find("1 changed"), std::string::npos) << update.out;
  // A single PUT shows the workload was changed in place.
  EXPECT_EQ(Writes(seq), std::vector<std::string>{"PUT"});
  Expect({"plan", "-detailed-exitcode"}, 0, "no-op plan after update");

  // Blocks added, then removed: the platform keeps empty records for them, and the plan settles.
  Write(endtoend::WithSecurityBlocks(Replace(example, "web:1.4", "web:1.5")));
  Expect({"apply", "-auto-approve"}, 0, "security blocks added");
  Expect({"plan", "-detailed-exitcode"}, 0, "no-op plan after adding the security blocks");
  Write(Replace(example, "web:1.4", "web:1.5"));
  seq = LastSeq(*fake_);
  Expect({"apply", "-auto-approve"}, 0, "security blocks removed");
  EXPECT_EQ(Writes(seq), std::vector<std::string>{"PUT"});
  Expect({"plan", "-detailed-exitcode"}, 0, "no-op plan after removing the security blocks");

  // The image stays at web:1.5, the value already applied, so the slug is the only difference and
  // the replacement can come from nothing else.
  Write(Replace(Replace(example, "web:1.4", "web:1.5"), "slug = \"web\"", "slug = \"web-2\""));
  const auto replace = Expect({"plan", "-detailed-exitcode"}, 2, "replacement planned");
  EXPECT_NE(replace.out.find("must be replaced"), std::string::npos) << replace.out;
  seq = LastSeq(*fake_);
  Expect({"apply", "-auto-approve"}, 0, "replace");
  // Order counts: Terraform by default destroys the old object before it creates the new one.
  EXPECT_EQ(Writes(seq), (std::vector<std::string>{"DELETE", "POST"}));
  Expect({"plan", "-detailed-exitcode"}, 0, "no-op plan after replace");
  Expect({"refresh"}, 0, "refresh");

  // Deleted behind Terraform's back: the next plan creates it again.
  const auto show = Expect({"show"}, 0, "show");
  const size_t id_at = show.out.find("00000000-0000-4000-8000-");
  ASSERT_NE(id_at, std::string::npos) << show.out;
  // The identifier has UUID length: the 24-character prefix found above plus 12 more characters
  // makes 36.
  const std::string id = show.out.substr(id_at, 36);
  // The path uses stack s1, the same one given to the provider's environment in SetUp.
  ASSERT_EQ(fake_->DeleteObject("/workload/v1/stacks/s1/workloads/" + id), "");
  const auto drift = Expect({"plan", "-detailed-exitcode"}, 2, "create planned after deletion");
  EXPECT_NE(drift.out.find("will be created"), std::string::npos) << drift.out;
  Expect({"apply", "-auto-approve"}, 0, "created again");

  // Read after the second create, so only the destroy's own request is counted.
  seq = LastSeq(*fake_);
  Expect({"destroy", "-auto-approve"}, 0, "destroy");
  EXPECT_EQ(Writes(seq), std::vector<std::string>{"DELETE"});
}

TEST_F(WorkloadTfmini, ImportOfAnExistingWorkload) {
  std::string error;
  const std::string token = fake_->FetchToken(&error);
  ASSERT_FALSE(token.empty()) << error;
  // The workload is made directly through the API, so Terraform has no state for it until the
  // import.
  const auto created = fake_->Call(
      "POST", "/workload/v1/stacks/s1/workloads",
      R"({"workload":{"name":"legacy","slug":"legacy","spec":{"containers":{"app":{"image":)"
      R"("nginx:1","ports":{"http":{"port":80,"protocol":"TCP"}},"resources":{"requests":)"
      R"({"cpu":"1","memory":"1Gi"}}}},"networkInterfaces":[{"network":"default",)"
      R"("enableOneToOneNat":true}]},"targets":{"lax":{"spec":{"deploymentScope":"cityCode",)"
      R"("deployments":{"minReplicas":1,"selectors":[{"key":"city-code","operator":"In",)"
      R"("values":["LAX"]}]}}}}}})",
      token);
  ASSERT_EQ(created.status, 200) << created.body;
  const size_t at = created.body.find("00000000-0000-4000-8000-");
  ASSERT_NE(at, std::string::npos);
  const std::string id = created.body.substr(at, 36);
  // The configuration has to agree with the body posted above, or the plan after import would show
  // changes. It leaves out enableOneToOneNat and deploymentScope, so the empty plan also covers
  // those.
  Write(R"(provider "veltorune" {}

resource "veltorune_compute_workload" "legacy" {
  name = "legacy"
  slug = "legacy"
  network_interface {
    network = "default"
  }
  container {
    name  = "app"
    image = "nginx:1"
    port {
      name     = "http"
      port     = 80
      protocol = "TCP" # as the platform holds it; "tcp" would plan a change of letter case
    }
    resources {
      requests = {
        cpu    = "1"
        memory = "1Gi"
      }
    }
  }
  target {
    name         = "lax"
    min_replicas = 1
    selector {
      key      = "city-code"
      operator = "In"
      values   = ["LAX"]
    }
  }
}
)");
  Expect({"import", "veltorune_compute_workload.legacy", id}, 0, "import");
  Expect({"plan", "-detailed-exitcode"}, 0, "no-op plan after import");
  // An identifier the API does not know.
  const auto unknown = Run({"import", "-state=" + dir_.path() + "/other.tfstate",
                            "veltorune_compute_workload.legacy", "nope"});
  // This import uses a separate state file because the default one already holds the address, and
  // Terraform would refuse it for that reason before reporting the unknown identifier.
  EXPECT_EQ(unknown.status.code, 1);
  EXPECT_NE(unknown.err.find("Cannot import non-existent remote object"), std::string::npos)
      << unknown.out << unknown.err;
}

TEST_F(WorkloadTfmini, APIFailureIsShownWithItsText) {
  Write(ReadFile(std::string(kExamples) + "/compute_workload/main.tf"));
  // The fault is armed before the apply, with a wildcard for the stack. It is never disarmed here,
  // so the later successful apply depends on it being used up.
  ASSERT_EQ(
      fake_->ArmFault({.method = "POST", .path = "/workload/v1/stacks/*/workloads", .status = 500}),
      "");
  const auto r = Expect({"apply", "-auto-approve"}, 1, "refused create");
  std::string request_id;
  for (const auto& e : fake_->Journal()) {
    // A nonzero fault marks the journal entry that was failed on purpose; its request ID must
    // appear in the message shown to the user.
    if (e.fault != 0) request_id = e.request_id;
  }
  EXPECT_NE(r.err.find("failed to create compute workload: a 500 error was returned from "
                       "VeltoRune: \"injected fault\" (request ID " +
                       request_id + ")"),
            std::string::npos)
      << r.err;
  // Nothing was created, so nothing is in state: the next apply creates it.
  Expect({"apply", "-auto-approve"}, 0, "create after the failure");
  Expect({"destroy", "-auto-approve"}, 0, "destroy");
}

}  // namespace
}  // namespace veltorune::workloadtest
