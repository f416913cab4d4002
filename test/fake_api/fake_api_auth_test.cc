// The fake's token endpoint, bearer checks, TLS and process lifetime.
#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "test/fake_api/fake_api_test_util.h"

namespace veltorune::fake_api::testing {
namespace {

constexpr const char* kTokenPath = "/identity/v1/oauth2/token";
// Passed explicitly because Call defaults to application/json, which the token endpoint answers
// with 400 (the "JSON body" row below).
constexpr const char* kForm = "application/x-www-form-urlencoded";

// The grant with the default test credentials.
HttpResponse Grant(const FakeApi& fake) {
  // These literals match the defaults of FakeApiOptions, so this suits fakes started without other
  // credentials. The empty bearer keeps Authorization out of the request.
  return fake.Call("POST", kTokenPath,
                   "grant_type=client_credentials&client_id=test-client&client_secret=test-secret",
                   "", kForm);
}

using TokenEndpointTest = FakeApiTest;

TEST_F(TokenEndpointTest, GrantsTokensThatTheApiAccepts) {
  auto r = fake_->Call(
      "POST", kTokenPath,
      "grant_type=client_credentials&client_id=test-client&client_secret=test-secret", "", kForm);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.Header("Content-Type"), "application/json");
  EXPECT_EQ(r.Header("Cache-Control"), "no-store");
  json token = Parse(r.body);
  EXPECT_EQ(token["token_type"], "Bearer");
  EXPECT_EQ(token["expires_in"], 3600);
  std::string access = token["access_token"];
  // token_ comes from the fixture and was issued before this grant. Both tokens are used below, so
  // a new grant must not invalidate an earlier one.
  EXPECT_NE(access, token_) << "each grant issues a new token";

  EXPECT_EQ(fake_->Call("GET", "/workload/v1/locations", "", access).status, 200);
  EXPECT_EQ(fake_->Call("GET", "/workload/v1/locations", "", token_).status, 200);

  auto journal = fake_->Journal();
  // Three calls are made here, yet four entries are expected: index 0 is the fixture's own token
  // request, 1 the grant above, 2 and 3 the two GETs. Another request in the fixture would shift
  // these indexes.
  ASSERT_EQ(journal.size(), 4u);
  EXPECT_EQ(journal[1].body,
            "grant_type=client_credentials&client_id=test-client&client_secret=***");
  EXPECT_EQ(journal[1].status, 200);
  // The number counts issued tokens, not requests: the first GET used the second token, and the
  // second GET went back to the fixture's first one.
  EXPECT_EQ(journal[2].bearer, "issued:2");
  EXPECT_EQ(journal[2].Header("Authorization"), "Bearer ***");
  EXPECT_EQ(journal[3].bearer, "issued:1");
}

// Each row breaks one thing in an otherwise usable grant. Near neighbours differ: a wrong or empty
// secret gives 401, an absent secret field 400, and an unknown client 404, although it shares the
// error code invalid_client with the wrong secret.
TEST_F(TokenEndpointTest, RefusesWrongCredentialsAndMalformedRequests) {
  struct Case {
    const char* name;
    const char* method;
    std::string body;
    std::string content_type;
    long status;
    const char* error;
  };
  const Case cases[] = {
      {"wrong secret", "POST",
       "grant_type=client_credentials&client_id=test-client&client_secret=nope", kForm, 401,
       "invalid_client"},
      {"unknown client", "POST",
       "grant_type=client_credentials&client_id=someone&client_secret=test-secret", kForm, 404,
       "invalid_client"},
      {"empty secret", "POST", "grant_type=client_credentials&client_id=test-client&client_secret=",
       kForm, 401, "invalid_client"},
      {"no grant type", "POST", "client_id=test-client&client_secret=test-secret", kForm, 400,
       "invalid_request"},
      {"other grant", "POST", "grant_type=password&client_id=test-client&client_secret=test-secret",
       kForm, 400, "unsupported_grant_type"},
      {"no secret", "POST", "grant_type=client_credentials&client_id=test-client", kForm, 400,
       "invalid_request"},
      {"repeated id", "POST",
       "grant_type=client_credentials&client_id=test-client&client_id=x&client_secret=test-secret",
       kForm, 400, "invalid_request"},
      {"broken escape", "POST", "grant_type=client_credentials&client_id=%zz", kForm, 400,
       "invalid_request"},
      {"JSON body", "POST",
       R"({"grant_type":"client_credentials","client_id":"test-client",)"
       R"("client_secret":"test-secret"})",
       "application/json", 400, "invalid_request"},
      {"GET", "GET", "", "", 405, "invalid_request"},
  };
  // The rows share one fake, so a refused grant must not affect the next. EXPECT rather than
  // ASSERT lets the remaining rows run, and the name in the message tells which one failed.
  for (const auto& c : cases) {
    auto r = fake_->Call(c.method, kTokenPath, c.body, "", c.content_type);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    EXPECT_EQ(Parse(r.body).value("error", ""), c.error) << c.name << ": " << r.body;
  }
}

TEST_F(TokenEndpointTest, CredentialsOnlyInTheFormBody) {
  // Basic authentication beside the form is a second authentication method: refused.
  HttpResponse r;
  // Uses libcurl directly because Call can send a bearer token but not Basic credentials.
  CURL* curl = curl_easy_init();
  std::string url = fake_->base_url() + kTokenPath;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, fake_->ca_file().c_str());
  // Bypasses any proxy named in the environment, which could not reach this loopback server on the
  // test's behalf.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_USERPWD, "test-client:test-secret");
  // Setting the fields also makes the request a POST with the form content type. libcurl keeps the
  // pointer without copying, which is fine for a literal.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS,
                   "grant_type=client_credentials&client_id=test-client&client_secret=test-secret");
  // The unary plus turns the lambda into a plain function pointer, needed because curl_easy_setopt
  // is variadic. Returning s * n reports the data as consumed; a smaller count would abort the
  // transfer, and without a callback the body would go to stdout.
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
  ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
  curl_easy_cleanup(curl);
  EXPECT_EQ(r.status, 400);
}

// A GET of the workload list with the given Authorization header (none when empty).
HttpResponse GetWithAuthorization(const FakeApi& fake, const std::string& authorization) {
  // The status stays 0 if the transfer fails, so a caller comparing it with an HTTP status sees a
  // mismatch. The error field is not filled in.
  HttpResponse r;
  CURL* curl = curl_easy_init();
  std::string url = fake.base_url() + "/workload/v1/stacks/s1/workloads";
  // curl_slist_append copies the text, so the temporary string may go. The list itself is not
  // copied by the handle and must live until the transfer is over.
  curl_slist* headers =
      authorization.empty()
          ? nullptr
          : curl_slist_append(nullptr, ("Authorization: " + authorization).c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, fake.ca_file().c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* u) {
        // Appends because libcurl may deliver one body in several pieces.
        static_cast<std::string*>(u)->append(d, s * n);
        return s * n;
      });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r.body);
  if (curl_easy_perform(curl) == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return r;
}

TEST_F(TokenEndpointTest, ApiRequestsNeedABearerToken) {
  struct Case {
    const char* name;
    std::string authorization;  // empty: no header
    long status;
    const char* message;
  };
  // The last row uses the fixture's live token, so its 200 shows that the scheme name is matched
  // without regard to case.
  const Case cases[] = {
      {"no header", "", 401, "missing bearer token"},
      {"basic", "Basic dGVzdC1jbGllbnQ6dGVzdC1zZWNyZXQ=", 401,
       "authorization must use the Bearer scheme"},
      {"unknown token", "Bearer vrt_not-issued", 401, "invalid bearer token"},
      {"empty token", "Bearer ", 401, "invalid bearer token"},
      {"scheme in other case", "bEARER " + token_, 200, ""},
  };
  for (const auto& c : cases) {
    auto r = GetWithAuthorization(*fake_, c.authorization);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    if (c.status == 401) {
      EXPECT_EQ(Parse(r.body).value("code", 0), 16) << c.name << ": " << r.body;
      EXPECT_EQ(Parse(r.body).value("message", ""), c.message) << c.name;
    }
  }
}

TEST(FixedTokenTest, TheFixedTokenIsAcceptedAndNeverExpires) {
  auto fake = FakeApi::Start({.access_token = "fixed-token-1", .token_lifetime_seconds = 1});
  ASSERT_TRUE(fake) << fake.error();
  auto r = fake->Call("GET", "/workload/v1/stacks/s1/workloads", "", "fixed-token-1");
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(fake->Call("GET", "/workload/v1/locations", "", "fixed-token-2").status, 401);
  auto journal = fake->Journal();
  // No fixture and no grant here, so the journal holds just the two GETs, the refused one
  // included.
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].bearer, "fixed");
  EXPECT_EQ(journal[1].bearer, "unknown");
}

TEST(TokenLifetimeTest, IssuedTokensExpireAfterTheirLifetime) {
  auto fake = FakeApi::Start({.token_lifetime_seconds = 1});
  ASSERT_TRUE(fake) << fake.error();
  auto grant = Grant(*fake);
  EXPECT_EQ(Parse(grant.body)["expires_in"], 1);
  std::string token = Parse(grant.body)["access_token"];
  EXPECT_EQ(fake->Call("GET", "/workload/v1/locations", "", token).status, 200);
  // 100 ms beyond the one-second lifetime. The same token gave 200 just before, so expiry is what
  // changed the answer.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  auto r = fake->Call("GET", "/workload/v1/locations", "", token);
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(Parse(r.body)["message"], "bearer token has expired");
  EXPECT_EQ(fake->Journal().back().bearer, "issued:1 expired");

  auto lasting = FakeApi::Start({.token_lifetime_seconds = 0});
  ASSERT_TRUE(lasting) << lasting.error();
  auto forever = Grant(*lasting);
  EXPECT_FALSE(Parse(forever.body).contains("expires_in")) << forever.body;
}

TEST_F(TokenEndpointTest, ServesACertificateForLoopbackNamesSignedByItsOwnAuthority) {
  // Returns libcurl's result rather than an HTTP status, since the TLS handshake is under test.
  // libcurl checks both the chain and the host name by default.
  auto get = [&](const std::string& host, bool trust) {
    CURL* curl = curl_easy_init();
    std::string url = "https://" + host + ":" + std::to_string(fake_->port()) + "/_fake/health";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    // The untrusted case needs this system bundle to exist: a missing CA file gives a different
    // error from the failed verification expected below.
    curl_easy_setopt(curl, CURLOPT_CAINFO,
                     trust ? fake_->ca_file().c_str() : "/etc/ssl/certs/ca-certificates.crt");
    // Switches off a built-in certificate directory, so that trust comes from the chosen file
    // alone.
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
    CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return rc;
  };
  EXPECT_EQ(get("127.0.0.1", true), CURLE_OK);
  EXPECT_EQ(get("localhost", true), CURLE_OK);
  EXPECT_EQ(get("127.0.0.1", false), CURLE_PEER_FAILED_VERIFICATION);

  struct stat st {};
  // Shows the file exists while the fake runs; otherwise the failing stat after Stop would prove
  // nothing.
  ASSERT_EQ(stat(fake_->ca_file().c_str(), &st), 0);
  // A copy, because ca_file() returns a reference into the fake and the path is needed after Stop.
  std::string ca = fake_->ca_file();
  fake_->Stop();
  EXPECT_NE(stat(ca.c_str(), &st), 0) << "the fake removes its authority when it stops";
}

TEST(LifetimeTest, StartReportsWhyTheFakeDidNotStart) {
  auto missing = FakeApi::Start({.binary = "/nonexistent/fake_veltorune_api"});
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.error().find("/nonexistent/fake_veltorune_api"), std::string::npos)
      << missing.error();
  // Here the binary does run but rejects its arguments, a later failure than the missing file
  // above, and reported with its own text.
  auto refused = FakeApi::Start({.extra_args = {"--port", "not-a-port"}});
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.error().find("exited before it was ready"), std::string::npos)
      << refused.error();
}

TEST(LifetimeTest, TheFakeEndsWhenTheWatchedDescriptorCloses) {
  int watch[2];
  // Close-on-exec matters most for the write end: if the child inherited it, closing the test's
  // copy would not bring end of file on the pipe.
  ASSERT_EQ(pipe2(watch, O_CLOEXEC), 0);
  // F_DUPFD takes the lowest free number from 10 up, clear of the standard streams.
  int child_end = fcntl(watch[0], F_DUPFD, 10);  // inherited, not close-on-exec
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::string fd = std::to_string(child_end);
  std::string binary = VR_FAKE_API_BINARY;
  char* argv[] = {binary.data(), const_cast<char*>("--watch-fd"), fd.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate on descriptor 1 survives exec although null itself is close-on-exec.
  posix_spawn_file_actions_adddup2(&actions, null, 1);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(child_end);
  close(watch[0]);
  close(null);

  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  // WNOHANG returns 0 for a child that has not ended, so an early exit is not mistaken for a
  // reaction to the close below.
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "still running while the pipe is open";
  close(watch[1]);  // what a crashing test process does to it
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  pid_t done = 0;
  // Polls with a deadline so that a fake which ignores the close fails the test instead of hanging
  // it.
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // On timeout the child is killed and reaped, leaving no stray process. done stays 0, so the next
  // check still fails.
  if (done == 0) kill(pid, SIGKILL), waitpid(pid, &status, 0);
  EXPECT_EQ(done, pid);
  // Requires a normal exit with code 0, which tells an orderly shutdown from death by a signal.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace veltorune::fake_api::testing
