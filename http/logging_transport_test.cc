/*
 * Checks what LoggingTransport writes to the log and that it leaves the traffic alone. Canned
 * stands in for the rest of the chain: it records the request that reaches it and returns a
 * prepared result. LogCapture sets the log level through the environment and collects the output,
 * and has to be alive while the transport runs. SampleRequest supplies headers and body members
 * that must be masked next to some that must not.
 */
#include "http/logging_transport.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <mutex>

#include "base/log.h"

namespace veltorune::http {
namespace {

class Canned : public Transport {
 public:
  explicit Canned(base::Result<Response> r) : r_(std::move(r)) {}
  base::Result<Response> RoundTrip(const Request& req) override {
    // Keeps a copy, so the test can look at the request after the call. A later call overwrites
    // it.
    seen = req;
    return r_;
  }
  Request seen;

 private:
  base::Result<Response> r_;
};

// Captures log lines at the level that TF_LOG gives.
class LogCapture {
 public:
  explicit LogCapture(const char* tf_log) {
    // The variables have to be in place before ReloadLogThreshold runs, because that call puts the
    // new level into effect.
    setenv("TF_LOG", tf_log, 1);
    // Removed so that a value from the surrounding environment plays no part in the test.
    unsetenv("TF_LOG_PROVIDER");
    base::ReloadLogThreshold();
    // The sink holds `this`, so the object must stay where it is until the destructor has taken
    // the sink away.
    base::SetLogSinkForTesting([this](std::string_view s) {
      std::lock_guard lock(mu_);
      text_ += s;
    });
  }
  ~LogCapture() {
    // The sink goes first, while `mu_` and `text_` still exist. The level is then read again
    // without TF_LOG, so this test's setting doesn't carry over to the next.
    base::SetLogSinkForTesting(nullptr);
    unsetenv("TF_LOG");
    base::ReloadLogThreshold();
  }
  std::string text() {
    // Returns a copy made under the lock, which stays valid if more lines arrive.
    std::lock_guard lock(mu_);
    return text_;
  }

 private:
  std::mutex mu_;
  std::string text_;
};

Request SampleRequest() {
  Request r;
  r.method = "POST";
  r.url = Url{.scheme = "https",
              .host = "api.example",
              .path = "/workload/v1/stacks/s/workloads",
              .raw_query = "a=1"};
  r.header.Add("Accept", "application/json");
  // In lower case on purpose: masking must not depend on how the name is spelled.
  r.header.Add("authorization", "Bearer secret-token");
  r.header.Add("Proxy-Authorization", "Basic cHJveHk=");
  r.header.Add("Cookie", "session=abc");
  // Holds a secret inside an array, one inside nested objects, and one that is null under a
  // differently cased name. The newline at the end shows whether the body is passed on byte for
  // byte.
  r.body = R"({"workload":{"imagePullCredentials":[{"password":"hunter2","server":"r"}],)"
           R"("env":{"A":{"secretValue":"s3","value":"plain"},"B":{"SecretValue":null}}}})"
           "\n";
  return r;
}

TEST(LoggingTransport, WritesMaskedRequestAndResponseAsDebugLines) {
  LogCapture log("DEBUG");
  // 1.50 and the empty list would come out differently if the printer converted numbers or broke
  // empty arrays over lines.
  Response resp{.status_code = 200,
                .status = "200 OK",
                .proto = "HTTP/1.1",
                .body = R"({"workload":{"password":"p","n":1.50,"list":[]}})"};
  resp.header.Add("Set-Cookie", "id=1");
  resp.header.Add("Content-Type", "application/json");
  auto inner = std::make_shared<Canned>(resp);
  // "secretValue" also covers the member "SecretValue", which nevertheless stays null in the log
  // because null is not masked.
  LoggingTransport t("VeltoRune", inner, {"password", "secretValue"});
  const Request req = SampleRequest();
  auto res = t.RoundTrip(req);
  ASSERT_TRUE(res.ok());
  // The chain below gets the request and the caller gets the response, untouched.
  EXPECT_EQ(inner->seen.body, req.body);
  EXPECT_EQ(inner->seen.header.Get("Authorization"), "Bearer secret-token");
  EXPECT_EQ(res->body, resp.body);

  // Compares the whole log, which also fixes the order: the request's entry ends before the
  // response's begins. The body's last newline is absent, as JSON is printed anew from its parsed
  // form.
  EXPECT_EQ(log.text(),
            "[DEBUG] VeltoRune API Request Details:\n"
            "[DEBUG] ---[ REQUEST ]---------------------------------------\n"
            "[DEBUG] POST /workload/v1/stacks/s/workloads?a=1 HTTP/1.1\n"
            "[DEBUG] Host: api.example\n"
            "[DEBUG] Accept: application/json\n"
            "[DEBUG] authorization: ***\n"
            "[DEBUG] Proxy-Authorization: ***\n"
            "[DEBUG] Cookie: ***\n"
            "[DEBUG] \n"
            "[DEBUG] {\n"
            "[DEBUG]   \"workload\": {\n"
            "[DEBUG]     \"imagePullCredentials\": [\n"
            "[DEBUG]       {\n"
            "[DEBUG]         \"password\": \"***\",\n"
            "[DEBUG]         \"server\": \"r\"\n"
            "[DEBUG]       }\n"
            "[DEBUG]     ],\n"
            "[DEBUG]     \"env\": {\n"
            "[DEBUG]       \"A\": {\n"
            "[DEBUG]         \"secretValue\": \"***\",\n"
            "[DEBUG]         \"value\": \"plain\"\n"
            "[DEBUG]       },\n"
            "[DEBUG]       \"B\": {\n"
            "[DEBUG]         \"SecretValue\": null\n"
            "[DEBUG]       }\n"
            "[DEBUG]     }\n"
            "[DEBUG]   }\n"
            "[DEBUG] }\n"
            "[DEBUG] -----------------------------------------------------\n"
            "[DEBUG] VeltoRune API Response Details:\n"
            "[DEBUG] ---[ RESPONSE ]--------------------------------------\n"
            "[DEBUG] HTTP/1.1 200 OK\n"
            "[DEBUG] Set-Cookie: ***\n"
            "[DEBUG] Content-Type: application/json\n"
            "[DEBUG] \n"
            "[DEBUG] {\n"
            "[DEBUG]   \"workload\": {\n"
            "[DEBUG]     \"password\": \"***\",\n"
            "[DEBUG]     \"n\": 1.50,\n"
            "[DEBUG]     \"list\": []\n"
            "[DEBUG]   }\n"
            "[DEBUG] }\n"
            "[DEBUG] -----------------------------------------------------\n");
}

TEST(LoggingTransport, SilentBelowDebugAndWithoutResponseOnFailure) {
  {
    LogCapture log("INFO");
    LoggingTransport t("VeltoRune", std::make_shared<Canned>(Response{.status_code = 200}));
    // The call must still succeed when nothing is logged.
    ASSERT_TRUE(t.RoundTrip(SampleRequest()).ok());
    EXPECT_EQ(log.text(), "");
  }
  {
    // The block above has already ended its capture. There is one sink for the process, so two
    // captures must not overlap.
    LogCapture log("trace");
    const base::ErrorPtr boom = base::NewError("boom");
    LoggingTransport t("VeltoRune", std::make_shared<Canned>(boom));
    auto res = t.RoundTrip(SampleRequest());
    // The same error object comes back, not a wrapped one.
    EXPECT_EQ(res.error(), boom);
    const std::string text = log.text();
    EXPECT_NE(text.find("API Request Details"), std::string::npos);
    EXPECT_EQ(text.find("API Response Details"), std::string::npos);
    // Masking applies at the trace level as well.
    EXPECT_EQ(text.find("secret-token"), std::string::npos);
  }
}

TEST(LoggingTransport, BodyThatIsNotJsonIsWrittenAsItIs) {
  // DumpResponse is called directly, so neither a log level nor a capture is needed, and the
  // Canned transport is only there to fill the constructor's argument.
  LoggingTransport t("X", std::make_shared<Canned>(Response{}));
  Response r{.status_code = 502, .body = "<html>bad gateway</html>"};
  // With no proto and no status set, the start line falls back to "HTTP/1.1" and the number. There
  // are no headers, so the blank line follows it at once.
  EXPECT_EQ(t.DumpResponse(r),
            "X API Response Details:\n---[ RESPONSE ]--------------------------------------\n"
            "HTTP/1.1 502\n\n<html>bad gateway</html>\n"
            "-----------------------------------------------------");
}

}  // namespace
}  // namespace veltorune::http
