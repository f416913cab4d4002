// The object storage bucket through the built provider, launched as Terraform launches it,
// against the fake API: Terraform's call sequence for a private create (POST, GET) and a public
// one (POST, PUT, GET, GET) with the exact bodies, a no-op plan, a visibility change by PUT, a
// label or region change replacing the bucket, import of an existing and of a missing bucket, a
// bucket deleted behind Terraform's back, a delete answered 404 keeping the state, the validator
// refusing "public", and the request log without the generated secret.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/format.h"
#include "test/fake_api/fake_api.h"
#include "test/support/end_to_end.h"
#include "test/workload/terraform_core.h"

namespace veltorune::workloadtest {
namespace {

using plugintest::PluginProcess;

constexpr const char* kBinary = VELTORUNE_PROVIDER_BINARY;
constexpr const char* kClientSecret = "client-secret-5d1";
constexpr const char* kBuckets = "/storage/v1/stacks/s1/buckets";

class StorageProtocol : public ::testing::Test {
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
    tf_ = std::make_unique<Core>(*plugin_, "veltorune_object_storage_bucket");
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

  Value Config(const std::string& label, const std::string& region, const char* visibility) {
    std::string json = base::Sprintf(R"({"label":%q,"region":%q)", label, region);
    if (visibility != nullptr) json += base::Sprintf(R"(,"visibility":%q)", visibility);
    return tf_->ConfigFromJson(json + "}");
  }

  // The object storage requests after journal entry `since`, as "METHOD path" and "body".
  std::vector<std::string> Requests(int64_t since, std::vector<std::string>* bodies = nullptr) {
    std::vector<std::string> out;
    for (const auto& e : fake_->Journal(since)) {
      if (!e.path.starts_with("/storage/")) continue;
      out.push_back(e.method + " " + e.path + (e.query.empty() ? "" : "?" + e.query));
      if (bodies != nullptr) bodies->push_back(e.body);
    }
    return out;
  }
  int64_t LastSeq() { return endtoend::LastSeq(*fake_); }
  static std::string Path(const Value& state) {
    return std::string(kBuckets) + "/" + state.Attr("id").str();
  }

  // Creates the bucket of `config`; its state and the requests the create sent.
  Core::Answer Create(const Value& config, std::vector<std::string>* requests,
                      std::vector<std::string>* bodies) {
    const int64_t seq = LastSeq();
    auto plan = tf_->PlanChange(tf_->Null(), config, "");
    EXPECT_EQ(plan.errors, "");
    EXPECT_EQ(plan.action, Action::kCreate);
    auto state = tf_->Apply(tf_->Null(), plan, config);
    EXPECT_EQ(state.errors, "");
    *requests = Requests(seq, bodies);
    return state;
  }

  plugintest::TempDir dir_;
  std::unique_ptr<fake_api::FakeApi> fake_;
  std::unique_ptr<PluginProcess> plugin_;
  std::unique_ptr<Core> tf_;
};

TEST_F(StorageProtocol, ABucketsLifeWithTerraformsCallSequence) {
  // Private by default: one POST without visibility, one GET.
  Value config = Config("logs", "eu-central", nullptr);
  std::vector<std::string> requests, bodies;
  Core::Answer state = Create(config, &requests, &bodies);
  ASSERT_FALSE(state.value.is_null());
  const std::string path = Path(state.value);
  EXPECT_EQ(requests, (std::vector<std::string>{"POST " + std::string(kBuckets), "GET " + path}));
  EXPECT_EQ(bodies[0], "{\"label\":\"logs\",\"region\":\"eu-central\"}\n");
  EXPECT_EQ(bodies[1], "");
  EXPECT_EQ(state.value.Attr("visibility"), Value::String("PRIVATE"));
  const std::string endpoint = state.value.Attr("endpoint_url").str();
  EXPECT_TRUE(endpoint.starts_with("https://logs-")) << endpoint;
  EXPECT_EQ(tf_->PlanChange(state.value, config, state.priv).action, Action::kNoOp);
  state = tf_->Refresh(state.value, state.priv);
  ASSERT_EQ(state.errors, "");
  EXPECT_EQ(tf_->PlanChange(state.value, config, state.priv).action, Action::kNoOp);

  // Visibility changes in place: one PUT, then the read.
  config = Config("logs", "eu-central", "PUBLIC");
  auto plan = tf_->PlanChange(state.value, config, state.priv);
  ASSERT_EQ(plan.action, Action::kUpdate);
  int64_t seq = LastSeq();
  state = tf_->Apply(state.value, plan, config);
  ASSERT_EQ(state.errors, "");
  bodies.clear();
  EXPECT_EQ(Requests(seq, &bodies), (std::vector<std::string>{"PUT " + path, "GET " + path}));
  EXPECT_EQ(bodies[0], "{\"visibility\":\"PUBLIC\"}\n");
  EXPECT_EQ(state.value.Attr("visibility"), Value::String("PUBLIC"));
  EXPECT_EQ(tf_->PlanChange(state.value, config, state.priv).action, Action::kNoOp);

  // A new label or region replaces the bucket: DELETE (no force_delete), then the create.
  for (const auto& [label, region] : std::vector<std::pair<std::string, std::string>>{
           {"logs-2", "eu-central"}, {"logs-2", "us-east"}}) {
    SCOPED_TRACE(label + " " + region);
    config = Config(label, region, "PUBLIC");
    plan = tf_->PlanChange(state.value, config, state.priv);
    ASSERT_EQ(plan.action, Action::kReplace);
    seq = LastSeq();
    const std::string old_path = Path(state.value);
    EXPECT_EQ(tf_->Destroy(state.value).errors, "");
    state = tf_->Apply(tf_->Null(), tf_->PlanChange(tf_->Null(), config, ""), config);
    ASSERT_EQ(state.errors, "");
    const std::string new_path = Path(state.value);
    EXPECT_NE(new_path, old_path);
    EXPECT_EQ(Requests(seq),
              (std::vector<std::string>{"DELETE " + old_path, "POST " + std::string(kBuckets),
                                        "PUT " + new_path, "GET " + new_path, "GET " + new_path}));
    EXPECT_EQ(state.value.Attr("region"), Value::String(region));
    EXPECT_EQ(tf_->PlanChange(state.value, config, state.priv).action, Action::kNoOp);
  }

  // Import of an existing bucket reads everything back; a missing one is an error.
  auto imported = tf_->Import(state.value.Attr("id").str());
  ASSERT_EQ(imported.errors, "");
  EXPECT_EQ(imported.value, state.value);
  auto missing = tf_->Import("bkt-missing");
  EXPECT_EQ(missing.errors, "no object storage bucket has the identifier \"bkt-missing\"");

  // Deleted behind Terraform's back: the refresh drops it and the plan creates it again.
  ASSERT_EQ(fake_->DeleteObject(Path(state.value)), "");
  auto gone = tf_->Refresh(state.value, state.priv);
  EXPECT_EQ(gone.errors, "");
  EXPECT_TRUE(gone.value.is_null());
  EXPECT_EQ(tf_->PlanChange(tf_->Null(), config, "").action, Action::kCreate);

  // A delete answered 404 is an error.
  auto again = tf_->Apply(tf_->Null(), tf_->PlanChange(tf_->Null(), config, ""), config);
  ASSERT_EQ(again.errors, "");
  ASSERT_EQ(fake_->DeleteObject(Path(again.value)), "");
  auto refused = tf_->Destroy(again.value, again.priv);
  std::string request_id;
  for (const auto& e : fake_->Journal()) {
    if (e.method == "DELETE") request_id = e.request_id;
  }
  EXPECT_EQ(refused.errors,
            "failed to delete object storage bucket: a 404 error was returned from VeltoRune: "
            "\"bucket \"" +
                again.value.Attr("id").str() + "\" not found in stack \"s1\"\" (request ID " +
                request_id + ")");
  // The answer to a delete is null even when it fails; Terraform then keeps the prior state,
  // identifier included (the CLI test shows it).
}

TEST_F(StorageProtocol, APublicCreateAndTheValidator) {
  std::vector<std::string> requests, bodies;
  Core::Answer state = Create(Config("site", "us-east", "PUBLIC"), &requests, &bodies);
  ASSERT_FALSE(state.value.is_null());
  const std::string path = Path(state.value);
  EXPECT_EQ(requests, (std::vector<std::string>{"POST " + std::string(kBuckets), "PUT " + path,
                                                "GET " + path, "GET " + path}));
  EXPECT_EQ(bodies, (std::vector<std::string>{"{\"label\":\"site\",\"region\":\"us-east\"}\n",
                                              "{\"visibility\":\"PUBLIC\"}\n", "", ""}));
  EXPECT_EQ(state.value.Attr("visibility"), Value::String("PUBLIC"));

  const int64_t seq = LastSeq();
  auto plan = tf_->Plan(tf_->Null(), Config("x", "y", "public"), "");
  EXPECT_EQ(plan.errors, "\"visibility\" must be either PRIVATE or PUBLIC got \"public\"");
  EXPECT_EQ(Requests(seq), std::vector<std::string>{});
  EXPECT_EQ(tf_->Destroy(state.value, state.priv).errors, "");
}

TEST_F(StorageProtocol, ABucketWithoutVisibilityAndTheLogWithoutSecrets) {
  std::vector<std::string> requests, bodies;
  const Value config = Config("raw", "eu", nullptr);
  Core::Answer state = Create(config, &requests, &bodies);
  ASSERT_FALSE(state.value.is_null());
  // The API forgets the visibility: the read leaves it empty, and the default plans an update.
  ASSERT_EQ(fake_->PatchObject(Path(state.value), R"({"visibility":null})"), "");
  state = tf_->Refresh(state.value, state.priv);
  ASSERT_EQ(state.errors, "");
  EXPECT_EQ(state.value.Attr("visibility"), Value::String(""));
  EXPECT_EQ(tf_->PlanChange(state.value, config, state.priv).action, Action::kUpdate);
  EXPECT_EQ(tf_->Destroy(state.value, state.priv).errors, "");

  const std::string log = plugin_->Stderr();
  EXPECT_NE(log.find("POST /storage/v1/stacks/s1/buckets"), std::string::npos);
  for (const std::string& secret : {std::string(kClientSecret), std::string("vrt_")}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
}

}  // namespace
}  // namespace veltorune::workloadtest
