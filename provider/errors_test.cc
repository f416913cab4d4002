// Error translation: error bodies and statuses of the three APIs, read by the operations'
// response reader, to the exact texts users see; token endpoint refusals; errors that pass
// unchanged; the log lines of details that the text leaves out.
#include "provider/errors.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "api/ipam/ipam_models/status.h"
#include "api/storage/storage_models/status.h"
#include "api/workload/workload_models/status.h"
#include "base/testing/log_capture.h"
#include "http/http.h"
#include "oauth2/oauth2.h"
#include "openapi/operation.h"

namespace veltorune::provider {
namespace {

using base::testing::LogCapture;

// An operation of each API, as its client declares one.
template <class Status, openapi::CodeRule kRule>
struct GetThingOperation {
  using API = openapi::APIConventions<Status, kRule>;
  using Payload = Status;
  static constexpr openapi::OperationInfo kInfo{
      .id = "GetThing", .method = "GET", .path_pattern = "/things/{id}"};
};
using WorkloadOp =
    GetThingOperation<workload_models::VeltoruneapiStatus, openapi::CodeRule::kEveryResponse>;
using IpamOp = GetThingOperation<ipam_models::APIStatus, openapi::CodeRule::kDefaultOnly>;
using StorageOp =
    GetThingOperation<storage_models::VeltoruneapiStatus, openapi::CodeRule::kDefaultOnly>;

// The error an operation returns for an answer with `status` and `body`.
template <class Op>
base::ErrorPtr ErrorResponse(int status, const std::string& body) {
  // The answer is built in memory and goes through the same response reader as the operations use,
  // so the tests cover how a body is parsed as well as how its record is translated.
  http::Response response{.status_code = status, .body = body};
  openapi::Reader<Op> reader(nullptr);
  auto read = reader.ReadResponse(openapi::ClientResponse(response), *openapi::JSONConsumer());
  // An EXPECT, because a fatal ASSERT can only stand in a function that returns void. If the
  // reader took the answer for a success, the null returned below makes the calling test fail too.
  EXPECT_FALSE(read.ok()) << "status " << status << " is no error";
  return read.ok() ? nullptr : read.error();
}

// The quotes around %s belong to the template and nothing is escaped, so an ID passed in must not
// contain a quote or a backslash.
constexpr const char* kRequestInfo = R"({"@type":"veltorune.rpc.RequestInfo","requestId":"%s"})";

std::string RequestInfo(const std::string& id) { return base::Sprintf(kRequestInfo, id); }
std::string BadRequest(const std::string& field, const std::string& description) {
  // Here %q supplies the quotes around field and description itself, so the template has none
  // around them.
  return base::Sprintf(
      R"({"@type":"veltorune.rpc.BadRequest","fieldViolations":[{"field":%q,"description":%q}]})",
      field, description);
}

// Follows one error body per case to the complete text. The HTTP status of the answer and the code
// in the record often differ on purpose: a 401 answer with code 7 must read as 403, and a 404
// answer with code 0 as 200, which shows that the number comes from HTTPStatusFromCode and not
// from the answer.
TEST(NewVeltoRuneErrorTest, StatusRecordsBecomeAPIErrors) {
  struct Case {
    const char* name;
    // Made while the table is filled, before any LogCapture exists, so a line logged during
    // reading cannot mix with those of the translation.
    base::ErrorPtr err;
    // Compared as a whole, so punctuation and the order of message, violations and request ID are
    // fixed as well.
    std::string want;
  };
  const Case cases[] = {
      {"the record's code decides, not the HTTP status",
       ErrorResponse<WorkloadOp>(404, R"({"code":5,"message":"workload not found"})"),
       R"(a 404 error was returned from VeltoRune: "workload not found")"},
      {"code 0 on a 404 answer", ErrorResponse<WorkloadOp>(404, R"({"code":0,"message":"odd"})"),
       R"(a 200 error was returned from VeltoRune: "odd")"},
      {"a refused fixed token",
       ErrorResponse<WorkloadOp>(401, R"({"code":16,"message":"token is not valid"})"),
       R"(a 401 error was returned from VeltoRune: "token is not valid")"},
      {"code 3 on a 401 answer", ErrorResponse<WorkloadOp>(401, R"({"code":3,"message":"m"})"),
       R"(a 400 error was returned from VeltoRune: "m")"},
      {"code 1 is 408", ErrorResponse<WorkloadOp>(500, R"({"code":1,"message":"cancelled"})"),
       R"(a 408 error was returned from VeltoRune: "cancelled")"},
      {"a code outside the table", ErrorResponse<WorkloadOp>(409, R"({"code":17,"message":"m"})"),
       R"(a 500 error was returned from VeltoRune: "m")"},
      {"a negative code", ErrorResponse<WorkloadOp>(409, R"({"code":-3,"message":"m"})"),
       R"(a 500 error was returned from VeltoRune: "m")"},
      {"request ID",
       ErrorResponse<WorkloadOp>(
           500, R"({"code":13,"message":"boom","details":[)" + RequestInfo("req-1") + "]}"),
       R"(a 500 error was returned from VeltoRune: "boom" (request ID req-1))"},
      {"the later request ID wins",
       ErrorResponse<WorkloadOp>(500, R"({"code":13,"message":"boom","details":[)" +
                                          RequestInfo("first") + "," + RequestInfo("second") +
                                          "]}"),
       R"(a 500 error was returned from VeltoRune: "boom" (request ID second))"},
      {"violations of two bad requests, in order, then the request ID",
       ErrorResponse<WorkloadOp>(400, R"({"code":3,"message":"invalid workload","details":[)" +
                                          BadRequest("spec.name", "must not be empty") + "," +
                                          RequestInfo("r-9") + "," +
                                          BadRequest("spec.image", "is required") + "]}"),
       "a 400 error was returned from VeltoRune: \"invalid workload\". The following fields have "
       "errors: spec.name: must not be empty, spec.image: is required (request ID r-9)"},
      {"violations without a request ID end with the last description",
       ErrorResponse<WorkloadOp>(
           400, R"({"code":9,"message":"m","details":[)" + BadRequest("a", "bad") + "]}"),
       R"(a 400 error was returned from VeltoRune: "m". The following fields have errors: a: bad)"},
      {"a null violation names nothing",
       ErrorResponse<WorkloadOp>(
           400, R"({"code":3,"message":"m","details":[{"@type":"veltorune.rpc.BadRequest",)"
                R"("fieldViolations":[null,{"field":"f","description":"d"}]}]})"),
       R"(a 400 error was returned from VeltoRune: "m". The following fields have errors: f: d)"},
      {"quotes in the message stay as they are",
       ErrorResponse<WorkloadOp>(409, R"({"code":6,"message":"name \"web\" is taken"})"),
       R"(a 409 error was returned from VeltoRune: "name "web" is taken")"},
      {"the networking API's record",
       ErrorResponse<IpamOp>(404, R"({"code":5,"message":"no network"})"),
       R"(a 404 error was returned from VeltoRune: "no network")"},
      {"the networking API's 401", ErrorResponse<IpamOp>(401, R"({"code":7,"message":"denied"})"),
       R"(a 403 error was returned from VeltoRune: "denied")"},
      {"the object storage API's record",
       ErrorResponse<StorageOp>(
           500, R"({"code":14,"message":"try later","details":[)" + RequestInfo("s-1") + "]}"),
       R"(a 503 error was returned from VeltoRune: "try later" (request ID s-1))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Guards the dereferences below, as ErrorResponse returns null for an answer it could not turn
    // into an error.
    ASSERT_NE(c.err, nullptr);
    // Created anew in each round, so the lines checked at the end belong to this case alone.
    LogCapture log("INFO");
    base::ErrorPtr got = NewVeltoRuneError(c.err);
    // The static type is only ErrorPtr; the cast tells an APIError from an original error that was
    // passed through.
    auto api = std::dynamic_pointer_cast<const APIError>(got);
    ASSERT_NE(api, nullptr) << got->Message();
    EXPECT_EQ(api->Message(), c.want);
    // Code that looks for a 404 through StatusCoder finds nothing once the error is translated,
    // even when the text says 404.
    EXPECT_EQ(base::As<StatusCoder>(got), nullptr) << "an APIError answers no Code()";
    const std::vector<std::string> lines = log.lines();
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    // The closing line carries the original error's message, not the translated text. It is the
    // last one because lines about details are written earlier, while the record is being read.
    EXPECT_EQ(lines.back(), "Error received from the VeltoRune API: " + c.err->Message());
  }
}

// Uses three detail types that are neither request information nor a bad request. They must leave
// no trace in the text and one log line each, in the order of the body, whichever API sent them.
TEST(NewVeltoRuneErrorTest, OtherDetailsAreLoggedAndLeftOutOfTheText) {
  // One JSON array serves all three APIs, since each has its own record type for these names.
  const std::string details =
      R"([{"@type":"veltorune.rpc.Help","links":[{"description":"docs","url":"https://d"}]},)"
      R"({"@type":"veltorune.rpc.LocalizedMessage","locale":"en","message":"hello"},)"
      R"({"@type":"veltorune.rpc.QuotaFailure","violations":[]}])";
  struct Case {
    base::ErrorPtr err;
    // The word the log line uses for the service, as NewVeltoRuneError passes it to
    // ReadStatusRecord.
    std::string api;
    // The qualifier %T prints before the type name, which shows that the detail was read into this
    // API's own type and not into a namesake of another.
    std::string package;
  };
  const Case cases[] = {
      {ErrorResponse<WorkloadOp>(429,
                                 R"({"code":8,"message":"slow down","details":)" + details + "}"),
       "workload", "workload_models"},
      {ErrorResponse<IpamOp>(429, R"({"code":8,"message":"slow down","details":)" + details + "}"),
       "IPAM", "ipam_models"},
      {ErrorResponse<StorageOp>(429,
                                R"({"code":8,"message":"slow down","details":)" + details + "}"),
       "storage", "storage_models"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.api);
    LogCapture log("INFO");
    base::ErrorPtr got = NewVeltoRuneError(c.err);
    // Code 8 maps to 429, and the text stops after the message: no field list and no request ID,
    // as neither kind of detail was sent.
    EXPECT_EQ(got->Message(), R"(a 429 error was returned from VeltoRune: "slow down")");
    const std::string prefix = "Received a *" + c.package + ".";
    const std::string from = " detail from a VeltoRune API " + c.api + " service error: ";
    const std::vector<std::string> lines = log.lines();
    // Three details and the closing line make four. Fatal, because the checks below index into the
    // vector. The first line is compared only up to the start of an address, which changes from
    // run to run.
    ASSERT_EQ(lines.size(), 4u);
    // %v prints a detail's values without names, and nested records by address.
    EXPECT_EQ(lines[0].rfind(prefix + "VeltoruneRPCHelp" + from + "&{[0x", 0), 0u) << lines[0];
    // Holds no nested record, so the whole line is predictable and can be compared exactly.
    EXPECT_EQ(lines[1], prefix + "VeltoruneRPCLocalizedMessage" + from + "&{en hello}");
    EXPECT_EQ(lines[2], prefix + "VeltoruneRPCQuotaFailure" + from + "&{[]}");
  }
}

TEST(NewVeltoRuneErrorTest, AnAbsentDetailIsLoggedAndSkipped) {
  // Put together by hand instead of read from a body, which gives direct control over the null
  // entry in the details.
  auto response = std::make_shared<openapi::Default<WorkloadOp>>(400);
  response->Payload = std::make_shared<workload_models::VeltoruneapiStatus>();
  response->Payload->Code = 3;
  response->Payload->Message = "bad";
  auto info = std::make_shared<workload_models::VeltoruneRPCRequestInfo>();
  info->RequestID = "r-1";
  // The null comes first, so the request ID after it reaches the text only if the loop carries on
  // past the null.
  response->Payload->SetDetails(
      std::vector<std::shared_ptr<workload_models::APIStatusDetail>>{nullptr, info});
  LogCapture log("INFO");
  EXPECT_EQ(NewVeltoRuneError(response)->Message(),
            R"(a 400 error was returned from VeltoRune: "bad" (request ID r-1))");
  const std::vector<std::string> lines = log.lines();
  // One line for the null detail and the closing one; request information is used, not logged.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Received a <nil> detail from a VeltoRune API workload service error: <nil>");
}

// Covers the ways of having nothing to translate: a record whose message is missing or empty, an
// answer without a body, and errors that carry no status record at all.
TEST(NewVeltoRuneErrorTest, ErrorsWithoutAUsableRecordPassUnchanged) {
  auto unexpected = std::make_shared<openapi::UnexpectedSuccessError>(
      std::string(openapi::kUnexpectedSuccess), nullptr, 200, "{}");
  // Has the same outer type as a token refusal but a different cause, so TokenRefusal must look at
  // the cause before it decides.
  auto transport_failure = std::make_shared<http::RequestError>(
      "Get", "https://api.example/things/1", base::NewError("connection refused"));
  const base::ErrorPtr cases[] = {
      ErrorResponse<WorkloadOp>(404, R"({"code":5})"),
      ErrorResponse<WorkloadOp>(404,
                                R"({"code":5,"message":"","details":[)" + RequestInfo("r") + "]}"),
      ErrorResponse<WorkloadOp>(401, ""),
      ErrorResponse<IpamOp>(503, ""),
      base::NewError("error setting labels: bad"),
      unexpected,
      transport_failure,
  };
  for (const base::ErrorPtr& err : cases) {
    SCOPED_TRACE(err->Message());
    LogCapture log("INFO");
    // Compares pointers: the very same error object has to come back, not a copy with an equal
    // text.
    EXPECT_EQ(NewVeltoRuneError(err), err);
    // The closing line is written only when an APIError is made. The case with an empty message
    // does carry a detail, but request information is not logged either.
    EXPECT_TRUE(log.lines().empty());
  }
  // Kept out of the table because the loop calls Message() on each entry.
  EXPECT_EQ(NewVeltoRuneError(nullptr), nullptr);
}

// Only 401 and 404 have errors of their own. 400 and 500 stand for the default branch, where the
// request error comes back as it was.
TEST(NewVeltoRuneErrorTest, TokenEndpointRefusals) {
  struct Case {
    int status;
    std::string want;  // empty: the error passes unchanged
  };
  const Case cases[] = {
      {401, "invalid VeltoRune client secret"},
      {404, "invalid or unknown VeltoRune client ID"},
      {400, ""},
      {500, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // The body is the same in each case, so nothing but the status can account for the different
    // results.
    auto refusal = std::make_shared<oauth2::RetrieveError>(
        http::Response{.status_code = c.status, .body = R"({"error":"invalid_client"})"});
    // The refusal is wrapped as the cause of a request to the API itself, the shape TokenRefusal
    // looks for.
    auto err = std::make_shared<http::RequestError>(
        "Get", "https://api.example/workload/v1/stacks/s/workloads", refusal);
    base::ErrorPtr got = NewVeltoRuneError(err);
    if (c.want.empty()) {
      EXPECT_EQ(got, err);
      // The checks below are about a translated error and do not apply to one passed through.
      continue;
    }
    EXPECT_EQ(got->Message(), c.want);
    // Matters most for the 404: after translation, an unknown client cannot be mistaken for an
    // object that is gone.
    EXPECT_EQ(base::As<StatusCoder>(got), nullptr);
    // Only 401 and 404 get this far, so the second arm stands for 404.
    const bool want_type =
        c.status == 401 ? std::dynamic_pointer_cast<const InvalidClientSecretError>(got) != nullptr
                        : std::dynamic_pointer_cast<const InvalidClientIDError>(got) != nullptr;
    EXPECT_TRUE(want_type);
  }
  // Only the client's request error around the refusal counts.
  auto bare = std::make_shared<oauth2::RetrieveError>(http::Response{.status_code = 401});
  // The conversion gives both sides the same pointer type; equality again means the same object.
  EXPECT_EQ(NewVeltoRuneError(bare), base::ErrorPtr(bare));
}

TEST(NewVeltoRuneCreateErrorTest, ACreateWithoutAnswerMayHaveMadeTheObject) {
  // The unknown outcome sits one level down, as the cause of the request error, so the create path
  // has to search the chain rather than test the outer type.
  auto unanswered = std::make_shared<http::RequestError>(
      "Post", "https://api.example/workload/v1/stacks/s/workloads",
      std::make_shared<http::OutcomeUnknownError>("Empty reply from server"));
  const base::ErrorPtr got = NewVeltoRuneCreateError(unanswered);
  // Three pieces joined: the request error's method and URL, the cause with its own remark in
  // brackets, and the advice added for creates.
  EXPECT_EQ(got->Message(),
            "Post \"https://api.example/workload/v1/stacks/s/workloads\": Empty reply from server "
            "(the request was sent and no answer came back: whether it was carried out is "
            "unknown). The object may exist: import it rather than create it again");
  // The result is a new error, yet the original can still be found in it, because %w wraps its
  // argument rather than only printing it.
  EXPECT_TRUE(base::Is(got, unanswered));

  // A create that never went out, or that the API answered, is reported as any other error.
  auto refused = std::make_shared<http::RequestError>(
      "Post", "https://api.example/workload/v1/stacks/s/workloads",
      base::NewError("connection refused"));
  // Has no unknown outcome in its chain, so the same pointer returns and no advice is added.
  EXPECT_EQ(NewVeltoRuneCreateError(refused), base::ErrorPtr(refused));
  const base::ErrorPtr conflict = ErrorResponse<WorkloadOp>(
      409, R"({"code":6,"message":"slug taken","details":[)" + RequestInfo("r-1") + "]}");
  // Texts are compared here, not pointers, because each call builds a new APIError from the
  // record.
  EXPECT_EQ(NewVeltoRuneCreateError(conflict)->Message(), NewVeltoRuneError(conflict)->Message());
}

TEST(HTTPStatusFromCodeTest, EveryCode) {
  // A second copy of the table, written out so that an accidental change or shift of an entry in
  // HTTPStatusFromCode fails here.
  const int want[] = {200, 408, 500, 400, 504, 404, 409, 403, 429,
                      400, 409, 400, 501, 500, 503, 500, 401};
  for (int32_t code = 0; code < 17; ++code) EXPECT_EQ(HTTPStatusFromCode(code), want[code]) << code;
  // 17 is the first code past the table and -1 the last before it; the two extremes check that the
  // range test holds over the whole of int32_t.
  for (int32_t code : {17, 99, -1, INT32_MIN, INT32_MAX}) EXPECT_EQ(HTTPStatusFromCode(code), 500);
}

}  // namespace
}  // namespace veltorune::provider
