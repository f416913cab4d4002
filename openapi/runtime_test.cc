// The runtime's contract and the operation family, against a transport that records requests
// (no network).
#include "openapi/runtime.h"

#include <gtest/gtest.h>

#include <mutex>

#include "api/common/status.h"
#include "openapi/operation.h"

namespace veltorune::openapi {
namespace {

// ---- small records and operations of a made-up API

// The API status record family, for an API of these tests.
struct RuntimeTestAPI {
  static constexpr std::string_view kPackage = "runtime_test";
  static constexpr std::string_view kStatusName = "TestStatus";
};
using TestStatus = api_common::StatusRecord<RuntimeTestAPI>;

// The one record these tests read and send, with a single JSON key, "name". A body of {"name":"n"}
// fills Name with "n", and a body without the key leaves it empty.
struct TestThing : Record<TestThing> {
  std::string Name;
  // The first argument is the key in the JSON body. The third is the label in the printed form, so
  // a decoded "n" shows up in response texts as &{Name:n}.
  static constexpr auto kFields = Fields(Field("name", &TestThing::Name, "Name"));
};

using TestAPI = APIConventions<TestStatus, CodeRule::kEveryResponse>;
using NetAPI = APIConventions<TestStatus, CodeRule::kDefaultOnly>;

// Shared by the get and the delete operations. Both values are plain strings, not optionals, so an
// unset one is still written and gives an empty segment, as in /workload/v1/stacks//things/.
struct GetThingParams : OperationParams<GetThingParams> {
  VELTORUNE_PARAM(std::string, StackID)
  VELTORUNE_PARAM(std::string, ThingID)
  static constexpr auto kParams = ParamTable(PathParam("stack_id", &GetThingParams::StackID),
                                             PathParam("thing_id", &GetThingParams::ThingID));
};

// Templated on the conventions so that the same operation exists under both code rules. The
// static_asserts and the networking test below compare the two instantiations.
template <class Api>
struct GetThingOp {
  using API = Api;
  using Params = GetThingParams;
  using Payload = TestThing;
  // The placeholder names must match the keys in the Params table, because a brace group that
  // names no known key stays in the path as it is. No success code is given here, and 200 is then
  // the answer that counts as success.
  static constexpr OperationInfo kInfo{
      .id = "GetThing",
      .method = "GET",
      .path_pattern = "/workload/v1/stacks/{stack_id}/things/{thing_id}"};
};
using GetThingOperation = GetThingOp<TestAPI>;
using GetNetThing = GetThingOp<NetAPI>;

// Optional fields tell "not set" apart from a set value, so false and "0" can be sent. StackID is
// not optional because the path needs it.
struct ListThingsParams : OperationParams<ListThingsParams> {
  VELTORUNE_PARAM(std::optional<bool>, Deprecated)
  VELTORUNE_PARAM(std::optional<std::vector<std::string>>, Grouping)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestAfter)
  VELTORUNE_PARAM(std::optional<std::string>, PageRequestFirst)
  VELTORUNE_PARAM(std::optional<DateTime>, SinceTime)
  VELTORUNE_PARAM(std::string, StackID)
  VELTORUNE_PARAM(std::optional<std::string>, Type)
  static constexpr auto kParams =
      ParamTable(QueryParam("deprecated", &ListThingsParams::Deprecated),
                 QueryParam("grouping", &ListThingsParams::Grouping),
                 QueryParam("page_request.after", &ListThingsParams::PageRequestAfter),
                 QueryParam("page_request.first", &ListThingsParams::PageRequestFirst),
                 QueryParam("since_time", &ListThingsParams::SinceTime),
                 PathParam("stack_id", &ListThingsParams::StackID),
                 QueryParam("type", &ListThingsParams::Type).WithDefault("BANDWIDTH"));
};

// The payload type is TestThing rather than a list, which is enough for tests that look only at
// the query that was sent.
struct ListThings {
  using API = TestAPI;
  using Params = ListThingsParams;
  using Payload = TestThing;
  static constexpr OperationInfo kInfo{
      .id = "ListThings", .method = "GET", .path_pattern = "/workload/v1/stacks/{stack_id}/things"};
};

// Body is a shared pointer, and null means that the request carries no body at all.
struct CreateThingParams : OperationParams<CreateThingParams> {
  VELTORUNE_PARAM(std::shared_ptr<TestThing>, Body)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams = ParamTable(BodyParam(&CreateThingParams::Body),
                                             PathParam("stack_id", &CreateThingParams::StackID));
};

struct CreateThing {
  using API = TestAPI;
  using Params = CreateThingParams;
  using Payload = TestThing;
  static constexpr OperationInfo kInfo{.id = "CreateThing",
                                       .method = "POST",
                                       .path_pattern = "/workload/v1/stacks/{stack_id}/things"};
};

// A void payload together with success = 204 means that a 204 succeeds without its body being
// decoded. A 200 is then an unexpected success for this operation and comes back as an error.
template <class Api>
struct DeleteThingOp {
  using API = Api;
  using Params = GetThingParams;
  using Payload = void;
  static constexpr OperationInfo kInfo{
      .id = "DeleteThing",
      .method = "DELETE",
      .path_pattern = "/workload/v1/stacks/{stack_id}/things/{thing_id}",
      .success = 204};
};
using DeleteThing = DeleteThingOp<TestAPI>;

// The networking variant answers Code() on the default response only.
static_assert(std::is_base_of_v<base::StatusCoder, OK<GetThingOperation>>);
// Whether a response answers Code() is settled by its base classes at compile time, and this is
// what base::As<base::StatusCoder> finds at run time. A change to the rule therefore breaks the
// build here before a test runs.
static_assert(std::is_base_of_v<base::StatusCoder, Unauthorized<GetThingOperation>>);
static_assert(std::is_base_of_v<base::StatusCoder, NoContent<DeleteThing>>);
// Under kDefaultOnly the responses with a fixed status do not have the base, success and error
// alike. Only the default response below keeps it.
static_assert(!std::is_base_of_v<base::StatusCoder, OK<GetNetThing>>);
static_assert(!std::is_base_of_v<base::StatusCoder, Unauthorized<GetNetThing>>);
static_assert(!std::is_base_of_v<base::StatusCoder, InternalServerError<GetNetThing>>);
static_assert(!std::is_base_of_v<base::StatusCoder, NoContent<DeleteThingOp<NetAPI>>>);
static_assert(std::is_base_of_v<base::StatusCoder, Default<GetNetThing>>);

// ---- a transport that records what it is sent and answers as scripted

class Recorder : public http::Transport {
 public:
  // The request is stored before anything can fail, so a test can inspect and count requests that
  // ended in an error too. After that an ended context wins over the scripted failure, and the
  // failure wins over the scripted answer.
  base::Result<http::Response> RoundTrip(const http::Request& r) override {
    std::lock_guard lock(mu);
    requests.push_back(r);
    // A request may come without a context, hence the check before Err() is called.
    if (r.context) {
      if (auto err = r.context->Err()) return err;
    }
    // A null fail means no failure, and the scripted answer is returned.
    if (fail) return fail;
    return answer;
  }
  // Returns a copy, so what a test holds stays valid when a later push_back moves the vector's
  // elements. With nothing recorded it gives an empty request instead of calling back() on an
  // empty vector, which would be undefined.
  http::Request last() {
    std::lock_guard lock(mu);
    return requests.empty() ? http::Request{} : requests.back();
  }
  size_t count() {
    std::lock_guard lock(mu);
    return requests.size();
  }

  // Guards the list of requests. The tests write answer and fail without taking it, so they may do
  // that only while no call is running.
  std::mutex mu;
  std::vector<http::Request> requests;
  http::Response answer;
  // Stays set until a test clears it, so each later call on the same recorder fails as well.
  base::ErrorPtr fail;
};

// Builds a scripted response. An empty content_type leaves the header out altogether, which is a
// different case from a header with an empty value.
http::Response Answer(int code, std::string body, std::string content_type = "application/json") {
  http::Response r{.status_code = code, .body = std::move(body)};
  if (!content_type.empty()) r.header.Set("Content-Type", std::move(content_type));
  return r;
}

// Each test gets a new recorder and a new runtime, so requests, scripted answers and default
// authentication do not carry over from one test to the next.
class RuntimeTest : public ::testing::Test {
 protected:
  // The runtime's client holds the same recorder object as the fixture. A test can therefore
  // change recorder_->answer or recorder_->fail after this point and the next call sees it.
  void SetUp() override {
    recorder_ = std::make_shared<Recorder>();
    recorder_->answer = Answer(200, R"({"name":"n"})");
    runtime_ = std::make_shared<Runtime>("api.example:8443", "/", std::vector<std::string>{"https"},
                                         std::make_shared<http::Client>(recorder_));
  }

  // Submits through the fixture's runtime without a format registry. A null params asks for a new
  // record, and a null auth leaves the choice to the runtime's default writer, if one is set.
  template <class Op>
  auto Call(const typename Op::Params* params, std::vector<ClientOption> options = {},
            ClientAuthInfoWriterPtr auth = nullptr) {
    return Submit<Op>(runtime_.get(), nullptr, params, std::move(auth), options);
  }

  // Sets a context on purpose: a record built this way has a timeout of zero, and without a
  // context a zero timeout makes the call fail at once.
  static GetThingParams Thing(std::string stack, std::string thing) {
    GetThingParams p;
    p.Context = base::Context::Background();
    p.StackID = std::move(stack);
    p.ThingID = std::move(thing);
    return p;
  }

  std::shared_ptr<Recorder> recorder_;
  std::shared_ptr<Runtime> runtime_;
};

// ---- the request

TEST_F(RuntimeTest, PathParametersAreEscapedAsOneSegmentEach) {
  struct Case {
    std::string stack, thing, path;
  };
  // A slash inside a value becomes %2F, so "a/b" stays one segment. The characters $&+:=@ pass
  // unchanged while ;,?#% and braces are escaped. A value that contains {thing_id} is not expanded
  // a second time, and "..." and ".a" are ordinary names, unlike "." and "..".
  const Case kCases[] = {
      {"s", "w", "/workload/v1/stacks/s/things/w"},
      {"a/b", "x y", "/workload/v1/stacks/a%2Fb/things/x%20y"},
      {"$&+:=@", ";,?#%{thing_id}",
       "/workload/v1/stacks/$&+:=@/things/%3B%2C%3F%23%25%7Bthing_id%7D"},
      {"", "w", "/workload/v1/stacks//things/w"},
      {"s", "", "/workload/v1/stacks/s/things/"},
      {"...", ".a", "/workload/v1/stacks/.../things/.a"},
  };
  for (const auto& c : kCases) {
    const auto params = Thing(c.stack, c.thing);
    ASSERT_TRUE(Call<GetThingOperation>(&params).ok()) << c.path;
    const http::Request sent = recorder_->last();
    // url.path already holds the escaped text, and String() must put it out unchanged. Escaping it
    // again would turn %2F into %252F.
    EXPECT_EQ(sent.url.path, c.path);
    EXPECT_EQ(sent.url.String(), "https://api.example:8443" + c.path);
    EXPECT_EQ(sent.method, "GET");
  }
}

// Dots are not changed by percent-encoding, so such a value would be read as a step in the path
// and could lead to another resource. The call has to fail instead.
TEST_F(RuntimeTest, DotSegmentsAreRefusedAndNothingIsSent) {
  for (const std::string v : {".", ".."}) {
    const auto params = Thing("s", v);
    auto res = Call<GetThingOperation>(&params);
    ASSERT_FALSE(res.ok());
    EXPECT_EQ(res.error()->Message(),
              "path parameter \"thing_id\": \"" + v + "\" cannot be sent as a path segment");
  }
  // The refusal comes while the request is being built, before the transport is reached.
  EXPECT_EQ(recorder_->count(), 0u);
}

TEST_F(RuntimeTest, QueryIsFormEncodedWithSortedKeysAndOnlySetValues) {
  struct Case {
    std::string name;
    std::function<void(ListThingsParams&)> fill;
    std::string query;
  };
  // A list is first joined and then encoded as one value: "a" and "b c" give a,b c and then
  // a%2Cb+c. A space becomes + here but %20 in a path. The time has 123456789 nanoseconds and is
  // sent with milliseconds only, as .123Z.
  const Case kCases[] = {
      {"nothing set", [](ListThingsParams&) {}, ""},
      {"empty texts are not sent",
       [](ListThingsParams& p) {
         // A set but empty text is treated like an unset one, so a caller cannot send an empty
         // query value through these fields.
         p.PageRequestFirst = "";
         p.PageRequestAfter = "";
       },
       ""},
      {"zero is sent", [](ListThingsParams& p) { p.PageRequestFirst = "0"; },
       "page_request.first=0"},
      {"false is sent", [](ListThingsParams& p) { p.Deprecated = false; }, "deprecated=false"},
      {"empty list puts nothing", [](ListThingsParams& p) { p.Grouping.emplace(); }, ""},
      {"list joined by commas",
       [](ListThingsParams& p) {
         p.Grouping = {{"a", "b c"}};
       },
       "grouping=a%2Cb+c"},
      {"date-time text",
       [](ListThingsParams& p) { p.SinceTime = DateTime::FromUnix(1700000000, 123456789); },
       "since_time=2023-11-14T22%3A13%3A20.123Z"},
      {"keys sorted, values escaped",
       [](ListThingsParams& p) {
         // Set in the reverse of the expected order, so the result shows sorting by key and not
         // the order of assignment.
         p.Type = "a&b=c";
         p.PageRequestAfter = "cur/sor";
         p.Deprecated = true;
       },
       "deprecated=true&page_request.after=cur%2Fsor&type=a%26b%3Dc"},
  };
  for (const auto& c : kCases) {
    // Built directly and without SetDefaults, so the declared default "BANDWIDTH" for type does
    // not appear in the "nothing set" case.
    ListThingsParams p;
    p.Context = base::Context::Background();
    p.StackID = "s";
    c.fill(p);
    ASSERT_TRUE(Call<ListThings>(&p).ok()) << c.name;
    EXPECT_EQ(recorder_->last().url.raw_query, c.query) << c.name;
  }
}

TEST_F(RuntimeTest, HeadersAndBodyBytes) {
  CreateThingParams create;
  create.Context = base::Context::Background();
  create.StackID = "s";
  create.Body = std::make_shared<TestThing>();
  create.Body->Name = "<a & b>";
  ASSERT_TRUE(Call<CreateThing>(&create).ok());
  http::Request sent = recorder_->last();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.body, "{\"name\":\"<a & b>\"}\n");
  EXPECT_EQ(sent.header.Values("Accept"), std::vector<std::string>{"application/json"});
  EXPECT_EQ(sent.header.Values("Content-Type"), std::vector<std::string>{"application/json"});

  create.Body = nullptr;  // a POST without a body still says what it would be
  ASSERT_TRUE(Call<CreateThing>(&create).ok());
  sent = recorder_->last();
  EXPECT_EQ(sent.body, "");
  EXPECT_EQ(sent.header.Get("Content-Type"), "application/json");

  // DeleteThing takes only 204 as its success, so the script has to change before the call. It
  // goes back to 200 for the get that follows.
  recorder_->answer = Answer(204, "");
  const auto del = Thing("s", "w");
  ASSERT_TRUE(Call<DeleteThing>(&del).ok());
  // The delete has no body parameter and still names a content type. Of the methods tried here
  // only GET goes without one.
  EXPECT_EQ(recorder_->last().header.Get("Content-Type"), "application/json");

  recorder_->answer = Answer(200, "{}");
  const auto get = Thing("s", "w");
  ASSERT_TRUE(Call<GetThingOperation>(&get).ok());
  EXPECT_FALSE(recorder_->last().header.Has("Content-Type"));
}

TEST_F(RuntimeTest, SchemeHostAndBasePath) {
  struct Case {
    std::vector<std::string> runtime_schemes;
    std::string base_path;
    std::string url;
  };
  // https is taken whenever the list has it, whatever its position, and also when the list is
  // empty. Plain http needs a list without https. The slash that ends "/api/" is not doubled when
  // the pattern is joined to it.
  const Case kCases[] = {
      {{"https"}, "/", "https://h:1/workload/v1/stacks/s/things/w"},
      {{"http", "https"}, "/", "https://h:1/workload/v1/stacks/s/things/w"},
      {{"http"}, "", "http://h:1/workload/v1/stacks/s/things/w"},
      {{}, "/api/", "https://h:1/api/workload/v1/stacks/s/things/w"},
  };
  for (const auto& c : kCases) {
    // A runtime of its own for each case, since host, base path and schemes are given at
    // construction. It still sends through the fixture's recorder.
    Runtime rt("h:1", c.base_path, c.runtime_schemes, std::make_shared<http::Client>(recorder_));
    const auto params = Thing("s", "w");
    ASSERT_TRUE(Submit<GetThingOperation>(&rt, nullptr, &params, nullptr, {}).ok());
    EXPECT_EQ(recorder_->last().url.String(), c.url);
  }
  // The pattern is cleaned of doubled slashes and of dot steps: "//x/./y/../z" under "/base" gives
  // /base/x/z, and "/.." stops at the root. A slash that ends the pattern is kept. The slash in
  // the value "a/b" is already %2F and takes no part in this.
  struct PathCase {
    std::string base, pattern, path;
  };
  for (const auto& c :
       {PathCase{"/", "/things/{id}/", "/things/a%2Fb/"},
        PathCase{"/base", "//x/./y/../z", "/base/x/z"}, PathCase{"/", "/a//b/./{id}", "/a/b/a%2Fb"},
        PathCase{"/", "a/{id}", "/a/a%2Fb"}, PathCase{"/", "/..", "/"}, PathCase{"/", "/", "/"},
        PathCase{"/", "", "/"}}) {
    EXPECT_EQ(BuildPath(c.base, c.pattern, {{"id", "a/b"}}).value(), c.path) << c.pattern;
  }
  // Every placeholder of a given key, each escaped; braces that name no key stay as they are.
  const std::map<std::string, std::string> two = {{"a", "x y"}, {"b", "{a}"}};
  // Replacement is a single pass: the value of b is the text {a}, which comes out as %7Ba%7D and
  // not as the value of a. In {{b}} only the inner group is a placeholder, so the outer braces
  // remain around the result.
  EXPECT_EQ(BuildPath("/", "/{a}/{b}/{a}{c}/{{b}}/}{", two).value(),
            "/x%20y/%7Ba%7D/x%20y{c}/{%7Ba%7D}/}{");
  // A value that reads as a step in the path: the first such key named.
  const auto dots = BuildPath("/", "/{b}/{a}", {{"a", ".."}, {"b", "."}});
  // Both values are refused, and the error names "a" although {b} comes first in the pattern,
  // because the map is walked in key order.
  ASSERT_FALSE(dots.ok());
  EXPECT_EQ(dots.error()->Message(),
            "path parameter \"a\": \"..\" cannot be sent as a path segment");
}

TEST_F(RuntimeTest, ContextOrTimeoutBoundsTheRequest) {
  // Without a context, the request timeout: zero fails at once.
  GetThingParams zero = Thing("s", "w");
  // With the context gone only the record's timeout is left, and it is zero in a record not made
  // by New().
  zero.Context = nullptr;
  auto res = Call<GetThingOperation>(&zero);
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.error()->Message(),
            "Get \"https://api.example:8443/workload/v1/stacks/s/things/w\": context deadline "
            "exceeded");
  // The deadline error sits inside the client's error with the method and URL, and base::Is has to
  // find it through that wrapping.
  EXPECT_TRUE(base::Is(res.error(), base::DeadlineExceeded()));

  // The 30 seconds of a new record apply then.
  auto fresh = GetThingParams::New().WithStackID("s").WithThingID("w");
  // Taken before the call, because the deadline is computed somewhere inside it. The deadline must
  // then lie between this moment plus 30 seconds and the moment after the call plus 30 seconds.
  const auto before = base::Clock::now();
  ASSERT_TRUE(Call<GetThingOperation>(&fresh).ok());
  auto deadline = recorder_->last().context->Deadline();
  ASSERT_TRUE(deadline);
  EXPECT_GE(*deadline, before + std::chrono::seconds(30));
  EXPECT_LE(*deadline, base::Clock::now() + std::chrono::seconds(30));

  // With a context, a cancellable child of it and no timeout of its own, zero or not.
  const base::ContextPtr caller = base::Context::Background()->WithCancel();
  GetThingParams with_ctx = Thing("s", "w");
  with_ctx.Context = caller;
  ASSERT_TRUE(Call<GetThingOperation>(&with_ctx).ok());
  const base::ContextPtr used = recorder_->last().context;
  ASSERT_TRUE(used);
  // The request gets its own context, so ending the request does not end the caller's. The check
  // on caller->Done() below relies on this.
  EXPECT_NE(used, caller);
  // The record's timeout is zero here as well, yet no deadline appears: once a context is given,
  // the timeout is not applied.
  EXPECT_FALSE(used->Deadline());
  EXPECT_FALSE(caller->Done());

  // Cancellation passes from the caller's context to the one made for the next request, and the
  // error must still be recognisable as Canceled.
  caller->Cancel();
  res = Call<GetThingOperation>(&with_ctx);
  ASSERT_FALSE(res.ok());
  EXPECT_TRUE(base::Is(res.error(), base::Canceled()));
}

TEST_F(RuntimeTest, TransportFailureComesBackAsTheClientsError) {
  recorder_->fail = base::NewError("connection refused");
  const auto params = Thing("s", "w");
  auto res = Call<GetThingOperation>(&params);
  ASSERT_FALSE(res.ok());
  // The scripted error is wrapped in a RequestError and can still be found inside it. No response
  // arrived, so there is no status code to ask for.
  EXPECT_TRUE(base::As<http::RequestError>(res.error()));
  EXPECT_TRUE(base::Is(res.error(), recorder_->fail));
  EXPECT_FALSE(base::As<base::StatusCoder>(res.error()));
}

TEST_F(RuntimeTest, ConsumerByContentType) {
  struct Case {
    std::string content_type;
    std::string body;
    std::string error;  // empty: decoded
  };
  // A missing header and application/octet-stream are both decoded as JSON. Type names compare
  // without regard to case, and a lone trailing semicolon is accepted. A well-formed type that has
  // no consumer is reported with the full header value, while a malformed one gives a parse error.
  // Parameter names ignore case too, so a and A count as duplicates.
  const Case kCases[] = {
      {"", R"({"name":"n"})", ""},
      {"application/json", R"({"name":"n"})", ""},
      {"Application/JSON ; charset=\"utf-8\"", R"({"name":"n"})", ""},
      {"application/json;", R"({"name":"n"})", ""},
      {"application/octet-stream", R"({"name":"n"})", ""},
      {"text/html", "<html/>", "no consumer: \"text/html\""},
      {"application/xml; charset=utf-8", "<a/>", "no consumer: \"application/xml; charset=utf-8\""},
      {"application/json; charset", "{}", "parse content type: mime: invalid media parameter"},
      {"application/json; a=1; A=2", "{}", "parse content type: mime: duplicate parameter name"},
      {"/json", "{}", "parse content type: mime: no media type"},
      {"application/", "{}", "parse content type: mime: expected token after slash"},
      {"application json", "{}", "parse content type: mime: expected slash after first token"},
      {"a/b/c", "{}", "parse content type: mime: unexpected content after media subtype"},
  };
  for (const auto& c : kCases) {
    // The header is judged before the body: the malformed types come with a body of {}, which
    // would decode.
    recorder_->answer = Answer(200, c.body, c.content_type);
    const auto params = Thing("s", "w");
    auto res = Call<GetThingOperation>(&params);
    if (c.error.empty()) {
      ASSERT_TRUE(res.ok()) << c.content_type << ": " << res.error()->Message();
      EXPECT_EQ(res.value()->Payload->Name, "n") << c.content_type;
    } else {
      ASSERT_FALSE(res.ok()) << c.content_type;
      EXPECT_EQ(res.error()->Message(), c.error);
    }
  }
}

// An authentication writer that either sets one header or fails with a given error, so that both
// outcomes can be scripted.
class HeaderAuth : public ClientAuthInfoWriter {
 public:
  HeaderAuth(std::string value, base::ErrorPtr fail = nullptr)
      : value_(std::move(value)), fail_(std::move(fail)) {}
  base::Status AuthenticateRequest(ClientRequest& r, const FormatRegistry*) const override {
    // Returned before the request is touched, so a failing writer leaves no header behind.
    if (fail_) return fail_;
    return r.SetHeaderParam("X-Auth", {value_});
  }

 private:
  std::string value_;
  base::ErrorPtr fail_;
};

TEST_F(RuntimeTest, AuthenticationWriterAndOptions) {
  const auto params = Thing("s", "w");
  // The default writer serves calls that bring none of their own. A writer passed to the call
  // replaces it, as the second call shows with "mine".
  runtime_->SetDefaultAuthentication(std::make_shared<HeaderAuth>("default"));
  ASSERT_TRUE(Call<GetThingOperation>(&params).ok());
  EXPECT_EQ(recorder_->last().header.Get("X-Auth"), "default");
  ASSERT_TRUE(Call<GetThingOperation>(&params, {}, std::make_shared<HeaderAuth>("mine")).ok());
  EXPECT_EQ(recorder_->last().header.Get("X-Auth"), "mine");

  // Options see the filled descriptor and apply in order.
  std::vector<std::string> seen;
  // The first option replaces the pattern and the second appends to the result, giving
  // /first/{thing_id}/second. Placeholders are filled in after that, hence /first/w/second. The
  // stack_id value then has no placeholder to go to and is dropped without an error.
  auto res = Call<GetThingOperation>(
      &params, {[&](ClientOperation& op) {
                  seen.push_back(op.id + " " + op.method + " " + op.path_pattern);
                  op.path_pattern = "/first/{thing_id}";
                },
                [&](ClientOperation& op) { op.path_pattern += "/second"; }});
  ASSERT_TRUE(res.ok());
  EXPECT_EQ(seen, std::vector<std::string>{
                      "GetThing GET /workload/v1/stacks/{stack_id}/things/{thing_id}"});
  EXPECT_EQ(recorder_->last().url.path, "/first/w/second");

  const size_t sent = recorder_->count();
  const base::ErrorPtr refused = base::NewError("no credentials");
  res = Call<GetThingOperation>(&params, {}, std::make_shared<HeaderAuth>("", refused));
  // Compared as pointers: the writer's error comes back as the same object, without the client's
  // wrapping that a transport failure gets.
  EXPECT_EQ(res.error(), refused);
  EXPECT_EQ(recorder_->count(), sent);
}

TEST_F(RuntimeTest, NoRecordUsesANewOneWithTheDefaultTimeout) {
  const auto before = base::Clock::now();
  // A null record is replaced by one from New(), not by a default-constructed one, whose zero
  // timeout would fail at once. Its empty identifiers still go out as empty segments.
  ASSERT_TRUE(Call<GetThingOperation>(nullptr).ok());
  const http::Request sent = recorder_->last();
  EXPECT_EQ(sent.url.path, "/workload/v1/stacks//things/");
  ASSERT_TRUE(sent.context->Deadline());
  EXPECT_GE(*sent.context->Deadline(), before + std::chrono::seconds(30));
}

// ---- typed responses

TEST_F(RuntimeTest, EachStatusBecomesItsTypedResponse) {
  constexpr std::string_view kPattern = "[GET /workload/v1/stacks/{stack_id}/things/{thing_id}]";
  struct Case {
    int code;
    std::string body;
    bool success;
    int status_code;  // Code() of the error; 0: none
    std::string text;
  };
  const std::string p(kPattern);
  // 200, 401 and 500 have types of their own, and an empty body gives an empty record instead of a
  // decoding error. Other codes use the default response, 302 and 199 included. An undeclared 2xx
  // such as 204 or 299 is also an error, with the default response wrapped inside it.
  const Case kCases[] = {
      {200, R"({"name":"n"})", true, 200, p + "[200] getThingOK  &{Name:n}"},
      {200, "", true, 200, p + "[200] getThingOK  &{Name:}"},
      {401, "{}", false, 401, p + "[401] getThingUnauthorized  &{Code:0 detailsField:[] Message:}"},
      {500, R"({"code":13,"message":"boom"})", false, 500,
       p + "[500] getThingInternalServerError  &{Code:13 detailsField:[] Message:boom}"},
      {404, R"({"code":5,"message":"gone"})", false, 404,
       p + "[404] GetThing default  &{Code:5 detailsField:[] Message:gone}"},
      {302, "", false, 302, p + "[302] GetThing default  &{Code:0 detailsField:[] Message:}"},
      {199, "", false, 199, p + "[199] GetThing default  &{Code:0 detailsField:[] Message:}"},
      {204, "", false, 0,
       "unexpected success response: content available as default response in error "
       "(status 204): {\"Payload\":{\"details\":null}}"},
      {299, R"({"message":"<&>"})", false, 0,
       "unexpected success response: content available as default response in error "
       "(status 299): {\"Payload\":{\"message\":\"\\u003c\\u0026\\u003e\",\"details\":null}}"},
  };
  for (const auto& c : kCases) {
    recorder_->answer = Answer(c.code, c.body);
    const auto params = Thing("s", "w");
    auto res = Call<GetThingOperation>(&params);
    ASSERT_EQ(res.ok(), c.success) << c.code;
    if (c.success) {
      EXPECT_EQ(res.value()->Message(), c.text);
      EXPECT_EQ(res.value()->String(), c.text);
      EXPECT_EQ(res.value()->Code(), 200);
      continue;
    }
    EXPECT_EQ(res.error()->Message(), c.text) << c.code;
    auto coder = base::As<base::StatusCoder>(res.error());
    // Asking an unexpected success for a status code finds nothing, so the table has 0 there and
    // the real code must be read from the wrapping error.
    EXPECT_EQ(coder ? coder->Code() : 0, c.status_code) << c.code;
    if (c.status_code == 0) {
      // The wrapper keeps the received code and the decoded default response, so a caller can
      // still get at the content.
      auto api = base::As<UnexpectedSuccessError>(res.error());
      ASSERT_TRUE(api);
      EXPECT_EQ(api->code(), c.code);
      EXPECT_TRUE(std::dynamic_pointer_cast<const Default<GetThingOperation>>(api->Response()));
      continue;
    }
    // What the error translator reads: the status record through one interface.
    auto carrier = dynamic_cast<const PayloadCarrier<TestStatus>*>(res.error().get());
    // A plain dynamic_cast on the error pointer is enough, because the typed response is itself
    // the error here and is not wrapped in another one.
    ASSERT_NE(carrier, nullptr) << c.code;
    ASSERT_TRUE(carrier->GetPayload());
  }
}

TEST_F(RuntimeTest, DefaultResponseStatusClasses) {
  struct Case {
    int code;
    bool success, redirect, client, server;
  };
  // A default response can hold a code of any class. 100 belongs to none of the four, so all the
  // checks are false for it.
  for (const Case c : {Case{201, true, false, false, false}, Case{302, false, true, false, false},
                       Case{404, false, false, true, false}, Case{503, false, false, false, true},
                       Case{100, false, false, false, false}}) {
    const Default<GetThingOperation> d(c.code);
    EXPECT_EQ(d.Code(), c.code);
    EXPECT_TRUE(d.IsCode(c.code));
    EXPECT_FALSE(d.IsCode(c.code + 1));
    EXPECT_EQ(d.IsSuccess(), c.success) << c.code;
    EXPECT_EQ(d.IsRedirect(), c.redirect) << c.code;
    EXPECT_EQ(d.IsClientError(), c.client) << c.code;
    EXPECT_EQ(d.IsServerError(), c.server) << c.code;
  }
  // Responses with a fixed status take no code, since their type already determines it.
  const Unauthorized<GetThingOperation> u;
  EXPECT_TRUE(u.IsClientError() && u.IsCode(401) && !u.IsSuccess());
  const InternalServerError<GetThingOperation> ise;
  EXPECT_TRUE(ise.IsServerError() && ise.IsCode(500) && ise.Code() == 500);
  const OK<GetThingOperation> ok;
  EXPECT_TRUE(ok.IsSuccess() && ok.IsCode(200) && !ok.IsRedirect());
}

TEST_F(RuntimeTest, BodiesThatDoNotDecodeReplaceTheTypedResponse) {
  for (const int code : {200, 401, 404, 500}) {
    // The second body fails for both record types: name is a number where TestThing wants text,
    // and code is text where the status record wants a number. The third is valid JSON but not an
    // object.
    for (const std::string body : {"not json", R"({"name":7,"code":"x"})", "[1]"}) {
      recorder_->answer = Answer(code, body);
      const auto params = Thing("s", "w");
      auto res = Call<GetThingOperation>(&params);
      ASSERT_FALSE(res.ok()) << code << " " << body;
      // The status code is lost in this case. The caller gets the decoding error alone, even if
      // the server answered 401 or 500.
      EXPECT_FALSE(base::As<base::StatusCoder>(res.error())) << code << " " << body;
      EXPECT_FALSE(base::As<OperationResponse>(res.error())) << code << " " << body;
    }
  }
  // A detail whose "@type" is unknown fails the status record, and so the response.
  recorder_->answer = Answer(500, R"({"code":13,"details":[{"@type":"nope"}]})");
  const auto params = Thing("s", "w");
  auto res = Call<GetThingOperation>(&params);
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.error()->Message(), "invalid @type value: \"nope\"");
  EXPECT_FALSE(base::As<base::StatusCoder>(res.error()));
}

TEST_F(RuntimeTest, NoContentSuccessDoesNotReadTheBody) {
  // A body that would fail in a decoder, so success here means that it was not decoded.
  recorder_->answer = Answer(204, "this is not json");
  const auto params = Thing("s", "w");
  auto res = Call<DeleteThing>(&params);
  ASSERT_TRUE(res.ok()) << res.error()->Message();
  // The text ends with a space because there is no payload to print after the response name.
  EXPECT_EQ(res.value()->Message(),
            "[DELETE /workload/v1/stacks/{stack_id}/things/{thing_id}][204] deleteThingNoContent ");
  EXPECT_EQ(res.value()->Code(), 204);

  // The body is decoded as the status record, not as a payload of the operation, which is why code
  // 3 shows up in the error text.
  recorder_->answer = Answer(200, R"({"code":3})");
  res = Call<DeleteThing>(&params);
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.error()->Message(),
            "unexpected success response: content available as default response in error "
            "(status 200): {\"Payload\":{\"code\":3,\"details\":null}}");
  EXPECT_FALSE(base::As<base::StatusCoder>(res.error()));
}

TEST_F(RuntimeTest, NetworkingVariantAnswersCodeOnDefaultOnly) {
  const auto params = Thing("s", "w");
  recorder_->answer = Answer(401, "{}");
  auto res = Submit<GetNetThing>(runtime_.get(), nullptr, &params, nullptr, {});
  ASSERT_FALSE(res.ok());
  // Without the StatusCoder base the response can still be recognised by its own type. A caller
  // under this rule has to ask for that type instead of a code.
  EXPECT_TRUE(base::As<Unauthorized<GetNetThing>>(res.error()));
  EXPECT_FALSE(base::As<base::StatusCoder>(res.error()));

  recorder_->answer = Answer(404, "{}");
  res = Submit<GetNetThing>(runtime_.get(), nullptr, &params, nullptr, {});
  auto coder = base::As<base::StatusCoder>(res.error());
  ASSERT_TRUE(coder);
  EXPECT_EQ(coder->Code(), 404);
}

// ---- parameter records

TEST(OperationParams, ConstructorSettersAndDefaults) {
  // Default construction gives a zero timeout, while New() gives kDefaultTimeout. Code that sets
  // no context must start from New() or set a timeout itself.
  EXPECT_EQ(GetThingParams().timeout(), Duration::zero());
  const auto ctx = base::Context::Background();
  const auto client = std::make_shared<http::Client>();
  auto p = ListThingsParams::New()
               .WithStackID("s")
               .WithPageRequestFirst("10")
               .WithGrouping(std::vector<std::string>{"a"})
               .WithContext(ctx)
               .WithHTTPClient(client);
  EXPECT_EQ(p.timeout(), kDefaultTimeout);
  p.SetTimeout(std::chrono::seconds(5));
  p.SetSinceTime(DateTime());

  // Defaults: the record holds only them, and keeps timeout, context and client.
  p.SetDefaults();
  EXPECT_EQ(p.StackID, "");
  EXPECT_FALSE(p.PageRequestFirst || p.Grouping || p.SinceTime);
  EXPECT_EQ(p.Type, std::optional<std::string>("BANDWIDTH"));
  EXPECT_EQ(p.timeout(), std::chrono::seconds(5));
  EXPECT_EQ(p.Context, ctx);
  EXPECT_EQ(p.HTTPClient, client);

  // Without declared defaults nothing changes.
  auto g = GetThingParams::New().WithStackID("s").WithDefaults();
  // StackID survives only because GetThingParams declares no default. The same call on
  // ListThingsParams would have cleared it.
  EXPECT_EQ(g.StackID, "s");
}

TEST(OperationParams, WriteToRequestOrder) {
  CreateThingParams p;
  p.SetTimeout(std::chrono::seconds(7));
  // Set to an empty text to show that a path parameter is written even then. An optional query
  // value would be left out.
  p.SetStackID("");
  // The request starts with kDefaultTimeout, and the record's 7 seconds must replace it while the
  // parameters are written.
  ClientRequest r("POST", "/x", kDefaultTimeout);
  ASSERT_EQ(p.WriteToRequest(r, nullptr), nullptr);
  EXPECT_EQ(r.GetTimeout(), std::chrono::seconds(7));
  EXPECT_EQ(r.GetPathParams(), (std::map<std::string, std::string>{{"stack_id", ""}}));
  // A null Body is not written at all, so the request can tell "no body" from an empty record.
  EXPECT_FALSE(r.GetBodyParam());

  p.SetBody(std::make_shared<TestThing>());
  ClientRequest with_body("POST", "/x", kDefaultTimeout);
  ASSERT_EQ(p.WriteToRequest(with_body, nullptr), nullptr);
  ASSERT_TRUE(with_body.GetBodyParam());
}

// ---- service clients

struct ThingService {
  // Makes it valid to delete an implementation through a pointer to this interface.
  virtual ~ThingService() = default;
  virtual base::Result<std::shared_ptr<OK<GetThingOperation>>> GetThing(
      const GetThingParams* params, ClientAuthInfoWriterPtr authInfo = nullptr,
      std::vector<ClientOption> opts = {}) = 0;
  virtual void SetTransport(ClientTransportPtr transport) = 0;
};

// ServiceClient supplies SetTransport and keeps the transport and the registry, so only the
// operations are written here. It also derives from ThingService, which lets a client be used
// through the interface.
class ThingClient : public ServiceClient<ThingService> {
 public:
  using ServiceClient::ServiceClient;
  // The default arguments are declared on the interface only, and C++ picks them by the static
  // type of the call. A call through ThingClient must pass all three, while one through
  // ThingService& may pass just the record.
  base::Result<std::shared_ptr<OK<GetThingOperation>>> GetThing(
      const GetThingParams* params, ClientAuthInfoWriterPtr authInfo,
      std::vector<ClientOption> opts) override {
    return Call<GetThingOperation>(params, std::move(authInfo), opts);
  }
};

TEST_F(RuntimeTest, ServiceClientHoldsTransportAndRegistry) {
  // The client keeps the address and not a copy, as the comparison with &mine shows. The registry
  // must therefore outlive it, which the order of declaration ensures here.
  FormatRegistry mine;
  ThingClient with_default(runtime_, nullptr);
  // A null registry selects the shared default one, so formats() does not return null for such a
  // client.
  EXPECT_EQ(with_default.formats(), &FormatRegistry::Default());
  ThingClient client(runtime_, &mine);
  EXPECT_EQ(client.formats(), &mine);
  const auto params = Thing("s", "w");
  ASSERT_TRUE(client.GetThing(&params, nullptr, {}).ok());

  auto other = std::make_shared<Recorder>();
  // The fixture's recorder still answers 200, so a failed call already shows that the new
  // transport was used.
  other->answer = Answer(404, "{}");
  ThingService& service = client;
  // Replaces the transport through the interface on a client that has already made a call. Later
  // calls go to other:1.
  service.SetTransport(std::make_shared<Runtime>("other:1", "/", std::vector<std::string>{"https"},
                                                 std::make_shared<http::Client>(other)));
  auto res = service.GetThing(&params);
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(other->last().url.host, "other:1");
}

}  // namespace
}  // namespace veltorune::openapi
