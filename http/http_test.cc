/*
 * Checks escaping, headers, URL parsing, the client's errors and timeouts, and request validation
 * without a server. The client tests put a FuncTransport where the curl transport would be, so
 * that a lambda or WaitForContext decides how the chain answers. MakeRequest builds the requests
 * with no context, so a deadline seen further in can only come from the Client under test, unless
 * the test sets a context itself.
 */
#include "http/http.h"

#include <gtest/gtest.h>

#include <functional>

#include "http/curl_transport.h"
#include "http/escape.h"

namespace veltorune::http {
namespace {

// The two escapers part ways on a blank and on "$&+:=@". A path segment keeps those signs and
// writes a blank as "%20"; a query component escapes them and writes "+". Bytes outside ASCII are
// escaped one by one, so the two bytes C3 BC give "%C3%BC".
TEST(Escape, PathSegmentAndQueryComponent) {
  struct Case {
    std::string in, path, query;
  };
  const Case kCases[] = {
      {"a/b", "a%2Fb", "a%2Fb"},
      {"a b", "a%20b", "a+b"},
      {"$&+:=@", "$&+:=@", "%24%26%2B%3A%3D%40"},
      {";,?#%", "%3B%2C%3F%23%25", "%3B%2C%3F%23%25"},
      {"-_.~Az09", "-_.~Az09", "-_.~Az09"},
      {"\xC3\xBC{x}", "%C3%BC%7Bx%7D", "%C3%BC%7Bx%7D"},
      {"", "", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(PathEscape(c.in), c.path) << c.in;
    EXPECT_EQ(QueryEscape(c.in), c.query) << c.in;
  }
}

// Keys come out in byte order, which puts "A" before "b". A key with an empty list, like "a",
// writes nothing, while "A" with one empty string still writes "A=".
TEST(Escape, ValuesSortedOnePairPerValueEmptyKeyWritesNothing) {
  const Values v = {{"page_request.first", {"10"}}, {"b", {"x y", "1,2"}}, {"a", {}}, {"A", {""}}};
  EXPECT_EQ(EncodeValues(v), "A=&b=x+y&b=1%2C2&page_request.first=10");
  EXPECT_EQ(EncodeValues({}), "");
}

TEST(Header, CaseInsensitiveSetKeepsPlaceAddGetDel) {
  Header h;
  h.Add("Accept", "a");
  h.Add("X-One", "1");
  h.Add("accept", "b");
  EXPECT_EQ(h.Values("ACCEPT"), (std::vector<std::string>{"a", "b"}));
  // Two of the three fields match, so Set leaves two fields. The new one stands at index 0, where
  // the first "Accept" was, and takes the spelling given to Set.
  h.Set("ACCEPT", "c");
  ASSERT_EQ(h.fields().size(), 2u);
  EXPECT_EQ(h.fields()[0], (Header::Field{"ACCEPT", "c"}));
  EXPECT_EQ(h.Get("x-one"), "1");
  EXPECT_EQ(h.Get("missing"), "");
  h.Del("X-ONE");
  EXPECT_FALSE(h.Has("x-one"));
}

TEST(Url, ParseAndString) {
  // The scheme is lower-cased and the fragment dropped, but "%2F" must stay escaped: decoded, it
  // would split one path segment into two.
  auto u = ParseUrl("HTTPS://api.example:8443/identity/v1/a%2Fb?x=1&y=2#frag");
  ASSERT_TRUE(u.ok()) << u.error()->Message();
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->host, "api.example:8443");
  EXPECT_EQ(u->path, "/identity/v1/a%2Fb");
  EXPECT_EQ(u->raw_query, "x=1&y=2");
  EXPECT_EQ(u->String(), "https://api.example:8443/identity/v1/a%2Fb?x=1&y=2");
  EXPECT_EQ(u->RequestURI(), "/identity/v1/a%2Fb?x=1&y=2");

  // A URL without a path still needs "/" on the request line.
  auto bare = ParseUrl("https://h");
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare->RequestURI(), "/");
  EXPECT_FALSE(ParseUrl("api.example/path").ok());
  EXPECT_FALSE(ParseUrl("https://user:secret@h/").ok());
}

// A transport that runs a function, so each test scripts what the chain does.
class FuncTransport : public Transport {
 public:
  explicit FuncTransport(std::function<base::Result<Response>(const Request&)> f)
      : f_(std::move(f)) {}
  // Only RoundTrip is overridden. RoundTripInPlace falls back to it through the base class, so
  // `f_` runs whichever of the two the client calls.
  base::Result<Response> RoundTrip(const Request& r) override { return f_(r); }

 private:
  std::function<base::Result<Response>(const Request&)> f_;
};

Request MakeRequest(std::string method, std::string url) {
  Request r;
  r.method = std::move(method);
  // `url` has to be one that ParseUrl accepts, because the result is dereferenced without asking
  // ok().
  r.url = *ParseUrl(url);
  return r;
}

TEST(Client, RequestErrorNamesMethodUrlAndKeepsCause) {
  const base::ErrorPtr boom = base::NewError("boom");
  Client client(std::make_shared<FuncTransport>([&](const Request&) { return boom; }));
  struct Case {
    std::string method, op;
  };
  // Only the first letter of the method ends up in capitals, whatever the input's case, and an
  // empty method counts as GET.
  for (const Case& c : {Case{"GET", "Get"}, Case{"POST", "Post"}, Case{"DELETE", "Delete"},
                        Case{"patch", "Patch"}, Case{"", "Get"}}) {
    auto res = client.Do(MakeRequest(c.method, "https://h:1/a%2Fb?q=\"1\""));
    ASSERT_FALSE(res.ok());
    // The quotes inside the URL are backslash-escaped, so that the quoted URL in the message has a
    // clear end.
    EXPECT_EQ(res.error()->Message(), c.op + " \"https://h:1/a%2Fb?q=\\\"1\\\"\": boom");
    auto re = base::As<RequestError>(res.error());
    ASSERT_TRUE(re);
    EXPECT_EQ(re->Op(), c.op);
    // The chain's own error object must still be found beneath the RequestError, so callers can
    // test for a cause without reading the text.
    EXPECT_TRUE(base::Is(res.error(), boom));
    EXPECT_FALSE(re->Timeout());
  }
}

// Waits for the request's context to end and reports why.
base::Result<Response> WaitForContext(const Request& r) {
  if (!r.context) return base::NewError("no context");
  // The ten seconds are only a ceiling. If a client failed to set its deadline, the wait would end
  // with status 200 and the caller's check for an error would fail, instead of the test hanging.
  r.context->WaitUntil(base::Clock::now() + std::chrono::seconds(10));
  if (auto err = r.context->Err()) return err;
  return Response{.status_code = 200};
}

TEST(Client, OwnTimeoutIsReportedAsSuchCallerEndIsNot) {
  Client client(std::make_shared<FuncTransport>(WaitForContext), std::chrono::milliseconds(20));
  auto timed = client.Do(MakeRequest("GET", "https://h/x"));
  ASSERT_FALSE(timed.ok());
  EXPECT_EQ(timed.error()->Message(),
            "Get \"https://h/x\": context deadline exceeded (client timeout exceeded)");
  EXPECT_TRUE(base::As<RequestError>(timed.error())->Timeout());
  EXPECT_TRUE(base::Is(timed.error(), base::DeadlineExceeded()));

  // A client within the chain (as the token fetch is, on a context of its own) whose timeout
  // ends after the outer one's: the timeout is named once, by the client that set it.
  Client token_client(std::make_shared<FuncTransport>(WaitForContext),
                      std::chrono::milliseconds(40));
  // The inner request has no context, so the outer deadline at 10 ms doesn't cut its wait short.
  // The inner client gives up at about 40 ms, when both deadlines have passed, yet the note about
  // the timeout may appear only once.
  Client outer(std::make_shared<FuncTransport>([&](const Request&) -> base::Result<Response> {
                 return token_client.Do(MakeRequest("POST", "https://t/token"));
               }),
               std::chrono::milliseconds(10));
  auto nested = outer.Do(MakeRequest("GET", "https://h/x"));
  ASSERT_FALSE(nested.ok());
  EXPECT_EQ(nested.error()->Message(),
            "Get \"https://h/x\": Post \"https://t/token\": context deadline exceeded (client "
            "timeout exceeded)");
  EXPECT_TRUE(base::As<RequestError>(nested.error())->Timeout());

  Request mine = MakeRequest("GET", "https://h/x");
  mine.context = base::Context::Background()->WithCancel();
  // Canceled before Do is called, so WaitForContext returns at once. This works only if the
  // context that the client makes for its 60 s timeout descends from the caller's.
  mine.context->Cancel();
  Client long_client(std::make_shared<FuncTransport>(WaitForContext), std::chrono::seconds(60));
  auto canceled = long_client.Do(mine);
  ASSERT_FALSE(canceled.ok());
  EXPECT_EQ(canceled.error()->Message(), "Get \"https://h/x\": context canceled");
  EXPECT_FALSE(base::As<RequestError>(canceled.error())->Timeout());
}

TEST(Client, NoTimeoutPassesCallerContextUnchanged) {
  const base::ContextPtr ctx = base::Context::Background()->WithCancel();
  base::ContextPtr seen;
  Client client(std::make_shared<FuncTransport>([&](const Request& r) -> base::Result<Response> {
    seen = r.context;
    return Response{.status_code = 302};
  }));
  Request r = MakeRequest("GET", "https://h/x");
  r.context = ctx;
  auto res = client.Do(r);
  ASSERT_TRUE(res.ok());
  EXPECT_EQ(res->status_code, 302);
  // Compares pointers: with a zero timeout the chain gets the caller's very context, not one
  // derived from it.
  EXPECT_EQ(seen, ctx);
}

TEST(ValidateRequest, RefusesWhatCannotBeSentSafely) {
  struct Case {
    std::string name;
    std::function<void(Request&)> change;
    std::string error;  // empty: accepted
  };
  // Each row spoils one part of a valid request. The header errors name the field but not its
  // value, which keeps a token out of the message. The NUL case passes the length 3, since a plain
  // literal would stop at the NUL and leave just "a".
  const Case kCases[] = {
      {"plain", [](Request&) {}, ""},
      {"empty header value", [](Request& r) { r.header.Add("X-Empty", ""); }, ""},
      {"CR in value", [](Request& r) { r.header.Add("X-Token", "a\rb"); },
       "invalid header field value for \"X-Token\""},
      {"LF in value", [](Request& r) { r.header.Add("Authorization", "Bearer x\nEvil: 1"); },
       "invalid header field value for \"Authorization\""},
      {"NUL in value", [](Request& r) { r.header.Add("X-A", std::string("a\0b", 3)); },
       "invalid header field value for \"X-A\""},
      {"bad name", [](Request& r) { r.header.Add("X A", "1"); },
       "invalid header field name \"X A\""},
      {"scheme", [](Request& r) { r.url.scheme = "file"; }, "unsupported protocol scheme \"file\""},
      {"no host", [](Request& r) { r.url.host = ""; }, "no Host in request URL"},
      {"method", [](Request& r) { r.method = "GET /x"; }, "invalid method \"GET /x\""},
      {"blank in path", [](Request& r) { r.url.path = "/a b"; },
       "invalid control character or blank in URL"},
  };
  for (const auto& c : kCases) {
    Request r = MakeRequest("GET", "https://h/x");
    // Starts again from a valid request for each row, so that a refusal can only be due to that
    // row's change.
    c.change(r);
    const auto err = ValidateRequest(r);
    // A null error reads as "", which is how the table marks an accepted request.
    EXPECT_EQ(err ? err->Message() : "", c.error) << c.name;
  }
}

}  // namespace
}  // namespace veltorune::http
