// The curl transport against an HTTPS server of its own on loopback, with a test CA.
#include "http/curl_transport.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "http/testing/tls_server.h"
#include "json/json.h"

namespace veltorune::http {
namespace {

using testing::TestPKI;
using testing::TlsServer;

// Sets or clears an environment variable for one scope.
class ScopedEnv {
 public:
  // Copies the old value before changing anything, because the pointer getenv returns may not
  // survive setenv. Only the pointer to the name is kept, so the name must outlive the scope; the
  // tests pass literals.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // An unset variable and one set to an empty string are put back differently, which is why the
  // old value is optional.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Answers every request with what it received: method, raw target, headers and body as JSON.
// "/slow" holds its answer until the test releases it; "/redirect" answers 302; "/close" counts
// the request as carried out and closes the connection without an answer.
class CurlTransportTest : public ::testing::Test {
 protected:
  // One server serves the whole suite, so its counters carry over from test to test; tests compare
  // a count with one taken earlier, never with an absolute number.
  static void SetUpTestSuite() {
    pki_ = new TestPKI();
    server_ = new TlsServer(*pki_);
    const auto handle = [](const httplib::Request& req, httplib::Response& res) {
      requests_++;
      if (req.path == "/redirect") {
        res.status = 302;
        res.set_header("Location", "/elsewhere");
        res.set_content("moved", "text/plain");
        return;
      }
      if (req.path == "/close") {
        // Counted before the socket is shut down, so a client that has seen the connection die
        // already finds the request in the count.
        closed_++;
        ::shutdown(SSL_get_fd(req.ssl), SHUT_RDWR);
        res.set_header("Connection", "close");
        return;
      }
      if (req.path == "/slow") {
        // Gives up after 1000 waits of 10 ms, about 10 seconds, so a test that fails before
        // releasing it can't hold a server thread for good.
        for (int i = 0; i < 1000 && !released_; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      }
      json::Writer w;
      w.BeginObject().Key("method").String(req.method).Key("target").String(req.target);
      w.Key("headers").BeginObject();
      for (const auto& [k, v] : req.headers) {
        // httplib adds these four entries to the request's headers itself; they never came over
        // the wire, so the echo leaves them out.
        if (k != "REMOTE_ADDR" && k != "REMOTE_PORT" && k != "LOCAL_ADDR" && k != "LOCAL_PORT") {
          w.Key(k).String(v);
        }
      }
      w.EndObject().Key("body").String(req.body).EndObject();
      res.set_content(w.str(), "application/json");
    };
    httplib::Server& s = server_->server();
    // httplib also answers HEAD through the Get handlers, so HEAD needs no registration of its
    // own.
    s.Get(".*", handle).Post(".*", handle).Put(".*", handle).Patch(".*", handle);
    s.Delete(".*", handle);
    server_->Start();
  }
  static void TearDownTestSuite() {
    // Ends the wait of a handler still in "/slow" before the server goes. The server was built
    // from the PKI and is deleted first.
    released_ = true;
    delete server_;
    delete pki_;
  }

  std::shared_ptr<CurlTransport> Trusting() {
    // Each call builds a new transport with an empty pool, so its first request always needs a
    // handshake.
    return std::make_shared<CurlTransport>(CurlOptions{.ca_file = pki_->ca_file()});
  }

  // The path goes in unparsed, so dot segments and escapes reach the transport exactly as the test
  // wrote them.
  static Request Get(std::string path) {
    Request r;
    r.url = Url{.scheme = "https",
                .host = "127.0.0.1:" + std::to_string(server_->port()),
                .path = std::move(path)};
    return r;
  }

  static json::Value Echo(const Response& resp) {
    auto v = json::Parse(resp.body);
    // EXPECT rather than ASSERT, since ASSERT returns without a value and can't be used in a
    // function that returns one.
    EXPECT_TRUE(v.ok()) << resp.body;
    return v.ok() ? *v : json::Value();
  }

  // A missing header gives "<absent>", which keeps it apart from one that was sent with an empty
  // value.
  static std::string EchoHeader(const json::Value& echo, std::string_view name) {
    const json::Value* h = echo.Find("headers");
    const json::Value* v = h != nullptr ? h->FindFold(name) : nullptr;
    return v != nullptr ? v->string_value() : "<absent>";
  }

  static inline TestPKI* pki_ = nullptr;
  static inline TlsServer* server_ = nullptr;
  // Atomic because the server's threads write these counters while the test thread reads them.
  static inline std::atomic<int> requests_{0};
  static inline std::atomic<int> closed_{0};
  static inline std::atomic<bool> released_{false};
};

// Both variables are cleared so that trust set up in the developer's environment can't let the
// handshake through.
TEST_F(CurlTransportTest, UntrustedCertificateFailsVerification) {
  ScopedEnv file("SSL_CERT_FILE", nullptr);
  ScopedEnv dir("SSL_CERT_DIR", nullptr);
  CurlTransport transport;
  auto res = transport.RoundTrip(Get("/x"));
  ASSERT_FALSE(res.ok());
  EXPECT_NE(res.error()->Message().find("certificate"), std::string::npos)
      << res.error()->Message();
}

TEST_F(CurlTransportTest, TrustThroughSslCertFileOrSslCertDir) {
  {
    ScopedEnv file("SSL_CERT_FILE", pki_->ca_file().c_str());
    ScopedEnv dir("SSL_CERT_DIR", nullptr);
    // The variables are set before the transport is built and stay set until the answer is there,
    // so the test holds whether they are read at construction or at the request.
    auto res = CurlTransport().RoundTrip(Get("/x"));
    ASSERT_TRUE(res.ok()) << res.error()->Message();
    EXPECT_EQ(res->status_code, 200);
  }
  {
    // The system bundle does not hold the test CA: the trust comes from the directory.
    ScopedEnv file("SSL_CERT_FILE", "/etc/ssl/certs/ca-certificates.crt");
    ScopedEnv dir("SSL_CERT_DIR", pki_->ca_dir().c_str());
    auto res = CurlTransport().RoundTrip(Get("/x"));
    ASSERT_TRUE(res.ok()) << res.error()->Message();
  }
}

TEST_F(CurlTransportTest, SequentialRequestsShareOneConnection) {
  auto transport = Trusting();
  const int before = server_->handshakes();
  for (int i = 0; i < 25; ++i) {
    auto res = transport->RoundTrip(Get("/n/" + std::to_string(i)));
    ASSERT_TRUE(res.ok()) << res.error()->Message();
    EXPECT_EQ(Echo(*res).Find("target")->string_value(), "/n/" + std::to_string(i));
  }
  // All 25 requests run one after another, so the single idle handle and its connection serve each
  // of them.
  EXPECT_EQ(server_->handshakes() - before, 1);
}

TEST_F(CurlTransportTest, ParallelRequestsReuseConnectionsFromThePool) {
  auto transport = Trusting();
  const int before = server_->handshakes();
  constexpr int kThreads = 8;
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        // Threads only count successes; the check waits until all are joined, since a failed
        // ASSERT in a thread would end just that thread's function.
        if (transport->RoundTrip(Get("/p")).ok()) ok++;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, kThreads * 20);
  // At most eight requests are in flight at once, so 160 requests need at most eight connections.
  // Fewer is fine: a thread may pick up a handle another has released.
  EXPECT_LE(server_->handshakes() - before, kThreads);
}

TEST_F(CurlTransportTest, CancellationAndDeadlineEndASlowResponse) {
  // Set here because the flag is shared by the suite and may be left true, which would make
  // "/slow" answer at once.
  released_ = false;
  auto transport = Trusting();
  Request r = Get("/slow");
  r.context = base::Context::Background()->WithCancel();
  // The thread holds its own reference to the context, independent of the request, whose context
  // is replaced further down.
  std::thread canceller([ctx = r.context] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ctx->Cancel();
  });
  auto res = transport->RoundTrip(r);
  // Joined before the first ASSERT: returning early with a joinable thread would terminate the
  // whole program.
  canceller.join();
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.error(), base::Canceled());

  // The handler would answer after about 10 seconds, so a deadline that went unnoticed would show
  // as a successful response.
  r.context = base::Context::Background()->WithTimeout(std::chrono::milliseconds(100));
  res = transport->RoundTrip(r);
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.error(), base::DeadlineExceeded());
  released_ = true;

  // The handle that was aborted serves the next request normally.
  auto next = transport->RoundTrip(Get("/after"));
  ASSERT_TRUE(next.ok()) << next.error()->Message();
}

TEST_F(CurlTransportTest, RedirectIsNotFollowed) {
  auto res = Trusting()->RoundTrip(Get("/redirect"));
  ASSERT_TRUE(res.ok()) << res.error()->Message();
  EXPECT_EQ(res->status_code, 302);
  EXPECT_EQ(res->status, "302 Found");
  // The server wrote "Location"; the lower-case lookup also checks that names match without regard
  // to case.
  EXPECT_EQ(res->header.Get("location"), "/elsewhere");
  EXPECT_EQ(res->body, "moved");
}

TEST_F(CurlTransportTest, PathQueryMethodHeadersAndBodyAreSentAsBuilt) {
  auto transport = Trusting();
  // By default curl would shorten this path to "/b/c%2Fd/". The echoed target below must still
  // hold the dot segments, the escaped slash and the trailing slash.
  Request r = Get("/a/../b/./c%2Fd/");
  r.url.raw_query = "x=1&y=a+b";
  r.method = "PUT";
  r.header.Add("Content-Type", "application/json");
  r.body = "{\"a\":\"<&>\"}\n";
  auto res = transport->RoundTrip(r);
  ASSERT_TRUE(res.ok()) << res.error()->Message();
  EXPECT_EQ(res->proto, "HTTP/1.1");
  EXPECT_EQ(res->header.Get("content-type"), "application/json");
  const json::Value echo = Echo(*res);
  EXPECT_EQ(echo.Find("method")->string_value(), "PUT");
  EXPECT_EQ(echo.Find("target")->string_value(), "/a/../b/./c%2Fd/?x=1&y=a+b");
  EXPECT_EQ(echo.Find("body")->string_value(), r.body);
  EXPECT_EQ(EchoHeader(echo, "Content-Type"), "application/json");
  // Nothing the request did not ask for.
  EXPECT_EQ(EchoHeader(echo, "Accept"), "<absent>");
  EXPECT_EQ(EchoHeader(echo, "Expect"), "<absent>");

  // A POST without a body says so; its content type is not made up.
  Request post = Get("/p");
  post.method = "POST";
  const json::Value posted = Echo(*transport->RoundTrip(post));
  EXPECT_EQ(EchoHeader(posted, "Content-Length"), "0");
  // curl labels a POST as application/x-www-form-urlencoded unless told otherwise.
  EXPECT_EQ(EchoHeader(posted, "Content-Type"), "<absent>");

  Request del = Get("/d");
  del.method = "DELETE";
  del.header.Add("Accept", "application/json");
  const json::Value deleted = Echo(*transport->RoundTrip(del));
  EXPECT_EQ(deleted.Find("method")->string_value(), "DELETE");
  EXPECT_EQ(EchoHeader(deleted, "Accept"), "application/json");
}

TEST_F(CurlTransportTest, OneHandleCarriesMethodsOneAfterAnother) {
  auto transport = Trusting();
  struct Case {
    std::string method, body;
  };
  // A body beyond what curl sends with the header leaves after it, in several writes.
  const std::string large(200 * 1024, 'b');
  // A curl handle keeps its options between transfers, so the order mixes requests with and
  // without a body: a method, body or length left over from one case would show in the echo of the
  // next.
  const Case kCases[] = {{"POST", "abc"}, {"GET", ""},  {"PATCH", "x"},  {"DELETE", ""},
                         {"PUT", ""},     {"GET", ""},  {"DELETE", "d"}, {"POST", ""},
                         {"PUT", large},  {"POST", "e"}};
  for (const auto& c : kCases) {
    Request r = Get("/m");
    r.method = c.method;
    r.body = c.body;
    auto res = transport->RoundTrip(r);
    ASSERT_TRUE(res.ok()) << c.method << ": " << res.error()->Message();
    const json::Value echo = Echo(*res);
    EXPECT_EQ(echo.Find("method")->string_value(), c.method);
    EXPECT_EQ(echo.Find("body")->string_value(), c.body) << c.method;
    // A length is expected for any body, and for POST, PUT and PATCH even when empty: PUT with ""
    // sends "0", DELETE with "d" sends "1", DELETE with "" sends none.
    const bool length =
        !c.body.empty() || c.method == "POST" || c.method == "PUT" || c.method == "PATCH";
    EXPECT_EQ(EchoHeader(echo, "Content-Length"),
              length ? std::to_string(c.body.size()) : "<absent>")
        << c.method;
  }
  Request head = Get("/m");
  head.method = "HEAD";
  auto res = transport->RoundTrip(head);
  ASSERT_TRUE(res.ok()) << res.error()->Message();
  EXPECT_EQ(res->status_code, 200);
  EXPECT_EQ(res->body, "");
  // A GET right after HEAD shows that the handle reads bodies again.
  auto after = transport->RoundTrip(Get("/m"));
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(Echo(*after).Find("method")->string_value(), "GET");
}

// A request on a reused connection that closes before the answer: curl would send it again on a
// new one. Only a request that may be repeated (GET, DELETE) is; a write is sent once, header and
// body in one write, and its error says that its outcome is unknown.
TEST_F(CurlTransportTest, AWriteIsNeverSentTwice) {
  struct Case {
    std::string method, body;
    int received;  // times the server received the request
  };
  const Case kCases[] = {
      {"POST", R"({"name":"w"})", 1},
      {"PUT", "{}", 1},
      {"PATCH", "x", 1},
      {"POST", "", 1},  // the header is the whole of it
      {"GET", "", 2},
      {"DELETE", "", 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.method + " " + c.body);
    // A new transport for each case, so that the connection killed by the previous case plays no
    // part.
    auto transport = Trusting();
    // Opens the connection that the next request reuses. curl repeats a request only when a reused
    // connection dies, so without this step GET would arrive once, not twice.
    ASSERT_TRUE(transport->RoundTrip(Get("/open")).ok());
    const int before = closed_;
    Request r = Get("/close");
    r.method = c.method;
    r.body = c.body;
    auto res = transport->RoundTrip(r);
    ASSERT_FALSE(res.ok());
    // GET arrives once on the reused connection and once on a new one. The second close is final,
    // as that connection was fresh, so the count is 2 and the call still fails.
    EXPECT_EQ(closed_ - before, c.received);
    const bool write = c.method != "GET" && c.method != "DELETE";
    EXPECT_EQ(base::As<OutcomeUnknownError>(res.error()) != nullptr, write);
    EXPECT_EQ(res.error()->Message(),
              write ? "Empty reply from server (the request was sent and no answer came back: "
                      "whether it was carried out is unknown)"
                    : "Empty reply from server");
  }

  // Writes keep their connection open for the next request like any other.
  auto transport = Trusting();
  // Taken before the transport's first request, so the one handshake expected below is the one
  // that opens the connection.
  const int handshakes = server_->handshakes();
  for (const char* method : {"POST", "GET", "PUT", "PATCH", "DELETE", "POST"}) {
    Request r = Get("/w");
    r.method = method;
    r.body = r.method == "GET" || r.method == "DELETE" ? "" : "{}";
    auto res = transport->RoundTrip(r);
    ASSERT_TRUE(res.ok()) << method << ": " << res.error()->Message();
    EXPECT_EQ(Echo(*res).Find("body")->string_value(), r.body);
  }
  EXPECT_EQ(server_->handshakes() - handshakes, 1);
}

TEST_F(CurlTransportTest, HeaderWithLineBreakIsRefusedAndNeverSent) {
  auto transport = Trusting();
  const int before = requests_;
  Request r = Get("/x");
  // Sent as it stands, this value would end its line and start a second header field.
  r.header.Add("Authorization", "Bearer t\r\nX-Injected: 1");
  auto res = transport->RoundTrip(r);
  ASSERT_FALSE(res.ok());
  // The message names the field but not its value, which here carries a bearer token.
  EXPECT_EQ(res.error()->Message(), "invalid header field value for \"Authorization\"");
  EXPECT_EQ(requests_, before);
}

TEST_F(CurlTransportTest, ConnectionFailureIsAnError) {
  Request r = Get("/x");
  // Nothing is expected to listen on port 1. The wording of the failure depends on the system, so
  // only its presence is checked.
  r.url.host = "127.0.0.1:1";
  auto res = Trusting()->RoundTrip(r);
  ASSERT_FALSE(res.ok());
  EXPECT_FALSE(res.error()->Message().empty());
}

}  // namespace
}  // namespace veltorune::http
