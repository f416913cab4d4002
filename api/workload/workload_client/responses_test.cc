// Typed responses of the workload API operations: their texts and status questions, what the
// readers make of bodies, and the queries that list, log and metrics requests put on the wire.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "api/common/testing/recording_transport.h"
#include "api/workload/workload_client/quorlane_client.h"

namespace veltorune::workload_client {
namespace {

using api_common::testing_util::RecordingTransport;
using ::testing::EndsWith;
using ::testing::MatchesRegex;

// Gives each test a new recording transport and a root client over it, so prepared answers do not
// carry over between tests. The transport is declared first because the client is built from it.
class ResponsesTest : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingTransport> transport_ = std::make_shared<RecordingTransport>();
  QuorlanePtr client_ = New(transport_, nullptr);
};

// The text of what a call gave, success or error.
template <class R>
std::string TextOf(const base::Result<std::shared_ptr<R>>& r) {
  // Success and error are reduced to one string, so a table row need not know whether its status
  // counts as an error.
  return r.ok() ? (*r)->String() : base::ErrorText(r.error());
}

TEST_F(ResponsesTest, TextsOfEveryKind) {
  // One row: the status and body to answer with, the operation to call, and the exact text
  // expected. The call is a function from root client to string because the operations return
  // different result types.
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::function<std::string(const Quorlane&)> call;
    std::string text;
  };
  // The null parameters do not matter for the text: it shows the path pattern with its
  // placeholders, not the path that was sent.
  const auto get_workload = [](const Quorlane& q) {
    return TextOf(q.Workloads->GetWorkload(nullptr, nullptr, {}));
  };
  const auto instances = [](const Quorlane& q) {
    return TextOf(q.Instances->GetWorkloadInstances(nullptr, nullptr, {}));
  };
  // The prefix shared by the GetWorkload rows. The status in brackets and the response name follow
  // it.
  const std::string kWorkload = "[GET /workload/v1/stacks/{stack_id}/workloads/{workload_id}]";
  const std::string kInstances =
      "[GET /workload/v1/stacks/{stack_id}/workloads/{workload_id}/instances]";
  // Declared statuses print under their own name, such as getWorkloadUnauthorized for 401. Others
  // print as the operation name followed by "default", with the real status, as 404 does. A
  // response with a payload has two spaces before it; a 204 has no payload and ends in a single
  // space.
  const Case cases[] = {
      {"OK without a workload", 200, "", get_workload,
       kWorkload + "[200] getWorkloadOK  &{Workload:<nil>}"},
      {"Unauthorized with an empty status record", 401, "{}", get_workload,
       kWorkload + "[401] getWorkloadUnauthorized  &{Code:0 detailsField:[] Message:}"},
      {"InternalServerError", 500, R"({"code":13,"message":"boom"})", get_workload,
       kWorkload + "[500] getWorkloadInternalServerError  &{Code:13 detailsField:[] Message:boom}"},
      {"Default keeps its status", 404, R"({"code":5,"message":"gone"})", get_workload,
       kWorkload + "[404] GetWorkload default  &{Code:5 detailsField:[] Message:gone}"},
      {"NoContent of a delete", 204, "",
       [](const Quorlane& q) { return TextOf(q.Workloads->DeleteWorkload(nullptr, nullptr, {})); },
       "[DELETE /workload/v1/stacks/{stack_id}/workloads/{workload_id}][204] "
       "deleteWorkloadNoContent "},
      {"NoContent of a restart, whatever the body", 204, "not json",
       [](const Quorlane& q) { return TextOf(q.Instances->RestartInstance(nullptr, nullptr, {})); },
       "[POST /workload/v1/stacks/{stack_id}/workloads/{workload_id}/instances/{instance_name}/"
       "power/restart][204] restartInstanceNoContent "},
      {"a page without page information", 200, R"({"results":[]})", instances,
       kInstances + "[200] getWorkloadInstancesOK  &{PageInfo:<nil> Results:[]}"},
      {"Unauthorized of a list", 401, "", instances,
       kInstances + "[401] getWorkloadInstancesUnauthorized  &{Code:0 detailsField:[] Message:}"},
      {"Default of a list", 400, "", instances,
       kInstances + "[400] GetWorkloadInstances default  &{Code:0 detailsField:[] Message:}"},
      {"the metrics answer", 200, R"({"error":"e","warnings":["w"]})",
       [](const Quorlane& q) { return TextOf(q.Metrics->GetMetrics(nullptr, nullptr, {})); },
       "[GET /workload/v1/stacks/{stack_id}/metrics][200] getMetricsOK  &{Data:<nil> Error:e "
       "ErrorType: Status:<nil> Warnings:[w]}"},
      {"the locations, one of them absent", 200, R"({"results":[null]})",
       [](const Quorlane& q) {
         // The null element is kept, so the list has one entry and prints as [<nil>], not as [].
         return TextOf(q.Infrastructure->GetLocations(nullptr, nullptr, {}));
       },
       "[GET /workload/v1/locations][200] getLocationsOK  &{PageInfo:<nil> Results:[<nil>]}"},
      {"a log chunk", 200, R"({"bytes":"aGk="})",
       [](const Quorlane& q) { return TextOf(q.InstanceLogs->GetLogs(nullptr, nullptr, {})); },
       "[GET /workload/v1/stacks/{stack_id}/workloads/{workload_id}/instances/{instance_name}/"
       "logs][200] getLogsOK  &{Bytes:aGk=}"},
      {"the initial password is masked", 200, R"({"password":"hunter2"})",
       [](const Quorlane& q) {
         // The value in the body is replaced by *** in the text, so printing the response does not
         // reveal it.
         return TextOf(q.Instance->GetWorkloadInstanceInitialPassword(nullptr, nullptr, {}));
       },
       "[GET /workload/v1/stacks/{stack_id}/workloads/{workload_id}/instances/{instance_name}/"
       "passwords/initial][200] getWorkloadInstanceInitialPasswordOK  &{Password:***}"},
      {"an image page", 200, "{}",
       [](const Quorlane& q) {
         // An empty object still yields a payload: its page information is nil and its list prints
         // as empty.
         return TextOf(q.VirtualMachineImages->GetImagesForFamily(nullptr, nullptr, {}));
       },
       "[GET /workload/v1/stacks/{stack_id}/images/{image_family}][200] getImagesForFamilyOK  "
       "&{PageInfo:<nil> Results:[]}"},
      {"an image default", 409, "",
       [](const Quorlane& q) {
         // 409 falls to the default response, and the empty body leaves the fields of its status
         // record at zero or empty.
         return TextOf(q.VirtualMachineImages->UpdateImageDeprecation(nullptr, nullptr, {}));
       },
       "[PUT /workload/v1/stacks/{stack_id}/images/{image_family}/{image_tag}/deprecation][409] "
       "UpdateImageDeprecation default  &{Code:0 detailsField:[] Message:}"},
  };
  for (const Case& c : cases) {
    // The answer has to be set before the call, which consumes it.
    transport_->Answer(c.status, c.body);
    EXPECT_EQ(c.call(*client_), c.text) << c.name;
  }

  // A referred record prints as its address.
  transport_->Answer(200, R"({"workload":{"name":"web"}})");
  // The address differs from run to run, so a pattern stands in for it. The leading .* also covers
  // the path prefix, whose braces and brackets would otherwise need escaping.
  EXPECT_THAT(get_workload(*client_), MatchesRegex(".*getWorkloadOK  &\\{Workload:0x[0-9a-f]+\\}"));
}

TEST_F(ResponsesTest, StatusQuestionsOfEachKind) {
  transport_->Answer(302, "");
  // A 302 is not a success for GetWorkload, so the typed default response arrives as the error of
  // the result.
  auto redirect = client_->Workloads->GetWorkload(nullptr, nullptr, {});
  auto def = base::As<workloads::GetWorkloadDefault>(redirect.error());
  // As gives null when the error is of another type, so this check has to come before the pointer
  // is used.
  ASSERT_NE(def, nullptr);
  EXPECT_TRUE(def->IsRedirect());
  // The status classes exclude one another: 302 is a redirect and nothing else.
  EXPECT_FALSE(def->IsSuccess() || def->IsClientError() || def->IsServerError());
  EXPECT_TRUE(def->IsCode(302));
  EXPECT_EQ(def->Code(), 302);

  transport_->Answer(404, R"({"code":5,"details":[{"@type":"veltorune.rpc.RequestInfo",)"
                          R"("requestId":"r-1"}]})");
  auto gone = client_->Workloads->DeleteWorkload(nullptr, nullptr, {});
  auto not_found = base::As<workloads::DeleteWorkloadDefault>(gone.error());
  ASSERT_NE(not_found, nullptr);
  EXPECT_TRUE(not_found->IsClientError());
  EXPECT_FALSE(not_found->IsSuccess());
  // Two codes are in play. Code() is the HTTP status, 404, while the 5 in the body belongs to the
  // payload.
  EXPECT_EQ(not_found->Code(), 404);
  // The details are optional, so their presence is established before the first one is read.
  ASSERT_TRUE(not_found->GetPayload()->Details().has_value());
  EXPECT_EQ((*not_found->GetPayload()->Details())[0]->AtType(), "veltorune.rpc.RequestInfo");

  transport_->Answer(401, "{}");
  // CreateWorkload has a type of its own for 401, so the lookup asks for that type and not for the
  // default one.
  auto unauthorized = base::As<workloads::CreateWorkloadUnauthorized>(
      client_->Workloads->CreateWorkload(nullptr, nullptr, {}).error());
  ASSERT_NE(unauthorized, nullptr);
  EXPECT_TRUE(unauthorized->IsClientError());
  EXPECT_TRUE(unauthorized->IsCode(401));
  // IsCode compares the exact status; 401 and 404 are both client errors, yet only 401 matches.
  EXPECT_FALSE(unauthorized->IsCode(404));
  EXPECT_EQ(unauthorized->Code(), 401);

  transport_->Answer(500, "{}");
  // The same holds for 500 on a list operation: a named type whose class is server error.
  auto failed = base::As<instances::GetWorkloadInstancesInternalServerError>(
      client_->Instances->GetWorkloadInstances(nullptr, nullptr, {}).error());
  ASSERT_NE(failed, nullptr);
  EXPECT_TRUE(failed->IsServerError());
  EXPECT_EQ(failed->Code(), 500);

  transport_->Answer(204, "");
  auto restarted = client_->Instances->RestartInstance(nullptr, nullptr, {});
  // For RestartInstance 204 is the declared success, so the response is the value of the result
  // and not its error.
  ASSERT_TRUE(restarted.ok());
  EXPECT_TRUE((*restarted)->IsSuccess());
  EXPECT_TRUE((*restarted)->IsCode(204));
  // 200 is a success status too, but IsCode asks for this exact number.
  EXPECT_FALSE((*restarted)->IsCode(200));
  EXPECT_FALSE((*restarted)->IsRedirect() || (*restarted)->IsClientError() ||
               (*restarted)->IsServerError());
  EXPECT_EQ((*restarted)->Code(), 204);
}

TEST_F(ResponsesTest, WhatReadersMakeOfBodies) {
  // A page as the body holds it, without page information.
  transport_->Answer(200, R"({"results":[{"name":"b"},{"name":"a"}]})");
  auto page = client_->Instances->GetWorkloadInstances(nullptr, nullptr, {});
  ASSERT_TRUE(page.ok());
  // Refers into the record that page holds, so it may be read only until page is assigned again
  // below.
  const auto& payload = *(*page)->GetPayload();
  EXPECT_FALSE(payload.PageInfo.has_value());
  // Must hold before the first element is read. The size also shows that both entries were kept.
  ASSERT_EQ(payload.Results->size(), 2u);
  // The order of the body is preserved: "b" stays ahead of "a", with no sorting by name.
  EXPECT_EQ((*payload.Results)[0]->Name, "b");

  transport_->Answer(200, R"({"pageInfo":{"endCursor":"e","hasNextPage":true}})");
  page = client_->Instances->GetWorkloadInstances(nullptr, nullptr, {});
  ASSERT_TRUE(page.ok());
  // Payload is reached here as a field, where the check above went through GetPayload().
  EXPECT_EQ((*page)->Payload->PageInfo->EndCursor, "e");
  EXPECT_TRUE((*page)->Payload->PageInfo->HasNextPage);

  // An empty body is an empty payload.
  transport_->Answer(200, "");
  auto locations = client_->Infrastructure->GetLocations(nullptr, nullptr, {});
  ASSERT_TRUE(locations.ok());
  // Compares by value with a freshly made response, so no field may have been filled in.
  EXPECT_EQ(*(*locations)->Payload, workload_models::V1GetLocationsResponse());

  // Log bytes decoded; a chunk that is no standard base64 fails the call.
  transport_->Answer(200, R"({"bytes":"bGluZQo="})");
  auto logs = client_->InstanceLogs->GetLogs(nullptr, nullptr, {});
  ASSERT_TRUE(logs.ok());
  // The text is "bGlu" for "lin" and "ZQo=" for "e" and a newline, five bytes in all.
  EXPECT_EQ((*logs)->Payload->Bytes, "line\n");
  // The same text without its final "=" has seven characters. Standard base64 comes in padded
  // groups of four, so it is refused although the letters are unchanged.
  transport_->Answer(200, R"({"bytes":"bGluZQo"})");
  EXPECT_FALSE(client_->InstanceLogs->GetLogs(nullptr, nullptr, {}).ok());

  // A body that does not decode takes the place of the typed response: no Code() then.
  transport_->Answer(404, R"({"code":5,"details":[{"requestId":"r"}]})");
  // The detail lacks its "@type" key, so decoding the 404 body fails before a typed response
  // exists.
  auto undecodable = client_->Workloads->GetWorkload(nullptr, nullptr, {});
  ASSERT_FALSE(undecodable.ok());
  // Callers that look for a status in the error find none here, although the server answered 404.
  // Code that branches on the status has to handle this case.
  EXPECT_EQ(base::As<base::StatusCoder>(undecodable.error()), nullptr);
  EXPECT_EQ(base::ErrorText(undecodable.error()), "@type in body is required");
  // A number where the name must be text. The 200 does not help: a body that fails to decode turns
  // the call into an error.
  transport_->Answer(200, R"({"workload":{"name":1}})");
  undecodable = client_->Workloads->GetWorkload(nullptr, nullptr, {});
  ASSERT_FALSE(undecodable.ok());
  EXPECT_EQ(base::As<base::StatusCoder>(undecodable.error()), nullptr);

  // Other 2xx statuses than the declared one.
  for (const auto& [status, call] : std::vector<std::pair<int, std::function<base::ErrorPtr()>>>{
           {201, [&] { return client_->Workloads->CreateWorkload(nullptr, nullptr, {}).error(); }},
           {202, [&] { return client_->Instances->RestartInstance(nullptr, nullptr, {}).error(); }},
           {200, [&] {
              // Even 200 counts as unexpected for DeleteImage, since each operation accepts just
              // its declared success status.
              return client_->VirtualMachineImages->DeleteImage(nullptr, nullptr, {}).error();
            }}}) {
    // The body is still decoded, because the error text checked below quotes its payload.
    transport_->Answer(status, R"({"message":"m"})");
    const base::ErrorPtr err = call();
    // Such an answer is reported as an error of its own type, so a caller does not mistake it for
    // the declared success.
    auto unexpected = base::As<openapi::UnexpectedSuccessError>(err);
    ASSERT_NE(unexpected, nullptr) << status;
    // The error keeps the status that was received, for example 201 for CreateWorkload.
    EXPECT_EQ(unexpected->code(), status);
    // Only the end is compared, as the start of the text depends on the operation. For 201 it ends
    // in "(status 201): " and the payload as JSON, where the absent details appear as null.
    EXPECT_THAT(base::ErrorText(err),
                EndsWith(base::Sprintf("(status %d): {\"Payload\":{\"message\":\"m\","
                                       "\"details\":null}}",
                                       status)));
  }
}

// ---- the queries on the wire, through the runtime

class Wire : public http::Transport {
 public:
  // Stands in for the network: it notes the path and query of each request, without scheme and
  // host, and answers 200 with an empty JSON object. That body decodes for each operation used
  // below, so their calls succeed. The content type tells the runtime to read it as JSON.
  base::Result<http::Response> RoundTrip(const http::Request& r) override {
    std::lock_guard lock(mu_);
    sent_.push_back(r.url.RequestURI());
    http::Response answer{.status_code = 200, .body = "{}"};
    answer.header.Set("Content-Type", "application/json");
    return answer;
  }
  // Gives the latest request target, or an empty string before the first request. The copy is made
  // while the lock is held, so a request running at the same time cannot change the list
  // underneath it.
  std::string last() {
    std::lock_guard lock(mu_);
    return sent_.empty() ? "" : sent_.back();
  }

 private:
  // Guards sent_, which is written during a request and read by the test.
  std::mutex mu_;
  std::vector<std::string> sent_;
};

TEST(Queries, WhatListLogAndMetricsRequestsSend) {
  auto wire = std::make_shared<Wire>();
  // A real runtime is used, so paths and queries are built and escaped as for a real request. The
  // host is never contacted, because the wire answers in its place.
  auto runtime = std::make_shared<openapi::Runtime>(
      "api.example", "/", std::vector<std::string>{"https"}, std::make_shared<http::Client>(wire));
  const QuorlanePtr q = New(runtime, nullptr);
  const auto ctx = base::Context::Background();
  const std::string kInstances = "/workload/v1/stacks/s/workloads/w/instances";
  const std::string kMetrics = "/workload/v1/stacks/s/metrics";
  const std::string kLogs = "/workload/v1/stacks/s/workloads/w/instances/i/logs";
  // Optional arguments let a case tell an absent parameter (nullopt) from a present but empty one.
  const auto instances = [&](std::optional<std::string> first, std::optional<std::string> after) {
    auto p = instances::NewGetWorkloadInstancesParams()
                 .WithContext(ctx)
                 .WithStackID("s")
                 .WithWorkloadID("w")
                 .WithPageRequestFirst(first)
                 .WithPageRequestAfter(after);
    // The success check matters: if the call failed before sending, last() would return the target
    // of an earlier request.
    EXPECT_TRUE(q->Instances->GetWorkloadInstances(&p, nullptr, {}).ok());
    return wire->last();
  };
  const auto metrics = [&](metrics::GetMetricsParams p) {
    // The parameters are taken by value, so setting the context changes a copy and leaves the
    // caller's object alone.
    p.SetContext(ctx);
    EXPECT_TRUE(q->Metrics->GetMetrics(&p, nullptr, {}).ok());
    return wire->last();
  };
  const auto logs = [&](instance_logs::GetLogsParams p) {
    p.SetContext(ctx);
    // These three fill the path segments, so each log case sets just the query parameter it is
    // about.
    p.SetStackID("s");
    p.SetWorkloadID("w");
    p.SetInstanceName("i");
    EXPECT_TRUE(q->InstanceLogs->GetLogs(&p, nullptr, {}).ok());
    return wire->last();
  };
  // Makes new parameters for each case, so nothing set in one can leak into the next.
  const auto stack = [] { return metrics::NewGetMetricsParams().WithStackID("s"); };

  // Paging: an empty text is not sent, so an empty cursor asks for the first page again.
  EXPECT_EQ(instances("50", std::nullopt), kInstances + "?page_request.first=50");
  EXPECT_EQ(instances("50", ""), kInstances + "?page_request.first=50");
  EXPECT_EQ(instances("", std::nullopt), kInstances);
  // The cursor is escaped: "/" becomes %2F and "=" becomes %3D. The query is ordered by parameter
  // name, so "after" precedes "first" although it was set later.
  EXPECT_EQ(instances("50", "c/2=="),
            kInstances + "?page_request.after=c%2F2%3D%3D&page_request.first=50");
  ASSERT_TRUE(q->Infrastructure->GetLocations(nullptr, nullptr, {}).ok());
  // Without parameters there is not even a question mark.
  EXPECT_EQ(wire->last(), "/workload/v1/locations");

  // Metrics: the grouping list, dates, empty texts, and the defaults only after SetDefaults.
  EXPECT_EQ(metrics(stack()), kMetrics);
  // An empty list is left out like an absent one, so no bare "grouping=" is sent.
  EXPECT_EQ(metrics(stack().WithGrouping(std::vector<std::string>{})), kMetrics);
  // The list travels as one value joined by commas, and the comma itself is escaped to %2C.
  EXPECT_EQ(metrics(stack().WithGrouping(std::vector<std::string>{"pop", "region"})),
            kMetrics + "?grouping=pop%2Cregion");
  EXPECT_EQ(metrics(stack().WithGranularity("").WithWorkloadID("").WithInstanceName("")), kMetrics);
  // Times are written with three fraction digits: a whole second gets .000 and .5 becomes .500.
  // Colons are escaped to %3A, and end_date comes first by name.
  EXPECT_EQ(
      metrics(stack()
                  .WithStartDate(*openapi::DateTime::Parse("2024-01-02T03:04:05Z"))
                  .WithEndDate(*openapi::DateTime::Parse("2024-01-03T00:00:00.5Z"))),
      kMetrics + "?end_date=2024-01-03T00%3A00%3A00.500Z&start_date=2024-01-02T03%3A04%3A05.000Z");
  // WithDefaults has to come before WithStackID, since it resets the stack. In the other order the
  // stack segment of the path would be empty.
  auto reset = metrics::NewGetMetricsParams().WithDefaults().WithStackID("s");
  EXPECT_EQ(metrics(reset),
            kMetrics + "?granularity=DEFAULT&group_by=NONE&region=ALL&type=BANDWIDTH");

  // Logs: present booleans are sent, false included; a zero time is sent as well.
  EXPECT_EQ(logs(instance_logs::NewGetLogsParams()), kLogs);
  // Presence decides here, not the value: follow=false is sent, while the unset flag in the case
  // before is not.
  EXPECT_EQ(logs(instance_logs::NewGetLogsParams().WithFollow(false)), kLogs + "?follow=false");
  EXPECT_EQ(logs(instance_logs::NewGetLogsParams().WithLimitBytes("")), kLogs);
  // Nine fraction digits are shortened to three. The offset is kept, not converted to UTC, and its
  // plus sign becomes %2B because a bare plus in a query can be read as a space.
  EXPECT_EQ(logs(instance_logs::NewGetLogsParams().WithSinceTime(
                *openapi::DateTime::Parse("2024-05-06T07:08:09.123456789+02:00"))),
            kLogs + "?since_time=2024-05-06T07%3A08%3A09.123%2B02%3A00");
  // A present zero time is written out as the first day of year 1, unlike an empty text, which is
  // dropped. To send no time, leave the parameter unset.
  EXPECT_EQ(logs(instance_logs::NewGetLogsParams().WithSinceTime(openapi::DateTime())),
            kLogs + "?since_time=0001-01-01T00%3A00%3A00.000Z");

  // Images: the flag only when present; the family and the stack in the path.
  auto family = virtual_machine_images::NewGetImagesForFamilyParams()
                    .WithContext(ctx)
                    .WithStackID("s")
                    .WithImageFamily("ubuntu")
                    .WithDeprecated(true);
  ASSERT_TRUE(q->VirtualMachineImages->GetImagesForFamily(&family, nullptr, {}).ok());
  EXPECT_EQ(wire->last(), "/workload/v1/stacks/s/images/ubuntu?deprecated=true");
  auto images = virtual_machine_images::NewGetImagesParams().WithContext(ctx).WithStackID("s");
  ASSERT_TRUE(q->VirtualMachineImages->GetImages(&images, nullptr, {}).ok());
  // The flag was not set on these parameters, so no query follows the path.
  EXPECT_EQ(wire->last(), "/workload/v1/stacks/s/images");

  // Identifiers are one path segment each; an empty one leaves its segment empty.
  auto get =
      workloads::NewGetWorkloadParams().WithContext(ctx).WithStackID("a/b").WithWorkloadID("");
  ASSERT_TRUE(q->Workloads->GetWorkload(&get, nullptr, {}).ok());
  // The slash in "a/b" is escaped to %2F and cannot split the segment in two. The empty workload
  // leaves a trailing slash, and the request is still sent.
  EXPECT_EQ(wire->last(), "/workload/v1/stacks/a%2Fb/workloads/");
  auto instance =
      instances::NewGetWorkloadInstanceParams().WithContext(ctx).WithStackID("").WithWorkloadID(
          "w/x");
  ASSERT_TRUE(q->Instances->GetWorkloadInstance(&instance, nullptr, {}).ok());
  // The empty stack leaves two slashes in a row, which are not merged. The instance name was never
  // set, so the path ends in a slash.
  EXPECT_EQ(wire->last(), "/workload/v1/stacks//workloads/w%2Fx/instances/");
}

}  // namespace
}  // namespace veltorune::workload_client
