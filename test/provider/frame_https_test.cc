// The configured provider against the fake VeltoRune API over real HTTPS: the token request on
// the wire, the bearer token on API requests, requests on https whatever base_url's scheme,
// credentials read from files byte for byte, the token endpoint's refusals and the API's errors
// as users read them, and the request log at debug level with every secret masked.
//
// The process-wide curl transport takes its trust from SSL_CERT_FILE when it is first used, so
// one fake serves the whole suite; the untrusted case runs in a process of its own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "api/ipam/ipam_client/quorlane_networking_client.h"
#include "api/workload/workload_client/quorlane_client.h"
#include "base/testing/log_capture.h"
#include "provider/errors.h"
#include "provider/testing/configure.h"
#include "test/fake_api/fake_api.h"

namespace veltorune::provider {
namespace {

using base::testing::LogCapture;
using testing::Configure;
using testing::Failure;
using testing::Outcome;
using testing::ScopedEnv;

// Compared in full, both with the header the fake receives and with the header line in the debug
// log, so any change to the product string has to be made here too.
const std::string kUserAgent =
    "HashiCorp Terraform/1.9.3 (+https://www.terraform.io) terraform-provider-veltorune/dev "
    "(+https://registry.terraform.io/providers/veltorune/veltorune)";

// Only the presence of the variable counts, so an empty value also selects the untrusted run. The
// two modes exclude each other: the fixture's tests skip in one, UntrustedTest in the other.
bool UntrustedRun() { return getenv("VR_TEST_UNTRUSTED") != nullptr; }

base::ContextPtr Ctx() {
  // Made anew for each request, so that the 30 seconds start with that request and not with the
  // test.
  return base::Context::Background()->WithTimeout(std::chrono::seconds(30));
}

// Null means success. With client credentials the first call also fetches the token, so this is
// where wrong credentials come to light.
base::ErrorPtr ListWorkloads(const Config& c) {
  auto p = workload_client::workloads::NewGetWorkloadsParams();
  p.SetContext(Ctx());
  p.SetStackID(c.StackID);
  return c.quorlane->Workloads->GetWorkloads(&p, nullptr, {}).error();
}

class FrameHttpsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Leaves fake_ null and SSL_CERT_FILE alone, since that run is about having no trust in the
    // fake.
    if (UntrustedRun()) return;
    auto started = fake_api::FakeApi::Start({.access_token = "fixed-token"});
    ASSERT_TRUE(started) << started.error();
    // Ownership passes to the raw static pointer here; TearDownTestSuite deletes it.
    fake_ = started.release().release();
    // Before the first request of the process: the provider then trusts the fake's authority.
    setenv("SSL_CERT_FILE", fake_->ca_file().c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete fake_;
    fake_ = nullptr;
  }
  void SetUp() override {
    // Comes before the null check, because in the untrusted run fake_ is rightly null. A skip in
    // SetUp also keeps the test's body from running.
    if (UntrustedRun()) GTEST_SKIP() << "the untrusted run has a process of its own";
    ASSERT_NE(fake_, nullptr);
    // The fake is shared, so each test starts with an empty journal and can count entries from
    // index 0. Leftover faults would likewise hit the next test. Both calls return an empty string
    // on success.
    ASSERT_EQ(fake_->ClearJournal(), "");
    ASSERT_EQ(fake_->ClearFaults(), "");
  }

  std::vector<fake_api::JournalEntry> Journal() {
    std::string error;
    auto entries = fake_->Journal(0, &error);
    EXPECT_EQ(error, "");
    return entries;
  }
  // Settings for the fake: the given ones plus the stack and base URL.
  sdk::AnyMap Settings(sdk::AnyMap settings) {
    // emplace does not replace a key that is already there, so a test can bring its own base_url,
    // as the first one does.
    settings.emplace("stack_id", "st");
    settings.emplace("base_url", fake_->base_url());
    return settings;
  }
  // A failure is recorded here but cannot end the test from a function with a result, so callers
  // check the pointer.
  std::shared_ptr<Config> MustConfigure(const sdk::AnyMap& settings) {
    Outcome o = Configure(Settings(settings));
    EXPECT_EQ(Failure(o), "");
    return o.config;
  }

  static fake_api::FakeApi* fake_;
  // gtest builds a new fixture object for each test, so this scope begins and ends with the test.
  ScopedEnv env_{{}};
};
fake_api::FakeApi* FrameHttpsTest::fake_ = nullptr;

TEST_F(FrameHttpsTest, TokenRequestThenBearerRequestsOverHttpsWhateverTheScheme) {
  // Differs from the fake's address in two ways, the http scheme and a path. The requests below
  // must still arrive over TLS and at paths without "/ignored".
  const std::string http_url = "http://127.0.0.1:" + std::to_string(fake_->port()) + "/ignored";
  auto config = MustConfigure({{"client_id", fake_->client_id()},
                               {"client_secret", fake_->client_secret()},
                               {"base_url", http_url}});
  ASSERT_NE(config, nullptr);
  EXPECT_TRUE(Journal().empty()) << "configuration sends nothing";

  ASSERT_EQ(ListWorkloads(*config), nullptr);
  // The second call shows that the token is reused: two calls make three journal entries, one for
  // the token and two for the lists, not four.
  ASSERT_EQ(ListWorkloads(*config), nullptr);
  const auto journal = Journal();
  ASSERT_EQ(journal.size(), 3u);
  const fake_api::JournalEntry& token = journal[0];
  EXPECT_EQ(token.method, "POST");
  EXPECT_EQ(token.path, "/identity/v1/oauth2/token");
  EXPECT_EQ(token.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(token.Header("Authorization"), std::nullopt) << "credentials travel in the body";
  // The exact comparison also fixes the order of the form fields.
  EXPECT_EQ(token.body, "client_id=test-client&client_secret=***&grant_type=client_credentials")
      << "the fake masks the secret it checked";
  EXPECT_EQ(token.status, 200);
  for (size_t i : {1u, 2u}) {
    SCOPED_TRACE(i);
    const fake_api::JournalEntry& api = journal[i];
    EXPECT_EQ(api.method, "GET");
    EXPECT_EQ(api.path, "/workload/v1/stacks/st/workloads");
    EXPECT_EQ(api.bearer, "issued:1") << "one token, fetched by the first request and kept";
    EXPECT_EQ(api.Header("Authorization"), "Bearer ***");
    EXPECT_EQ(api.Header("User-Agent"), kUserAgent);
    EXPECT_EQ(api.Header("Accept"), "application/json");
    EXPECT_EQ(api.status, 200);
  }
}

// The networking root client rides the same runtime: the token fetched for one API serves the
// other, through the same client steps.
TEST_F(FrameHttpsTest, TheNetworkingAPISharesTheRuntimeAndItsToken) {
  auto config =
      MustConfigure({{"client_id", fake_->client_id()}, {"client_secret", fake_->client_secret()}});
  ASSERT_NE(config, nullptr);
  // Puts the token request and one workload request in the journal, at 0 and 1, so the networking
  // request must be entry 2. A second token request would make it four entries.
  ASSERT_EQ(ListWorkloads(*config), nullptr);
  auto p = ipam_client::virtual_private_cloud::NewGetNetworksParams();
  p.SetContext(Ctx());
  p.SetStackID(config->StackID);
  auto networks = config->quorlaneNetworking->VirtualPrivateCloud->GetNetworks(p);
  ASSERT_TRUE(networks.ok()) << base::ErrorText(networks.error());
  const auto journal = Journal();
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(journal[2].path, "/ipam/v1/stacks/st/networks");
  EXPECT_EQ(journal[0].path, "/identity/v1/oauth2/token");
  // Compared with the entry before it rather than with a fixed name, since what matters is that
  // both APIs sent the same token.
  EXPECT_EQ(journal[2].bearer, journal[1].bearer) << "one token for both APIs";
  EXPECT_EQ(journal[2].Header("User-Agent"), kUserAgent);
  EXPECT_EQ(journal[2].status, 200);
}

TEST_F(FrameHttpsTest, CredentialFilesAreUsedByteForByte) {
  const std::string dir = std::filesystem::temp_directory_path() / "vr-frame-https-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable copy. From here on tmpl is
  // the path of the real folder.
  std::string tmpl = dir;
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  auto write = [&](const std::string& name, const std::string& contents) {
    const std::string path = tmpl + "/" + name;
    // Binary mode writes the bytes as given. The temporary stream closes at the end of the
    // statement, so the file is complete before its path is returned.
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  };
  const std::string id = write("id", fake_->client_id());
  const std::string secret = write("secret", fake_->client_secret());
  const std::string secret_with_newline = write("secret-nl", fake_->client_secret() + "\n");

  auto config = MustConfigure({{"client_id", id}, {"client_secret", secret}});
  ASSERT_NE(config, nullptr);
  // The configuration holds the path and not the file's content, yet the request below succeeds,
  // so the content is what gets sent.
  EXPECT_EQ(config->ClientID, id) << "the setting keeps the path";
  EXPECT_EQ(ListWorkloads(*config), nullptr);

  // The final line break is part of the secret, so the token endpoint refuses it.
  config = MustConfigure({{"client_id", id}, {"client_secret", secret_with_newline}});
  // The line break is not noticed while configuring, only when the first request needs a token.
  ASSERT_NE(config, nullptr);
  base::ErrorPtr err = ListWorkloads(*config);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(NewVeltoRuneError(err)->Message(), "invalid VeltoRune client secret");
  std::filesystem::remove_all(tmpl);
}

TEST_F(FrameHttpsTest, TokenEndpointRefusals) {
  struct Case {
    const char* name;
    std::string client_id, client_secret;
    int fault_status;  // 0: none
    // An empty `want` asks for more than equal text: the error object itself must come back from
    // NewVeltoRuneError.
    std::string want;  // "" for the request error unchanged
  };
  // With both values wrong, the message names the client ID and not the secret. The two fault
  // cases use right credentials, so their errors come from the armed status alone.
  const Case cases[] = {
      {"wrong secret", fake_->client_id(), "not-the-secret", 0, "invalid VeltoRune client secret"},
      {"unknown client", "someone-else", fake_->client_secret(), 0,
       "invalid or unknown VeltoRune client ID"},
      {"unknown client and wrong secret", "someone-else", "nope", 0,
       "invalid or unknown VeltoRune client ID"},
      {"400 from the token endpoint", fake_->client_id(), fake_->client_secret(), 400, ""},
      {"500 from the token endpoint", fake_->client_id(), fake_->client_secret(), 500, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fault is armed for ten requests and one case may use up fewer, so what is left must not
    // reach the next case.
    ASSERT_EQ(fake_->ClearFaults(), "");
    if (c.fault_status != 0) {
      ASSERT_EQ(fake_->ArmFault({.method = "POST",
                                 .path = "/identity/v1/oauth2/token",
                                 .count = 10,
                                 .status = c.fault_status}),
                "");
    }
    auto config = MustConfigure({{"client_id", c.client_id}, {"client_secret", c.client_secret}});
    ASSERT_NE(config, nullptr) << "wrong credentials are not found while configuring";
    base::ErrorPtr err = ListWorkloads(*config);
    ASSERT_NE(err, nullptr);
    base::ErrorPtr got = NewVeltoRuneError(err);
    if (c.want.empty()) {
      // Compares pointers: an error that is not a recognised refusal must pass through without
      // being wrapped or rewritten.
      EXPECT_EQ(got, err);
      // The token is fetched while the API request is being sent, so the message names that GET
      // and its URL first, and the oauth2 failure follows.
      const std::string prefix =
          "Get \"" + fake_->base_url() + "/workload/v1/stacks/st/workloads\": oauth2: ";
      EXPECT_EQ(got->Message().rfind(prefix, 0), 0u) << got->Message();
    } else {
      EXPECT_EQ(got->Message(), c.want);
    }
  }
}

TEST_F(FrameHttpsTest, FixedTokensAndAPIErrors) {
  auto config = MustConfigure({{"access_token", fake_->access_token()}});
  ASSERT_NE(config, nullptr);
  ASSERT_EQ(ListWorkloads(*config), nullptr);
  auto journal = Journal();
  // The fixed token goes out directly, so the list request is the only entry.
  ASSERT_EQ(journal.size(), 1u) << "a fixed token needs no token request";
  EXPECT_EQ(journal[0].bearer, "fixed");

  // A workload that does not exist: a 404 that the resources recognise, then the API's text.
  auto get = workload_client::workloads::NewGetWorkloadParams();
  get.SetContext(Ctx());
  get.SetStackID("st");
  get.SetWorkloadID("no-such-workload");
  base::ErrorPtr missing = config->quorlane->Workloads->GetWorkload(&get, nullptr, {}).error();
  ASSERT_NE(missing, nullptr);
  // As looks for the StatusCoder interface, so code that only needs the status, here 404, does not
  // have to know the operation's own error type.
  auto coder = base::As<StatusCoder>(missing);
  ASSERT_NE(coder, nullptr);
  EXPECT_EQ(coder->Code(), 404);
  // The id differs from request to request, so it is taken from the newest journal entry, which is
  // the request that just failed.
  const std::string request_id = Journal().back().request_id;
  EXPECT_EQ(NewVeltoRuneError(missing)->Message(),
            "a 404 error was returned from VeltoRune: \"workload \"no-such-workload\" not found "
            "in stack \"st\"\" (request ID " +
                request_id + ")");

  // A fixed token the API refuses: its 401 with the status record's code 16.
  config = MustConfigure({{"access_token", "not-a-token"}});
  ASSERT_NE(config, nullptr);
  base::ErrorPtr refused = ListWorkloads(*config);
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(NewVeltoRuneError(refused)->Message(),
            "a 401 error was returned from VeltoRune: \"invalid bearer token\" (request ID " +
                Journal().back().request_id + ")");
}

TEST_F(FrameHttpsTest, DebugLogShowsRequestsWithSecretsMasked) {
  // Must exist before the provider is configured, because the first line checked below is written
  // while configuring.
  LogCapture log("DEBUG");
  auto config =
      MustConfigure({{"client_id", fake_->client_id()}, {"client_secret", fake_->client_secret()}});
  ASSERT_NE(config, nullptr);

  // The workload carries one plain value next to three that must be hidden, so the test can tell
  // masking from dropping the body.
  workload_models::V1Workload w;
  w.Name = "web";
  auto& spec = w.Spec.emplace();
  auto& app = spec.Containers["app"];
  app.Image = "registry.example/app:1";
  app.Env["TOKEN"].SecretValue = "env-secret-value";
  app.Env["MODE"].Value = "plain-value";
  workload_models::V1ImagePullCredential credential;
  auto& registry = credential.DockerRegistry.emplace();
  registry.Server = "registry.example";
  registry.Username = "robot";
  registry.Password = "registry-password";
  registry.Email = "robot@example.com";
  // push_back copies the credential, so all of its fields have to be filled in before this line.
  spec.ImagePullCredentials.push_back(credential);
  auto create = workload_client::workloads::NewCreateWorkloadParams();
  create.SetContext(Ctx());
  create.SetStackID("st");
  create.Body = std::make_shared<workload_models::V1CreateWorkloadRequest>();
  create.Body->Workload = w;
  auto created = config->quorlane->Workloads->CreateWorkload(&create, nullptr, {});
  ASSERT_TRUE(created.ok()) << base::ErrorText(created.error());

  // Taken after the create call has returned, so it holds both the request and the response.
  const std::string text = log.text();
  EXPECT_NE(text.find("[INFO] configuring veltorune provider\n"), std::string::npos);
  EXPECT_NE(text.find("[DEBUG] VeltoRune API Request Details:\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[DEBUG] POST /workload/v1/stacks/st/workloads HTTP/1.1\n"),
            std::string::npos);
  EXPECT_NE(text.find("[DEBUG] User-Agent: " + kUserAgent + "\n"), std::string::npos);
  EXPECT_NE(text.find("[DEBUG] VeltoRune API Response Details:\n"), std::string::npos);
  // An ordinary value must stay readable: the masking is aimed at certain members, not at the
  // whole body.
  EXPECT_NE(text.find("plain-value"), std::string::npos);
  for (const char* member :
       {"\"secretValue\": \"***\"", "\"password\": \"***\"", "\"email\": \"***\""}) {
    EXPECT_NE(text.find(member), std::string::npos) << member;
  }
  // Besides the secret values, the header name and the token endpoint's path must be absent, so
  // neither the Authorization line nor any trace of the token exchange may reach the log.
  for (const std::string& secret :
       {std::string("env-secret-value"), std::string("registry-password"),
        std::string("robot@example.com"), fake_->client_secret(), std::string("vrt_"),
        std::string("Authorization"), std::string("/identity/v1/oauth2/token")}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " is in the log";
  }
}

// The fake's authority is not trusted: no request gets past TLS, not even the token request.
TEST(UntrustedTest, TheFakesAuthorityIsNotTrustedByDefault) {
  if (!UntrustedRun()) GTEST_SKIP() << "runs in a process of its own (VR_TEST_UNTRUSTED)";
  auto fake = fake_api::FakeApi::Start();
  ASSERT_TRUE(fake) << fake.error();
  // Both variables go before the first request of this process, since the transport reads its
  // trust only once. One inherited from the caller could otherwise change which authorities it
  // accepts.
  unsetenv("SSL_CERT_FILE");
  unsetenv("SSL_CERT_DIR");
  ScopedEnv env({});
  Outcome o = Configure({{"client_id", fake->client_id()},
                         {"client_secret", fake->client_secret()},
                         {"stack_id", "st"},
                         {"base_url", fake->base_url()}});
  // Configuration still succeeds, because it does not contact the server; the missing trust shows
  // only in the request below.
  ASSERT_EQ(Failure(o), "");
  base::ErrorPtr err = ListWorkloads(*o.config);
  ASSERT_NE(err, nullptr);
  // A TLS failure is not a refusal by the API, so the error must come back as the same object.
  EXPECT_EQ(NewVeltoRuneError(err), err);
  EXPECT_NE(err->Message().find("oauth2: cannot fetch token: "), std::string::npos)
      << err->Message();
  std::string error;
  auto journal = fake->Journal(0, &error);
  EXPECT_EQ(error, "");
  // The error text alone would not prove this: the journal shows that the credentials never
  // reached the server.
  EXPECT_TRUE(journal.empty()) << "a request reached the fake without trust";
}

}  // namespace
}  // namespace veltorune::provider
