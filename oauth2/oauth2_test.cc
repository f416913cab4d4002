/*
 * Checks tokens, the client-credentials source, the reuse wrapper and the bearer transport without
 * a network, with Scripted playing both the token endpoint and the API. A typical test builds a
 * source with CredentialsOver, puts NewClient over it, sends ApiRequest and then looks at what
 * each Scripted recorded. Tokens writes the call number into the token it hands out, so an
 * Authorization header tells which fetch it came from. The concurrency tests hold the endpoint's
 * handler back with sleeps or atomic flags, so that callers overlap while a fetch is open.
 */
#include "oauth2/oauth2.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "base/log.h"
#include "http/logging_transport.h"

namespace veltorune::oauth2 {
namespace {

using http::Request;
using http::Response;

// Runs a handler for each request and keeps what it was sent; safe across threads.
class Scripted : public http::Transport {
 public:
  using Handler = std::function<base::Result<Response>(const Request&, int call)>;
  explicit Scripted(Handler h) : handler_(std::move(h)) {}

  base::Result<Response> RoundTrip(const Request& r) override {
    int call;
    {
      // The lock covers only the recording. The handler runs outside it, so a handler that blocks
      // does not stop other requests, nor a test that asks for calls().
      std::lock_guard lock(mu_);
      seen_.push_back(r);
      // Counted under the same lock as the append, so calls get distinct numbers from 1 upwards
      // even when they arrive together.
      call = static_cast<int>(seen_.size());
    }
    return handler_(r, call);
  }
  int calls() {
    std::lock_guard lock(mu_);
    return static_cast<int>(seen_.size());
  }
  // Returns a copy, so a test can walk the list without holding the lock.
  std::vector<Request> seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  Handler handler_;
  std::mutex mu_;
  std::vector<Request> seen_;
};

Response Json(int code, std::string body, std::string status = "") {
  Response r{.status_code = code, .status = std::move(status), .body = std::move(body)};
  r.header.Set("Content-Type", "application/json");
  return r;
}

// Token answers "t<n>" for the n-th call, with the given expires_in.
Scripted::Handler Tokens(int expires_in, std::chrono::milliseconds delay = {}) {
  // Captures by value because the handler outlives this call. The second call with expires_in 3600
  // answers access_token "t2".
  return [=](const Request&, int call) -> base::Result<Response> {
    std::this_thread::sleep_for(delay);
    return Json(200, R"({"access_token":"t)" + std::to_string(call) +
                         R"(","token_type":"bearer","expires_in":)" + std::to_string(expires_in) +
                         "}");
  };
}

Scripted::Handler Answer(Response r) {
  return [r](const Request&, int) -> base::Result<Response> { return r; };
}

constexpr char kTokenURL[] = "https://api.example:8443/identity/v1/oauth2/token";

// The id holds a space and the secret an "&", so a form body that was not escaped would show. The
// reuse wrapper is included: several GetToken calls may share one request to the endpoint.
TokenSourcePtr CredentialsOver(std::shared_ptr<Scripted> token_endpoint) {
  return ReuseTokenSource(ClientCredentialsTokenSource(
      {.client_id = "my id", .client_secret = "s&cret", .token_url = kTokenURL},
      std::make_shared<http::Client>(token_endpoint, kTokenRequestTimeout)));
}

// The method is left at its default, which the expected messages and log lines show as GET.
http::Request ApiRequest(base::ContextPtr ctx = nullptr) {
  Request r;
  r.url = {.scheme = "https", .host = "api.example:8443", .path = "/workload/v1/x"};
  r.context = std::move(ctx);
  return r;
}

TEST(Token, TypeAndValidity) {
  struct Case {
    std::string type, want;
  };
  for (const Case& c : {Case{"", "Bearer"}, Case{"bearer", "Bearer"}, Case{"BEARER", "Bearer"},
                        Case{"bEaReR", "Bearer"}, Case{"MAC", "MAC"}}) {
    const Token t{.access_token = "a", .token_type = c.type};
    EXPECT_EQ(t.Type(), c.want) << c.type;
  }
  const auto now = base::Clock::now();
  EXPECT_TRUE(Token{.access_token = "a"}.Valid(now));
  EXPECT_FALSE(Token{}.Valid(now));
  // Passing `now` in tests the ten-second margin without waiting: 11 seconds of life leave one
  // second after the margin, while 9 seconds fall inside it.
  const Token later{.access_token = "a", .expiry = now + std::chrono::seconds(11)};
  const Token soon{.access_token = "a", .expiry = now + std::chrono::seconds(9)};
  EXPECT_TRUE(later.Valid(now));
  EXPECT_FALSE(soon.Valid(now));
}

TEST(ClientCredentials, SendsTheGrantAsAFormAndReadsTheAnswer) {
  // expires_in comes as a string here and "x" is an unknown member; the source has to accept both.
  auto endpoint = std::make_shared<Scripted>(Answer(
      Json(200, R"({"access_token":"tok","token_type":"bearer","expires_in":"3600","x":1})")));
  auto source = ClientCredentialsTokenSource(
      {.client_id = "my id", .client_secret = "s&cret", .token_url = kTokenURL},
      std::make_shared<http::Client>(endpoint));
  // The expiry is counted from a clock reading taken somewhere inside GetToken, so the test can
  // only bracket it: no earlier than `before` plus 3600 seconds, no later than the time after the
  // call plus 3600.
  const auto before = base::Clock::now();
  auto token = source->GetToken(nullptr);
  ASSERT_TRUE(token.ok()) << token.error()->Message();
  EXPECT_EQ(token->access_token, "tok");
  EXPECT_EQ(token->Type(), "Bearer");
  ASSERT_TRUE(token->expiry);
  EXPECT_GE(*token->expiry, before + std::chrono::seconds(3600));
  EXPECT_LE(*token->expiry, base::Clock::now() + std::chrono::seconds(3600));

  ASSERT_EQ(endpoint->calls(), 1);
  const Request sent = endpoint->seen()[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.url.String(), kTokenURL);
  EXPECT_EQ(sent.header.Get("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_FALSE(sent.header.Has("Authorization"));
  // The space becomes "+" and the "&" becomes "%26"; a bare "&" would end the secret and start
  // another field.
  EXPECT_EQ(sent.body, "client_id=my+id&client_secret=s%26cret&grant_type=client_credentials");
}

TEST(ClientCredentials, TokenAnswers) {
  struct Case {
    std::string body;
    std::string error;  // empty: a token
    bool expires;
  };
  // A missing, null or zero expires_in gives a token without expiry. A negative one still gives a
  // token, but with an expiry already in the past; the source itself does not judge validity.
  const Case kCases[] = {
      {R"({"access_token":"a","expires_in":3600})", "", true},
      {R"({"access_token":"a","expires_in":0})", "", false},
      {R"({"access_token":"a"})", "", false},
      {R"({"access_token":"a","expires_in":null,"token_type":null})", "", false},
      {R"({"access_token":"a","expires_in":-5})", "", true},
      {R"({"token_type":"bearer"})", "oauth2: server response missing access_token", false},
      {R"({"access_token":7})", "oauth2: access_token in the token response is not a string",
       false},
      {R"({"access_token":"a","expires_in":1.5})",
       "oauth2: expires_in in the token response: ", false},
      {R"([])", "oauth2: the token response is not a JSON object", false},
      {R"(not json)", "oauth2: cannot parse token response: ", false},
  };
  for (const auto& c : kCases) {
    auto endpoint = std::make_shared<Scripted>(Answer(Json(200, c.body)));
    auto token = ClientCredentialsTokenSource({.token_url = kTokenURL},
                                              std::make_shared<http::Client>(endpoint))
                     ->GetToken(nullptr);
    if (c.error.empty()) {
      ASSERT_TRUE(token.ok()) << c.body << ": " << token.error()->Message();
      EXPECT_EQ(token->expiry.has_value(), c.expires) << c.body;
    } else {
      ASSERT_FALSE(token.ok()) << c.body;
      // Compares only the beginning, since the messages that end in ": " go on with the detail of
      // the parse failure.
      EXPECT_EQ(token.error()->Message().substr(0, c.error.size()), c.error) << c.body;
    }
  }
}

TEST(Bearer, RefusalOfTheTokenEndpointIsTheRetrievalErrorInsideTheRequestError) {
  for (const int code : {400, 401, 404, 500}) {
    auto endpoint = std::make_shared<Scripted>(
        Answer(Json(code, R"({"error":"invalid_client","error_description":"no"})",
                    std::to_string(code) + " Status")));
    auto api = std::make_shared<Scripted>(Answer(Json(200, "{}")));
    auto client = NewClient(CredentialsOver(endpoint), api);
    auto res = client->Do(ApiRequest());
    ASSERT_FALSE(res.ok());
    // Without a token there is nothing to send, so the API must not have been called.
    EXPECT_EQ(api->calls(), 0);
    EXPECT_EQ(res.error()->Message(),
              "Get \"https://api.example:8443/workload/v1/x\": oauth2: cannot fetch token: " +
                  std::to_string(code) +
                  " Status\nResponse: {\"error\":\"invalid_client\",\"error_description\":\"no\"}");
    // Walks the chain from the outside in: the client's RequestError, then its cause. The cast to
    // RetrieveError works only if no further wrapper sits between the two.
    auto request_error = std::dynamic_pointer_cast<const http::RequestError>(res.error());
    ASSERT_TRUE(request_error);
    auto retrieve = std::dynamic_pointer_cast<const RetrieveError>(request_error->Cause());
    ASSERT_TRUE(retrieve) << "the cause is the retrieval error itself";
    EXPECT_EQ(retrieve->StatusCode(), code);
    EXPECT_EQ(retrieve->ErrorCode(), "invalid_client");
    EXPECT_EQ(retrieve->ErrorDescription(), "no");
  }
}

TEST(Bearer, UnreachableTokenEndpointNamesBothRequests) {
  auto endpoint = std::make_shared<Scripted>(
      [](const Request&, int) -> base::Result<Response> { return base::NewError("refused"); });
  auto res = NewClient(CredentialsOver(endpoint), std::make_shared<Scripted>(Answer({})))
                 ->Do(ApiRequest());
  ASSERT_FALSE(res.ok());
  // Each layer adds its own prefix: the token client names the POST, the source says that the
  // fetch failed, and the API client names the GET.
  EXPECT_EQ(res.error()->Message(),
            "Get \"https://api.example:8443/workload/v1/x\": oauth2: cannot fetch token: Post "
            "\"https://api.example:8443/identity/v1/oauth2/token\": refused");
}

TEST(Bearer, AuthorizationHeaderFromFixedAndFetchedTokens) {
  struct Case {
    TokenSourcePtr source;
    std::string want;
  };
  auto mac =
      std::make_shared<Scripted>(Answer(Json(200, R"({"access_token":"m","token_type":"MAC"})")));
  const Case kCases[] = {
      {StaticTokenSource({.access_token = "fixed"}), "Bearer fixed"},
      {CredentialsOver(std::make_shared<Scripted>(Tokens(3600))), "Bearer t1"},
      {CredentialsOver(mac), "MAC m"},
  };
  for (const auto& c : kCases) {
    auto api = std::make_shared<Scripted>(Answer(Json(200, "{}")));
    Request r = ApiRequest();
    // The caller's own header must be replaced, not joined by a second one; Values would return
    // two entries if the transport appended.
    r.header.Set("Authorization", "caller's");
    ASSERT_TRUE(NewClient(c.source, api)->Do(r).ok());
    EXPECT_EQ(api->seen()[0].header.Values("authorization"), std::vector<std::string>{c.want});
  }
}

TEST(Reuse, FiftyConcurrentFirstRequestsFetchOneToken) {
  // The 50 ms delay keeps the first fetch open while other threads arrive. Those wait for it, and
  // later ones find the stored token, so either way one call is enough.
  auto endpoint = std::make_shared<Scripted>(Tokens(3600, std::chrono::milliseconds(50)));
  auto api = std::make_shared<Scripted>(Answer(Json(200, "{}")));
  auto client = NewClient(CredentialsOver(endpoint), api);
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 50; ++i) {
    threads.emplace_back([&] {
      if (client->Do(ApiRequest()).ok()) ok++;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, 50);
  EXPECT_EQ(endpoint->calls(), 1);
  for (const auto& r : api->seen()) EXPECT_EQ(r.header.Get("Authorization"), "Bearer t1");
}

// Three requests in a row need one fetch while the token stays valid. With expires_in 10 the
// margin uses up the whole life, so each request fetches again and the last one carries "Bearer
// t3"; 0 means no expiry, hence a single fetch.
TEST(Reuse, RenewsOnlyAfterExpiry) {
  struct Case {
    int expires_in;
    int fetches;  // for three requests
  };
  // Ten seconds early: a token that lives 5 seconds is expired at once.
  for (const Case c : {Case{3600, 1}, Case{0, 1}, Case{5, 3}, Case{10, 3}}) {
    auto endpoint = std::make_shared<Scripted>(Tokens(c.expires_in));
    auto api = std::make_shared<Scripted>(Answer(Json(200, "{}")));
    auto client = NewClient(CredentialsOver(endpoint), api);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(client->Do(ApiRequest()).ok());
    EXPECT_EQ(endpoint->calls(), c.fetches) << c.expires_in;
    EXPECT_EQ(api->seen().back().header.Get("Authorization"),
              "Bearer t" + std::to_string(c.fetches));
  }
}

TEST(Reuse, WaitingCallerGivesUpAtItsDeadlineTheFetchGoesOn) {
  std::atomic<bool> release{false};
  // Holds the first fetch open until the test sets `release`, so the early callers can end only
  // through their own contexts.
  auto endpoint = std::make_shared<Scripted>([&](const Request&, int) -> base::Result<Response> {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return Json(200, R"({"access_token":"late","expires_in":3600})");
  });
  auto source = CredentialsOver(endpoint);
  auto impatient =
      source->GetToken(base::Context::Background()->WithTimeout(std::chrono::milliseconds(30)));
  ASSERT_FALSE(impatient.ok());
  EXPECT_EQ(impatient.error(), base::DeadlineExceeded());
  // Canceled before the call, this context must give its own error although a fetch is still
  // running.
  auto canceled_ctx = base::Context::Background()->WithCancel();
  canceled_ctx->Cancel();
  EXPECT_EQ(source->GetToken(canceled_ctx).error(), base::Canceled());

  // Must come before the next GetToken, which has no deadline and would otherwise wait forever.
  release = true;
  auto patient = source->GetToken(nullptr);
  ASSERT_TRUE(patient.ok());
  EXPECT_EQ(patient->access_token, "late");
  // A count of one shows that the patient caller got the result of the fetch the first caller had
  // started and left.
  EXPECT_EQ(endpoint->calls(), 1);
}

TEST(Reuse, FailedFetchAnswersItsWaitersAndTheNextCallTriesAgain) {
  std::atomic<int> code{401};
  std::atomic<int> entered{0};
  auto endpoint = std::make_shared<Scripted>([&](const Request&, int) -> base::Result<Response> {
    // The failing fetch ends only once every caller is queued behind it, however slowly the
    // threads start on a loaded machine.
    while (code != 200 && entered < 10) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A thread raises `entered` just before it calls GetToken, so the last ones may still be on
    // their way when the count reaches ten; the pause lets them join this fetch.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (code != 200) return Json(code, "{}");
    return Json(200, R"({"access_token":"ok","expires_in":3600})");
  });
  auto source = CredentialsOver(endpoint);
  std::vector<std::thread> threads;
  std::atomic<int> refused{0};
  for (int i = 0; i < 10; ++i) {
    threads.emplace_back([&] {
      // Has to come before GetToken: the fetch waits for this count and GetToken waits for the
      // fetch, so counting afterwards would block both.
      entered++;
      auto t = source->GetToken(nullptr);
      if (!t.ok() && std::dynamic_pointer_cast<const RetrieveError>(t.error())) refused++;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(refused, 10);
  EXPECT_EQ(endpoint->calls(), 1);
  // Changed only after the joins, when no fetch is running. With 200 the handler no longer waits
  // for callers.
  code = 200;
  auto t = source->GetToken(nullptr);
  ASSERT_TRUE(t.ok());
  // The second call to the endpoint shows that the failure was not kept as an answer.
  EXPECT_EQ(endpoint->calls(), 2);
}

TEST(Logging, TokenRequestsAndTokensNeverReachTheLog) {
  std::string log;
  std::mutex mu;
  // The variable is set before the threshold is reloaded, so that the reload picks it up; the end
  // of the test undoes both in the same order.
  setenv("TF_LOG", "DEBUG", 1);
  base::ReloadLogThreshold();
  base::SetLogSinkForTesting([&](std::string_view s) {
    std::lock_guard lock(mu);
    log += s;
  });
  auto endpoint = std::make_shared<Scripted>(Tokens(3600));
  auto api = std::make_shared<Scripted>(Answer(Json(200, "{}")));
  auto bearer = std::make_shared<BearerTransport>(CredentialsOver(endpoint), api);
  // The logging transport sits outside the bearer transport, so it sees the request before the
  // token is added. Token requests take the separate client inside CredentialsOver, which has no
  // logging transport.
  http::Client client(std::make_shared<http::LoggingTransport>("VeltoRune", bearer));
  ASSERT_TRUE(client.Do(ApiRequest()).ok());
  // The sink refers to the local `log` and `mu`, so it must be removed before they go out of
  // scope.
  base::SetLogSinkForTesting(nullptr);
  unsetenv("TF_LOG");
  base::ReloadLogThreshold();

  // Proves that logging was on; with an empty log the three checks for absent text would pass
  // without meaning anything.
  EXPECT_NE(log.find("GET /workload/v1/x HTTP/1.1"), std::string::npos) << log;
  EXPECT_EQ(log.find("oauth2/token"), std::string::npos) << log;
  EXPECT_EQ(log.find("s%26cret"), std::string::npos) << log;
  EXPECT_EQ(log.find("t1"), std::string::npos) << log;
}

}  // namespace
}  // namespace veltorune::oauth2
