// The twenty-one operations of the workload API client through the root client: each one's
// descriptor, the request its parameter record writes, and how its reader answers, against a
// transport that records what it is given and answers through the operation's own reader.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api/common/testing/client_test_support.h"
#include "api/common/testing/recording_transport.h"
#include "api/workload/workload_client/quorlane_client.h"
#include "http/escape.h"

namespace veltorune::workload_client {
namespace {

using api_common::testing_util::ExpectSubmitted;
using api_common::testing_util::kPageQuery;
using api_common::testing_util::Paged;
using api_common::testing_util::RecordingTransport;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The success code of a call, or its error.
template <class R>
base::Result<int> CodeOf(const base::Result<std::shared_ptr<R>>& r) {
  // The error is passed on as it is, so the tests can still look for its concrete type with
  // base::As.
  if (!r.ok()) return r.error();
  // Reached only on success, so the result holds a response; its Code() is the status that the
  // typed response stands for.
  return (*r)->Code();
}

// The parse result is dereferenced without a check, so the text must be a valid timestamp; the
// callers here pass literals only.
openapi::DateTime At(std::string_view text) { return *openapi::DateTime::Parse(text); }

// Makes a request body that holds nothing but a workload name. It is a template because the
// create, put and update requests are separate types that share the Workload member.
template <class R>
std::shared_ptr<R> Named(std::string name) {
  auto body = std::make_shared<R>();
  // Workload is empty in a new body, so emplace creates it before the name is set. Named("put")
  // with an update or put request is then written as {"workload":{"name":"put"}}.
  body->Workload.emplace().Name = std::move(name);
  return body;
}

using OperationCase = api_common::testing_util::OperationCase<Quorlane>;

// One row for each operation, in this order: id, method, path pattern, path parameters, encoded
// query, JSON body (nullptr when none is sent), success status, and a function that makes the call
// through the root client. The function must set just the values that the row expects, since the
// test compares the two.
const std::vector<OperationCase>& Operations() {
  // Built on the first call and never deleted, so that no destructor of the table runs at program
  // exit.
  static const auto* const kCases = new std::vector<OperationCase>{
      {"CreateWorkload",
       "POST",
       "/workload/v1/stacks/{stack_id}/workloads",
       {{"stack_id", "s"}},
       "",
       R"({"workload":{"name":"a<b"}})",
       200,
       [](const Quorlane& q, const base::ContextPtr& ctx) {
         auto p = workloads::NewCreateWorkloadParams().WithContext(ctx).WithStackID("s").WithBody(
             Named<workload_models::V1CreateWorkloadRequest>("a<b"));
         // No credentials writer and no options are given, here and in the other rows, so the
         // request holds only what the parameter record writes.
         return CodeOf(q.Workloads->CreateWorkload(&p, nullptr, {}));
       }},
      {"DeleteWorkload",
       "DELETE",
       "/workload/v1/stacks/{stack_id}/workloads/{workload_id}",
       {{"stack_id", "s"}, {"workload_id", "w"}},
       "",
       nullptr,
       204,
       [](const Quorlane& q, const base::ContextPtr& ctx) {
         auto p =
             workloads::NewDeleteWorkloadParams().WithContext(ctx).WithStackID("s").WithWorkloadID(
                 "w");
         return CodeOf(q.Workloads->DeleteWorkload(&p, nullptr, {}));
       }},
      {"GetWorkload",
       "GET",
       "/workload/v1/stacks/{stack_id}/workloads/{workload_id}",
       {{"stack_id", "s"}, {"workload_id", "w"}},
       "",
       nullptr,
       200,
       [](const Quorlane& q, const base::ContextPtr& ctx) {
         auto p =
             workloads::NewGetWorkloadParams().WithContext(ctx).WithStackID("s").WithWorkloadID(
                 "w");
         return CodeOf(q.Workloads->GetWorkload(&p, nullptr, {}));
       }},
      {"GetWorkloads",
       "GET",
       "/workload/v1/stacks/{stack_id}/workloads",
       {{"stack_id", "s"}},
       kPageQuery,
       nullptr,
       200,
       [](const Quorlane& q, const base::ContextPtr& ctx) {
         auto p = workloads::NewGetWorkloadsParams().WithContext(ctx).WithStackID("s");
         // Paged adds the paging values that kPageQuery expects. Its result has its address taken,
         // so it must be an lvalue, which is why p is a named local and not a temporary.
         return CodeOf(q.Workloads->GetWorkloads(&Paged(p), nullptr, {}));
       }},
      {"PutWorkload",
       "PUT",
       "/workload/v1/stacks/{stack_id}/workloads/{workload_id}",
       {{"stack_id", "s"}, {"workload_id", "w"}},
       "",
       R"({"workload":{"name":"put"}})",
       200,
       [](const Quorlane& q, const base::ContextPtr& ctx) {
         // PUT and PATCH share the path of GET and DELETE on a workload; the rows tell them apart
         // by the method and by the name in the body.
         auto p = workloads::NewPutWorkloadParams()
                      .WithContext(ctx)
                      .WithStackID("s")
                      .WithWorkloadID("w")
                      .WithBody(Named<workload_models::V1PutWorkloadRequest>("put"));
         return CodeOf(q.Workloads->PutWorkload(&p, nullptr, {}));
       }},
      {"UpdateWorkload",
       "PATCH",
       "/workload/v1/stacks/{stack_id}/workloads/{workload_id}",
       {{"stack_id", "s"}, {"workload_id", "w"}},
       "",
       R"({"workload":{"name":"patch"}})",
       200,
       [](const Quorlane& q, const base::ContextPtr& ctx) {
         auto p = workloads::NewUpdateWorkloadParams()
                      .WithContext(ctx)
                      .WithStackID("s")
                      .WithWorkloadID("w")
                      .WithBody(Named<workload_models::V1UpdateWorkloadRequest>("patch"));
         return CodeOf(q.Workloads->UpdateWorkload(&p, nullptr, {}));
       }},
      {"CreateImage",
       "POST",
       "/workload/v1/stacks/{stack_id}/images/{image_family}/{image_tag}",
       {{"image_family", "f"}, {"image_tag", "t"}, {"stack_id", "s"}},
       "",
       R"({"image":{"capabilities":null,"conditions":null,"family":"f","licenses":null},)"
       R"("instanceVolumeSource":{"instanceName":"i","volumeClaimSlug":"data","workloadId":"w"}})",
       200,
       [](const Quorlane& q, const base::ContextPtr& ctx) {
         // The expected JSON shows how unset members are written: the image's capabilities,
         // conditions and licenses appear as null, while an unset description does not appear at
         // all.
         auto body = std::make_shared<workload_models::V1CreateImageRequest>();
         body->Image.emplace().Family = "f";
         // Only the first line emplaces the volume source; the next two go through -> to the same
         // record. A second emplace would replace it and lose InstanceName.
         body->InstanceVolumeSource.emplace().InstanceName = "i";
         body->InstanceVolumeSource->VolumeClaimSlug = "data";
         body->InstanceVolumeSource->WorkloadID = "w";
         auto p = virtual_machine_images::NewCreateImageParams()
                      .WithContext(ctx)
                      .WithImageFamily("f")
                      .WithImageTag("t")
                      .WithStackID("s")
                      .WithBody(body);
         return CodeOf(q.VirtualMachineImages->CreateImage(&p, nullptr, {}));
       }},
      {"DeleteImage",
       "DELETE",
       "/workload/v1/stacks/{stack_id}/images/{image_family}/{image_tag}",
       {{"image_family", "f"}, {"image_tag", "t"}, {"stack_id", "s"}},
       "",
       nullptr,
       204,
       [](const Quorlane& q, const base::ContextPtr& ctx) {
         auto p = virtual_machine_images::NewDeleteImageParams()
                      .WithContext(ctx)
                      .WithImageFamily("f")
                      .WithImageTag("t")
                      .WithStackID("s");
         return CodeOf(q.VirtualMachineImages->DeleteImage(&p, nullptr, {}));
       }},
      {"DeleteImagesForFamily",
       "DELETE",
       "/workload/v1/stacks/{stack_id}/images/{image_family}",
       {{"image_family", "f"}, {"stack_id", "s"}},
       "",
       nullptr,
       204,
       [](const Quorlane& q, const base::ContextPtr& ctx) {
         // No image tag is set, and this record's path ends at the family, so the request
         // addresses the whole family "f".
         auto p = virtual_machine_images::NewDeleteImagesForFamilyParams()
                      .WithContext(ctx)
                      .WithImageFamily("f")
                      .WithStackID("s");
         return CodeOf(q.VirtualMachineImages->DeleteImagesForFamily(&p, nullptr, {}));
       }},
      {"GetImage",
       "GET",
       "/workload/v1/stacks/{stack_id}/images/{image_family}/{image_tag}",
       {{"image_family", "f"}, {"image_tag", "t"}, {"stack_id", "s"}},
       "",
       nullptr,
       200,
       [](const Quorlane& q, const base::ContextPtr& ctx) {
         auto p = virtual_machine_images::NewGetImageParams()
                      .WithContext(ctx)
                      .WithImageFamily("f")
                      .WithImageTag("t")
                      .WithStackID("s");
         return CodeOf(q.VirtualMachineImages->GetImage(&p, nullptr, {}));
       }},
      {"GetImages",
       "GET",
       "/workload/v1/stacks/{stack_id}/images",
       {{"stack_id", "s"}},
       "deprecated=false&page_request.after=c%2B1&page_request.filter=name%3Dweb&"
       "page_request.first=50&page_request.sort_by=name",
       nullptr,
       200,
       [](const Quorlane& q, const base::ContextPtr& ctx) {
         // An optional flag set to false is still sent, so the query starts with deprecated=false;
         // leaving the setter out would drop the parameter.
         auto p = virtual_machine_images::NewGetImagesParams()
                      .WithContext(ctx)
                      .WithStackID("s")
                      .WithDeprecated(false);
         // The query is written out in this row because kPageQuery lacks the deprecated parameter.
         // The page_request values are percent-encoded in it: %2B stands for a plus sign and %3D
         // for an equals sign.
         return CodeOf(q.VirtualMachineImages->GetImages(&Paged(p), nullptr, {}));
       }},
      {"GetImagesForFamily",
       "GET",
       "/workload/v1/stacks/{stack_id}/images/{image_family}",
       {{"image_family", "f"}, {"stack_id", "s"}},
       "deprecated=true&page_request.after=c%2B1&page_request.filter=name%3Dweb&"
       "page_request.first=50&page_request.sort_by=name",
       nullptr,
       200,
       [](const Quorlane& q, const base::ContextPtr& ctx) {
         // The counterpart of the GetImages row with the flag set to true, so both values of the
         // flag are covered.
         auto p = virtual_machine_images::NewGetImagesForFamilyParams()
                      .WithContext(ctx)
                      .WithStackID("s")
                      .WithImageFamily("f")
                      .WithDeprecated(true);
         return CodeOf(q.VirtualMachineImages->GetImagesForFamily(&Paged(p), nullptr, {}));
       }},
      {"UpdateImage",
       "PATCH",
       "/workload/v1/stacks/{stack_id}/images/{image_family}/{image_tag}",
       {{"image_family", "f"}, {"image_tag", "t"}, {"stack_id", "s"}},
       "",
       R"({"image":{"capabilities":null,"conditions":null,"description":"d","licenses":null}})",
       200,
       [](const Quorlane& q, const base::ContextPtr& ctx) {
         auto body = std::make_shared<workload_models::V1UpdateImageRequest>();
         // Only the description is set. The family, unset here, is missing from the expected JSON,
         // whereas the three unset lists are written as null.
         body->Image.emplace().Description = "d";
         auto p = virtual_machine_images::NewUpdateImageParams()
                      .WithContext(ctx)
                      .WithImageFamily("f")
                      .WithImageTag("t")
                      .WithStackID("s")
                      .WithBody(body);
         return CodeOf(q.VirtualMachineImages->UpdateImage(&p, nullptr, {}));
       }},
      {"UpdateImageDeprecation",
       "PUT",
       "/workload/v1/stacks/{stack_id}/images/{image_family}/{image_tag}/deprecation",
       {{"image_family", "f"}, {"image_tag", "t"}, {"stack_id", "s"}},
       "",
       R"({"deletionDate":"0001-01-01T00:00:00.000Z","deprecationDate":)"
       R"("2030-01-01T00:00:00.000Z","obsoletionDate":"0001-01-01T00:00:00.000Z"})",
       200,
       [](const Quorlane& q, const base::ContextPtr& ctx) {
         auto body = std::make_shared<workload_models::V1ImageDeprecation>();
         // Only one of the three dates is set. The other two are still written, as the zero time
         // 0001-01-01T00:00:00.000Z, and the set one gains three fraction digits:
         // 2030-01-01T00:00:00Z becomes 2030-01-01T00:00:00.000Z.
         body->DeprecationDate = At("2030-01-01T00:00:00Z");
         auto p = virtual_machine_images::NewUpdateImageDeprecationParams()
                      .WithContext(ctx)
                      .WithImageFamily("f")
                      .WithImageTag("t")
                      .WithStackID("s")
                      .WithBody(body);
         return CodeOf(q.VirtualMachineImages->UpdateImageDeprecation(&p, nullptr, {}));
       }},
      {"GetWorkloadInstance",
       "GET",
       "/workload/v1/stacks/{stack_id}/workloads/{workload_id}/instances/{instance_name}",
       {{"instance_name", "i"}, {"stack_id", "s"}, {"workload_id", "w"}},
       "",
       nullptr,
       200,
       [](const Quorlane& q, const base::ContextPtr& ctx) {
         // The setters may run in any order, as each fills its own named member; the path pattern
         // decides where the values go.
         auto p = instances::NewGetWorkloadInstanceParams()
                      .WithContext(ctx)
                      .WithInstanceName("i")
                      .WithStackID("s")
                      .WithWorkloadID("w");
         return CodeOf(q.Instances->GetWorkloadInstance(&p, nullptr, {}));
       }},
      {"GetWorkloadInstances",
       "GET",
       "/workload/v1/stacks/{stack_id}/workloads/{workload_id}/instances",
       {{"stack_id", "s"}, {"workload_id", "w"}},
       kPageQuery,
       nullptr,
       200,
       [](const Quorlane& q, const base::ContextPtr& ctx) {
         auto p = instances::NewGetWorkloadInstancesParams()
                      .WithContext(ctx)
                      .WithStackID("s")
                      .WithWorkloadID("w");
         return CodeOf(q.Instances->GetWorkloadInstances(&Paged(p), nullptr, {}));
       }},
      {"RestartInstance",
       "POST",
       "/workload/v1/stacks/{stack_id}/workloads/{workload_id}/instances/{instance_name}/power/"
       "restart",
       {{"instance_name", "i"}, {"stack_id", "s"}, {"workload_id", "w"}},
       "",
       nullptr,
       204,
       [](const Quorlane& q, const base::ContextPtr& ctx) {
         // A POST without a body: the instance is named by the path alone, and success is 204.
         auto p = instances::NewRestartInstanceParams()
                      .WithContext(ctx)
                      .WithInstanceName("i")
                      .WithStackID("s")
                      .WithWorkloadID("w");
         return CodeOf(q.Instances->RestartInstance(&p, nullptr, {}));
       }},
      {"GetWorkloadInstanceInitialPassword",
       "GET",
       "/workload/v1/stacks/{stack_id}/workloads/{workload_id}/instances/{instance_name}/"
       "passwords/initial",
       {{"instance_name", "i"}, {"stack_id", "s"}, {"workload_id", "w"}},
       "",
       nullptr,
       200,
       [](const Quorlane& q, const base::ContextPtr& ctx) {
         // This operation belongs to the Instance service, which is a separate member of the root
         // client from Instances, used in the rows above.
         auto p = instance::NewGetWorkloadInstanceInitialPasswordParams()
                      .WithContext(ctx)
                      .WithInstanceName("i")
                      .WithStackID("s")
                      .WithWorkloadID("w");
         return CodeOf(q.Instance->GetWorkloadInstanceInitialPassword(&p, nullptr, {}));
       }},
      {"GetLogs",
       "GET",
       "/workload/v1/stacks/{stack_id}/workloads/{workload_id}/instances/{instance_name}/logs",
       {{"instance_name", "i"}, {"stack_id", "s"}, {"workload_id", "w"}},
       "container_name=app&follow=false&limit_bytes=not+a+number&previous=true&since_seconds=60&"
       "since_time=2021-03-04T05%3A06%3A07.123%2B02%3A00&tail_lines=10&timestamps=false",
       nullptr,
       200,
       [](const Quorlane& q, const base::ContextPtr& ctx) {
         // Covers every query parameter of the log call. The limit is text that is no number and
         // still goes out, with its spaces as plus signs. The time 05:06:07.123456+02:00 is cut to
         // milliseconds and keeps its offset instead of being turned into UTC, which gives
         // 05%3A06%3A07.123%2B02%3A00. Both false flags are sent, too.
         auto p = instance_logs::NewGetLogsParams()
                      .WithContext(ctx)
                      .WithInstanceName("i")
                      .WithStackID("s")
                      .WithWorkloadID("w")
                      .WithContainerName("app")
                      .WithFollow(false)
                      .WithLimitBytes("not a number")
                      .WithPrevious(true)
                      .WithSinceSeconds("60")
                      .WithSinceTime(At("2021-03-04T05:06:07.123456+02:00"))
                      .WithTailLines("10")
                      .WithTimestamps(false);
         return CodeOf(q.InstanceLogs->GetLogs(&p, nullptr, {}));
       }},
      {"GetLocations",
       "GET",
       "/workload/v1/locations",
       {},
       kPageQuery,
       nullptr,
       200,
       [](const Quorlane& q, const base::ContextPtr& ctx) {
         // The only path without placeholders, so the expected path parameters are empty and only
         // the paging values are set.
         auto p = infrastructure::NewGetLocationsParams().WithContext(ctx);
         return CodeOf(q.Infrastructure->GetLocations(&Paged(p), nullptr, {}));
       }},
      {"GetMetrics",
       "GET",
       "/workload/v1/stacks/{stack_id}/metrics",
       {{"stack_id", "s"}},
       "end_date=2021-01-02T00%3A00%3A00.000Z&granularity=HOUR&group_by=POP&grouping=pop%2Cregion&"
       "instance_name=i&pop=lax&region=NA&start_date=2021-01-01T00%3A00%3A00.000Z&type=CPU&"
       "workload_id=w",
       nullptr,
       200,
       [](const Quorlane& q, const base::ContextPtr& ctx) {
         // The four parameters that have defaults get other values here, for example HOUR instead
         // of DEFAULT, so a default written over a caller's value would show. The two groupings
         // travel as one comma-joined parameter: "pop" and "region" become grouping=pop%2Cregion.
         auto p = metrics::NewGetMetricsParams()
                      .WithContext(ctx)
                      .WithStackID("s")
                      .WithEndDate(At("2021-01-02T00:00:00Z"))
                      .WithGranularity("HOUR")
                      .WithGroupBy("POP")
                      .WithGrouping(std::vector<std::string>{"pop", "region"})
                      .WithInstanceName("i")
                      .WithPop("lax")
                      .WithRegion("NA")
                      .WithStartDate(At("2021-01-01T00:00:00Z"))
                      .WithType("CPU")
                      .WithWorkloadID("w");
         return CodeOf(q.Metrics->GetMetrics(&p, nullptr, {}));
       }},
  };
  return *kCases;
}

// GoogleTest makes a new fixture for each test, so no recorded request or prepared answer passes
// from one test to another.
class OperationsTest : public ::testing::Test {
 protected:
  // Shared with the client, so a test can set the next answer and then look at what the client
  // submitted. It must be declared before client_, whose initializer uses it.
  std::shared_ptr<RecordingTransport> transport_ = std::make_shared<RecordingTransport>();
  // The null argument selects the default format registry.
  QuorlanePtr client_ = New(transport_, nullptr);
  // The tests compare contexts by pointer, so this one object must reach the transport unchanged.
  base::ContextPtr ctx_ = base::Context::Background()->WithCancel();
};

// Makes each operation call eight times: once with its own success status, once with the other
// success status and once for each of five error statuses, checking the request after the first.
// All the rows share one client and transport.
TEST_F(OperationsTest, EveryOperationsDescriptorRequestAndSuccessStatus) {
  // Guards the table itself: a row that is lost, or added without a change here, stops the test
  // before the loop.
  ASSERT_EQ(Operations().size(), 21u);
  for (const OperationCase& c : Operations()) {
    // Adds the operation's id to each failure message, since the checks below are the same for all
    // rows.
    SCOPED_TRACE(c.id);
    // The body for a 204 is deliberately no JSON: the call can succeed only if the reader leaves
    // it alone. For a 200, the empty object is the smallest body that parses.
    transport_->Answer(c.success, c.success == 204 ? "not read" : "{}");
    auto code = c.call(*client_, ctx_);
    // Must be an ASSERT, as the next line dereferences the result.
    ASSERT_TRUE(code.ok()) << base::ErrorText(code.error());
    EXPECT_EQ(*code, c.success);

    // Checked right after the successful call, before the calls below submit requests of their
    // own.
    ExpectSubmitted(*transport_, c, ctx_);

    // The other success status is no success of this operation.
    const int other = c.success == 204 ? 200 : 204;
    // GetWorkload, for example, expects 200 and is answered with 204 here; DeleteWorkload expects
    // 204 and gets 200.
    transport_->Answer(other, "{}");
    code = c.call(*client_, ctx_);
    ASSERT_FALSE(code.ok());
    // As gives null when the error is not of the asked type, hence the check before code() is
    // read.
    auto unexpected = base::As<openapi::UnexpectedSuccessError>(code.error());
    ASSERT_NE(unexpected, nullptr) << base::ErrorText(code.error());
    EXPECT_EQ(unexpected->code(), other);
    // This error must not pass for a StatusCoder, so code that handles errors by their HTTP status
    // does not meet a 2xx there.
    EXPECT_EQ(base::As<base::StatusCoder>(code.error()), nullptr);
    // The whole text is compared, including the payload: the body {} leaves the details unset, and
    // they are printed as null.
    EXPECT_EQ(base::ErrorText(code.error()),
              base::Sprintf("unexpected success response: content available as default response "
                            "in error (status %d): {\"Payload\":{\"details\":null}}",
                            other));

    // 401, 500 and any other status are typed errors that answer Code().
    for (const int status : {401, 500, 404, 302, 503}) {
      // 401 and 500 have types of their own; 404, 302 and 503 go to the default response. The code
      // 5 in the body is unlike any of the statuses, so the two cannot be confused.
      transport_->Answer(status, R"({"code":5,"message":"m"})");
      code = c.call(*client_, ctx_);
      ASSERT_FALSE(code.ok()) << status;
      auto coder = base::As<base::StatusCoder>(code.error());
      ASSERT_NE(coder, nullptr) << status;
      // Code() answers with the HTTP status, not with the 5 from the body.
      EXPECT_EQ(coder->Code(), status);
      // The text names the path pattern with its placeholders, not the filled-in path; a 404 from
      // GetLocations starts with "[GET /workload/v1/locations][404] ".
      EXPECT_THAT(base::ErrorText(code.error()),
                  StartsWith(base::Sprintf("[%s %s][%d] ", c.method, c.pattern, status)));
      // Only a part is matched, because the text between the prefix and the status record is not
      // the same for all responses.
      EXPECT_THAT(base::ErrorText(code.error()),
                  HasSubstr("  &{Code:5 detailsField:[] Message:m}"));
    }
  }
}

// A null parameter record is allowed: the call then behaves as if given a record with nothing set
// but the timeout.
TEST_F(OperationsTest, NoRecordSendsEmptyPathParametersAndTheDefaultTimeout) {
  transport_->Answer(200, "{}");
  ASSERT_TRUE(client_->Workloads->GetWorkload(nullptr, nullptr, {}).ok());
  EXPECT_EQ(transport_->request().GetTimeout(), openapi::kDefaultTimeout);
  // Path parameters are required, so both are written, as empty text, rather than left out.
  EXPECT_EQ(transport_->request().GetPathParams(),
            (std::map<std::string, std::string>{{"stack_id", ""}, {"workload_id", ""}}));
  // With no record there is no context either, and the client puts none in its place.
  EXPECT_EQ(transport_->last().context, nullptr);

  transport_->Answer(200, "{}");
  ASSERT_TRUE(client_->Metrics->GetMetrics(nullptr, nullptr, {}).ok());
  EXPECT_TRUE(transport_->request().GetQueryParams().empty());  // the constructor sets no defaults
}

// Options run after the descriptor has been filled from the parameter record, so they have the
// last word on it.
TEST_F(OperationsTest, OptionsChangeTheDescriptorInOrder) {
  // 204 is the success status of DeleteWorkload, so the call below succeeds and the changed
  // descriptor can be examined.
  transport_->Answer(204, "");
  auto other_ctx = base::Context::Background();
  const std::vector<workloads::ClientOption> options = {
      [](openapi::ClientOperation& op) { op.id = "first"; },
      [&](openapi::ClientOperation& op) {
        // Appending makes the order visible: run the other way round, the first option would
        // overwrite the id and leave just "first".
        op.id += "+second";
        // other_ctx is captured by reference, which holds because the options are run during the
        // call below, while it is still in scope.
        op.context = other_ctx;
      },
  };
  // The record carries ctx_, so finding other_ctx at the end proves that the option replaced it.
  auto p = workloads::NewDeleteWorkloadParams().WithContext(ctx_);
  ASSERT_TRUE(client_->Workloads->DeleteWorkload(&p, nullptr, options).ok());
  EXPECT_EQ(transport_->last().id, "first+second");
  EXPECT_EQ(transport_->last().context, other_ctx);
}

}  // namespace
}  // namespace veltorune::workload_client
