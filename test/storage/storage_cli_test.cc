// The object storage bucket with real .tf files, through tfmini (Terraform's own libraries
// launching the built provider) and through the Terraform CLI (the built provider taken from
// the build folder through dev_overrides, no `terraform init`), against the fake API: a private
// bucket created, a no-op plan, its visibility made public by PUT, a public bucket created with
// POST, PUT and two reads, a label change replacing a bucket, an existing bucket imported and a
// missing one refused, a bucket deleted behind Terraform's back planned anew, the validator
// refusing "public", and destroy. Each runner is skipped when it is not available; Terraform
// never reaches the network (its CLI configuration holds only the override, HOME is
// temporary, proxied connections go to a closed port).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "test/fake_api/fake_api.h"
#include "test/protocol/plugin_client.h"
#include "test/support/end_to_end.h"

namespace veltorune::storagetest {
namespace {

namespace fs = std::filesystem;
using endtoend::LastSeq;
using plugintest::ProcessResult;

constexpr const char* kBinary = VELTORUNE_PROVIDER_BINARY;
constexpr const char* kProviderDir = VELTORUNE_PROVIDER_DIR;
constexpr const char* kTfmini = VELTORUNE_TFMINI;
constexpr const char* kTerraform = VELTORUNE_TERRAFORM;
constexpr const char* kBuckets = "/storage/v1/stacks/s1/buckets";

std::string Configuration(const std::string& resources) {
  return R"(terraform {
  required_providers {
    veltorune = { source = "veltorune/veltorune" }
  }
}

)" + resources;
}

std::string Bucket(const std::string& name, const std::string& label, const std::string& region,
                   const std::string& visibility) {
  std::string r = "resource \"veltorune_object_storage_bucket\" \"" + name + "\" {\n  label  = \"" +
                  label + "\"\n  region = \"" + region + "\"\n";
  if (!visibility.empty()) r += "  visibility = \"" + visibility + "\"\n";
  return r + "}\n";
}

enum class Runner { kTfmini, kTerraform };

class StorageCli : public ::testing::TestWithParam<Runner> {
 protected:
  void SetUp() override {
    const bool terraform = GetParam() == Runner::kTerraform;
    tool_ = terraform ? kTerraform : kTfmini;
    if (tool_.empty() || access(tool_.c_str(), X_OK) != 0) {
      GTEST_SKIP() << (terraform ? "no Terraform CLI (configure with -DVELTORUNE_TERRAFORM=<path>)"
                                 : "tfmini is not available (configure with "
                                   "-DVELTORUNE_TFMINI=<path>)");
    }
    auto fake = fake_api::FakeApi::Start({.client_id = "tf", .client_secret = "tf-secret-7a"});
    ASSERT_TRUE(fake) << fake.error();
    fake_ = fake.release();
    work_ = dir_.path() + "/cfg";
    fs::create_directories(work_);
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry = *e;
      if (entry.starts_with("TF_"))
        env_.emplace_back(entry.substr(0, entry.find('=')), std::nullopt);
    }
    const auto provider = endtoend::ProviderEnvironment(*fake_, "s1");
    env_.insert(env_.end(), provider.begin(), provider.end());
    env_.insert(env_.end(), {{"PLUGIN_UNIX_SOCKET_DIR", dir_.path()},
                             {"HTTPS_PROXY", "http://127.0.0.1:9"},
                             {"HTTP_PROXY", "http://127.0.0.1:9"},
                             {"NO_PROXY", "127.0.0.1"},
                             {"https_proxy", std::nullopt},
                             {"http_proxy", std::nullopt},
                             {"no_proxy", std::nullopt}});
    if (!terraform) {
      env_.emplace_back("TFMINI_PROVIDER", std::string(kBinary));
      return;
    }
    const std::string home = dir_.path() + "/home", cache = dir_.path() + "/plugin-cache";
    fs::create_directories(home);
    fs::create_directories(cache);
    const std::string cli_config = dir_.path() + "/cli.tfrc";
    std::ofstream(cli_config) << "disable_checkpoint = true\n"
                                 "provider_installation {\n"
                                 "  dev_overrides {\n"
                                 "    \"registry.terraform.io/veltorune/veltorune\" = \""
                              << kProviderDir << "\"\n  }\n}\n";
    env_.insert(env_.end(), {{"HOME", home},
                             {"TF_CLI_CONFIG_FILE", cli_config},
                             {"TF_PLUGIN_CACHE_DIR", cache},
                             {"TF_IN_AUTOMATION", "1"},
                             {"CHECKPOINT_DISABLE", "1"}});
  }

  void Write(const std::string& resources) {
    std::ofstream(work_ + "/main.tf") << Configuration(resources);
  }

  ProcessResult Run(std::vector<std::string> args) {
    std::vector<std::string> argv = {tool_, "-chdir=" + work_};
    if (GetParam() == Runner::kTerraform)
      args.insert(args.begin() + 1, {"-no-color", "-input=false"});
    argv.insert(argv.end(), args.begin(), args.end());
    return plugintest::RunProcess(argv, env_, std::chrono::milliseconds(120000));
  }

  // Runs the command and expects exit `code` and no fault of the provider reported.
  ProcessResult Expect(std::vector<std::string> args, int code, const std::string& what) {
    ProcessResult r = Run(std::move(args));
    const std::string all = r.out + r.err;
    EXPECT_TRUE(r.status.exited && r.status.code == code)
        << what << ": exit " << r.status.code << "\n"
        << all;
    for (const char* fault : {"Provider produced inconsistent", "Provider returned invalid",
                              "inconsistent final plan", "plugin crashed", "tf-secret-7a"}) {
      EXPECT_EQ(all.find(fault), std::string::npos) << what << ": " << fault << "\n" << all;
    }
    // What Terraform tolerates for the legacy SDK and tfmini reports: the default planned for
    // the optional visibility.
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("      - .")) {
        EXPECT_NE(line.find(".visibility: planned value cty.StringVal(\"PRIVATE\") for a "
                            "non-computed attribute"),
                  std::string::npos)
            << what << ": " << line;
      }
    }
    return r;
  }

  // The object storage requests after journal entry `since`, as "METHOD path".
  std::vector<std::string> Requests(int64_t since) {
    std::vector<std::string> out;
    for (const auto& e : fake_->Journal(since)) {
      if (e.path.starts_with("/storage/")) out.push_back(e.method + " " + e.path);
    }
    return out;
  }
  std::vector<std::string> Methods(int64_t since) {
    std::vector<std::string> out;
    for (const auto& r : Requests(since)) out.push_back(r.substr(0, r.find(' ')));
    return out;
  }

  // The bucket identifiers in the state file, in resource order.
  std::vector<std::string> StateIds(const std::string& file = "terraform.tfstate") {
    std::vector<std::string> ids;
    const std::string text = endtoend::ReadFile(work_ + "/" + file);
    const auto state = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!state.is_object()) return ids;
    for (const auto& resource : state["resources"]) {
      for (const auto& instance : resource["instances"]) {
        ids.push_back(instance["attributes"].value("id", ""));
      }
    }
    return ids;
  }

  // The methods other than GET after journal entry `since`.
  std::vector<std::string> Writes(int64_t since) {
    std::vector<std::string> out;
    for (const auto& m : Methods(since)) {
      if (m != "GET") out.push_back(m);
    }
    return out;
  }

  void ExpectNoChanges(const std::string& what) {
    const int64_t seq = LastSeq(*fake_);
    Expect({"plan", "-detailed-exitcode"}, 0, what);
    EXPECT_EQ(Writes(seq), std::vector<std::string>{}) << what;
  }

  plugintest::TempDir dir_;
  std::unique_ptr<fake_api::FakeApi> fake_;
  std::string tool_;
  std::string work_;
  std::vector<plugintest::EnvChange> env_;
};

TEST_P(StorageCli, ABucketsLife) {
  // Private by default: POST, GET.
  Write(Bucket("logs", "logs", "eu-central", ""));
  int64_t seq = LastSeq(*fake_);
  Expect({"apply", "-auto-approve"}, 0, "create private");
  EXPECT_EQ(Methods(seq), (std::vector<std::string>{"POST", "GET"}));
  auto ids = StateIds();
  ASSERT_EQ(ids.size(), 1u);
  const std::string first = ids[0];
  ExpectNoChanges("no-op plan after create");

  // Made public in place: GET (refresh), PUT, GET.
  Write(Bucket("logs", "logs", "eu-central", "PUBLIC"));
  seq = LastSeq(*fake_);
  const auto updated = Expect({"apply", "-auto-approve"}, 0, "made public");
  EXPECT_NE(updated.out.find("1 changed"), std::string::npos) << updated.out;
  EXPECT_EQ(Requests(seq),
            (std::vector<std::string>{"GET " + std::string(kBuckets) + "/" + first,
                                      "PUT " + std::string(kBuckets) + "/" + first,
                                      "GET " + std::string(kBuckets) + "/" + first}));
  std::string stored;
  ASSERT_EQ(fake_->GetObject(std::string(kBuckets) + "/" + first, &stored), "");
  EXPECT_NE(stored.find(R"("visibility":"PUBLIC")"), std::string::npos) << stored;
  ExpectNoChanges("no-op plan after the visibility change");

  // A second, public bucket: POST, PUT, GET, GET.
  Write(Bucket("logs", "logs", "eu-central", "PUBLIC") +
        Bucket("site", "site", "us-east", "PUBLIC"));
  seq = LastSeq(*fake_);
  Expect({"apply", "-auto-approve"}, 0, "create public");
  EXPECT_EQ(Methods(seq), (std::vector<std::string>{"GET", "POST", "PUT", "GET", "GET"}));

  // A new label replaces the bucket.
  Write(Bucket("logs", "logs-2", "eu-central", "PUBLIC") +
        Bucket("site", "site", "us-east", "PUBLIC"));
  const auto replace = Expect({"plan", "-detailed-exitcode"}, 2, "replacement planned");
  EXPECT_NE(replace.out.find("must be replaced"), std::string::npos) << replace.out;
  seq = LastSeq(*fake_);
  Expect({"apply", "-auto-approve"}, 0, "replace");
  EXPECT_EQ(Writes(seq), (std::vector<std::string>{"DELETE", "POST", "PUT"}));
  ids = StateIds();
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_NE(ids[0], first);
  ExpectNoChanges("no-op plan after replace");

  // Deleted behind Terraform's back: planned anew.
  ASSERT_EQ(fake_->DeleteObject(std::string(kBuckets) + "/" + ids[1]), "");
  const auto drift = Expect({"plan", "-detailed-exitcode"}, 2, "create planned after deletion");
  EXPECT_NE(drift.out.find("will be created"), std::string::npos) << drift.out;

  // The validator refuses a lower-case visibility before any request.
  Write(Bucket("logs", "logs-2", "eu-central", "public"));
  seq = LastSeq(*fake_);
  const auto refused = Expect({"plan"}, 1, "lower-case visibility");
  EXPECT_NE((refused.out + refused.err)
                .find("\"visibility\" must be either PRIVATE or PUBLIC got "
                      "\"public\""),
            std::string::npos)
      << refused.out << refused.err;
  EXPECT_EQ(Requests(seq), std::vector<std::string>{});

  // A delete answered 404 fails the destroy, and the bucket stays in state.
  Write(Bucket("logs", "logs-2", "eu-central", "PUBLIC"));
  ASSERT_EQ(fake_->ArmFault(
                {.method = "DELETE", .path = "/storage/v1/stacks/*/buckets/*", .status = 404}),
            "");
  const auto not_found = Expect({"destroy", "-auto-approve"}, 1, "delete answered 404");
  EXPECT_NE((not_found.out + not_found.err)
                .find("failed to delete object storage bucket: a 404 error was returned from "
                      "VeltoRune: \"injected fault\""),
            std::string::npos)
      << not_found.out << not_found.err;
  EXPECT_EQ(StateIds(), std::vector<std::string>{ids[0]});

  seq = LastSeq(*fake_);
  Expect({"destroy", "-auto-approve"}, 0, "destroy");
  EXPECT_EQ(Writes(seq), std::vector<std::string>{"DELETE"});
}

TEST_P(StorageCli, ImportOfAnExistingAndAMissingBucket) {
  std::string error;
  const std::string token = fake_->FetchToken(&error);
  ASSERT_FALSE(token.empty()) << error;
  const auto created =
      fake_->Call("POST", kBuckets, R"({"label":"archive","region":"eu-west"})", token);
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string id = nlohmann::json::parse(created.body)["bucket"].value("id", "");
  Write(Bucket("archive", "archive", "eu-west", ""));
  Expect({"import", "veltorune_object_storage_bucket.archive", id}, 0, "import");
  EXPECT_EQ(StateIds(), std::vector<std::string>{id});
  ExpectNoChanges("no-op plan after import");

  const auto missing = Run({"import", "-state=" + dir_.path() + "/other.tfstate",
                            "veltorune_object_storage_bucket.archive", "bkt-nope"});
  EXPECT_EQ(missing.status.code, 1);
  EXPECT_NE(
      (missing.out + missing.err).find("no object storage bucket has the identifier \"bkt-nope\""),
      std::string::npos)
      << missing.out << missing.err;
  Expect({"destroy", "-auto-approve"}, 0, "destroy");
}

INSTANTIATE_TEST_SUITE_P(Runners, StorageCli,
                         ::testing::Values(Runner::kTfmini, Runner::kTerraform),
                         [](const auto& info) {
                           return info.param == Runner::kTfmini ? "tfmini" : "terraform";
                         });

}  // namespace
}  // namespace veltorune::storagetest
