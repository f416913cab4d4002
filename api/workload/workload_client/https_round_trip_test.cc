// The six operations that the compute workload resource calls, over real HTTPS with the curl
// transport against the fake VeltoRune API: create, read, replace, update, page through the
// instances, delete, and the answers the resource relies on when things go wrong.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "api/common/testing/client_test_support.h"
#include "api/workload/workload_client/quorlane_client.h"
#include "http/curl_transport.h"

#if VR_HAVE_FAKE_API
#include "api/common/testing/fake_api_runtime.h"
#endif

namespace veltorune::workload_client {
namespace {

using workload_models::V1Workload;

#if VR_HAVE_FAKE_API

using api_common::testing_util::BearerToken;

// A workload with one container, "app", and one target, "lax". The tests below rely on these names
// and values, down to the instance names "web-lax-0" and onward.
V1Workload Sample() {
  V1Workload w;
  w.Name = "web";
  w.Slug = "web";
  w.Metadata.emplace().Labels = workload_models::V1StringMapEntry{{"team", "a"}};
  auto& spec = w.Spec.emplace();
  auto& app = spec.Containers["app"];
  app.Image = "nginx:1";
  app.Command = std::vector<std::string>{"nginx"};
  // These three characters would change under HTML escaping, which lets the first test tell
  // whether the request body was escaped.
  app.Env["MODE"].Value = "a<b&c";
  app.Ports["http"].Port = 80;
  app.Ports["http"].Protocol = "TCP";
  workload_models::V1NetworkInterface nic;
  nic.Network = "default";
  nic.IPFamilies =
      std::vector<std::optional<workload_models::V1IPFamily>>{workload_models::V1IPFamily("IPv4")};
  spec.NetworkInterfaces = std::vector<std::optional<workload_models::V1NetworkInterface>>{nic};
  auto& deployments = w.Targets["lax"].Spec.emplace().Deployments.emplace();
  // Goes through the Spec made on the line before. Another emplace() here would destroy that Spec
  // and leave `deployments` dangling.
  w.Targets["lax"].Spec->DeploymentScope = "cityCode";
  deployments.MinReplicas = 1;
  deployments.MaxReplicas = 2;
  return w;
}

// GoogleTest makes a new fixture for each test, so each has its own fake API, journal and faults.
// Members are destroyed in reverse order, so the client and this fixture's hold on the runtime go
// before the server they talk to.
class HttpsRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = fake_api::FakeApi::Start({.access_token = "fixed-token"});
    // A fatal failure in SetUp keeps the test body from running, so the tests can use `client_`
    // unchecked.
    ASSERT_TRUE(started) << started.error();
    fake_ = started.release();
    runtime_ = api_common::testing_util::FakeAPIRuntime(*fake_, "fixed-token");
    client_ = New(runtime_, nullptr);
  }

  template <class P>
  P WithStack(P p) {
    // The same context goes into every call of a test, so its thirty seconds are shared by all of
    // them and do not start again with each call.
    p.SetContext(ctx_);
    p.SetStackID("s1");
    return p;
  }

  std::unique_ptr<fake_api::FakeApi> fake_;
  std::shared_ptr<openapi::Runtime> runtime_;
  QuorlanePtr client_;
  base::ContextPtr ctx_ = base::Context::Background()->WithTimeout(std::chrono::seconds(30));
};

// The steps build on each other: the identifier and version from the create feed the later calls,
// and the version moves from "1" to "2" with the replacement. Moving a step changes what the
// following ones expect.
TEST_F(HttpsRoundTrip, AWorkloadsLifeThroughTheSixOperations) {
  // Create: the API gives the identifier, the stack and the first version.
  auto create = WithStack(workloads::NewCreateWorkloadParams());
  create.Body = std::make_shared<workload_models::V1CreateWorkloadRequest>();
  create.Body->Workload = Sample();
  auto created = client_->Workloads->CreateWorkload(&create, nullptr, {});
  ASSERT_TRUE(created.ok()) << base::ErrorText(created.error());
  EXPECT_EQ((*created)->Code(), 200);
  // A reference into the payload that `created` owns, and it is used down to the delete; `created`
  // must stay alive and unchanged.
  const V1Workload& w = *(*created)->Payload->Workload;
  ASSERT_FALSE(w.ID.empty());
  EXPECT_EQ(w.StackID, "s1");
  EXPECT_EQ(w.Metadata->Version, "1");
  EXPECT_EQ(w.Spec->Containers.at("app").Env.at("MODE").Value, "a<b&c");
  EXPECT_EQ(w.Targets.at("lax").Spec->Deployments->MaxReplicas, 2);

  // The body went out as JSON without HTML escaping, with its media types and the token.
  std::string error;
  auto journal = fake_->Journal(0, &error);
  // Checked before the entries, so that a journal that could not be read is not taken for an empty
  // one.
  ASSERT_EQ(error, "");
  ASSERT_FALSE(journal.empty());
  // The latest request is the last entry, here the create.
  const fake_api::JournalEntry& sent = journal.back();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.path, "/workload/v1/stacks/s1/workloads");
  EXPECT_EQ(sent.Header("Content-Type"), "application/json");
  EXPECT_EQ(sent.Header("Accept"), "application/json");
  // The journal shows only "fixed" for the token "fixed-token", so the full token is not to be
  // expected here.
  EXPECT_EQ(sent.bearer, "fixed");
  EXPECT_NE(sent.body.find(R"("value":"a<b&c")"), std::string::npos) << sent.body;
  // The JSON text is followed by a newline, which is part of the body sent.
  EXPECT_EQ(sent.body.back(), '\n');

  // Get gives the same workload.
  auto get = WithStack(workloads::NewGetWorkloadParams()).WithWorkloadID(w.ID);
  auto got = client_->Workloads->GetWorkload(&get, nullptr, {});
  ASSERT_TRUE(got.ok()) << base::ErrorText(got.error());
  // Compares the whole record, so a field lost on either way through JSON would show.
  EXPECT_EQ(*(*got)->Payload->Workload, w);

  // Put replaces the workload that carries the current version; Patch updates in part.
  V1Workload replacement = w;
  // The copy still carries the metadata version "1", which is what makes the API accept the
  // replacement.
  replacement.Spec->Containers["app"].Image = "nginx:2";
  auto put = WithStack(workloads::NewPutWorkloadParams()).WithWorkloadID(w.ID);
  put.Body = std::make_shared<workload_models::V1PutWorkloadRequest>();
  put.Body->Workload = replacement;
  auto replaced = client_->Workloads->PutWorkload(&put, nullptr, {});
  ASSERT_TRUE(replaced.ok()) << base::ErrorText(replaced.error());
  EXPECT_EQ((*replaced)->Payload->Workload->Spec->Containers.at("app").Image, "nginx:2");
  EXPECT_EQ((*replaced)->Payload->Workload->Metadata->Version, "2");

  // A replacement with a stale version is refused with a status the caller can read.
  auto stale = client_->Workloads->PutWorkload(&put, nullptr, {});
  // The same parameters were sent twice: the body still says version "1" while the stored workload
  // is at "2", hence the 409.
  ASSERT_FALSE(stale.ok());
  auto conflict = base::As<workloads::PutWorkloadDefault>(stale.error());
  ASSERT_NE(conflict, nullptr) << base::ErrorText(stale.error());
  EXPECT_EQ(conflict->Code(), 409);
  EXPECT_NE(conflict->GetPayload()->Message.find("is not the current version"), std::string::npos);

  // Carries labels only, with neither a version nor a spec. The image "nginx:2" checked below
  // shows that fields left out of a patch keep their stored values.
  V1Workload partial;
  partial.Metadata.emplace().Labels = workload_models::V1StringMapEntry{{"team", "b"}};
  auto patch = WithStack(workloads::NewUpdateWorkloadParams()).WithWorkloadID(w.ID);
  patch.Body = std::make_shared<workload_models::V1UpdateWorkloadRequest>();
  patch.Body->Workload = partial;
  auto updated = client_->Workloads->UpdateWorkload(&patch, nullptr, {});
  ASSERT_TRUE(updated.ok()) << base::ErrorText(updated.error());
  EXPECT_EQ((*updated)->Payload->Workload->Metadata->Labels.at("team"), "b");
  EXPECT_EQ((*updated)->Payload->Workload->Spec->Containers.at("app").Image, "nginx:2");

  // Delete, then the workload is gone: a default response with Code() 404.
  auto del = WithStack(workloads::NewDeleteWorkloadParams()).WithWorkloadID(w.ID);
  auto deleted = client_->Workloads->DeleteWorkload(&del, nullptr, {});
  ASSERT_TRUE(deleted.ok()) << base::ErrorText(deleted.error());
  EXPECT_EQ((*deleted)->Code(), 204);
  // Both calls are made before the loop body first runs, the get and then a second delete.
  // Deleting twice is therefore an error, not a silent success.
  for (const base::ErrorPtr& err :
       {client_->Workloads->GetWorkload(&get, nullptr, {}).error(),
        client_->Workloads->DeleteWorkload(&del, nullptr, {}).error()}) {
    // StatusCoder gives the code without naming the operation's response type, so one check serves
    // both errors.
    auto coder = base::As<base::StatusCoder>(err);
    ASSERT_NE(coder, nullptr) << base::ErrorText(err);
    EXPECT_EQ(coder->Code(), 404);
  }
}

// With 120 instances and pages of 50, the pages hold 50, 50 and 20 names, so the loop must end
// after three requests.
TEST_F(HttpsRoundTrip, PagesThroughTheInstancesFiftyAtATime) {
  auto create = WithStack(workloads::NewCreateWorkloadParams());
  create.Body = std::make_shared<workload_models::V1CreateWorkloadRequest>();
  create.Body->Workload = Sample();
  auto created = client_->Workloads->CreateWorkload(&create, nullptr, {});
  ASSERT_TRUE(created.ok()) << base::ErrorText(created.error());
  const std::string id = (*created)->Payload->Workload->ID;
  ASSERT_EQ(fake_->SetInstanceCount("/workload/v1/stacks/s1/workloads/" + id, 120), "");
  // Drops the create from the journal, so that the three entries counted at the end are the page
  // requests alone.
  ASSERT_EQ(fake_->ClearJournal(), "");

  std::vector<std::string> names;
  // Absent for the first page, which leaves the parameter out of the query altogether; the first
  // journal entry is checked for exactly that.
  std::optional<std::string> after;
  int pages = 0;
  while (true) {
    auto p = WithStack(instances::NewGetWorkloadInstancesParams())
                 .WithWorkloadID(id)
                 .WithPageRequestFirst("50")
                 .WithPageRequestAfter(after);
    auto page = client_->Instances->GetWorkloadInstances(&p, nullptr, {});
    ASSERT_TRUE(page.ok()) << base::ErrorText(page.error());
    ++pages;
    const auto& payload = *(*page)->Payload;
    for (const auto& instance : *payload.Results) names.push_back(instance->Name);
    // Missing page information counts as the last page, just like a false HasNextPage.
    if (!payload.PageInfo || !payload.PageInfo->HasNextPage) break;
    // An empty cursor leaves the previous one in place instead of sending an empty parameter.
    if (!payload.PageInfo->EndCursor.empty()) after = payload.PageInfo->EndCursor;
    // Stops the test if the API keeps announcing another page; without it the loop might not end.
    ASSERT_LT(pages, 5);
  }
  EXPECT_EQ(pages, 3);
  ASSERT_EQ(names.size(), 120u);
  // The count alone would also be met by a page read twice; the set shows that all 120 names
  // differ.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 120u);
  EXPECT_EQ(names.front(), "web-lax-0");
  EXPECT_EQ(names.back(), "web-lax-119");

  auto journal = fake_->Journal();
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(journal[0].query, "page_request.first=50");
  // Read by parameter rather than as a whole query, because the cursor's text is the API's own
  // choice.
  EXPECT_EQ(journal[1].QueryParam("page_request.first"), "50");
  EXPECT_TRUE(journal[1].QueryParam("page_request.after").has_value());
  // One connection carries every page.
  EXPECT_EQ(journal[0].connection, journal[2].connection);
}

TEST_F(HttpsRoundTrip, ErrorsTheResourceReadsByTheirStatus) {
  // A token the API does not know: the unauthorized response with its status record.
  runtime_->SetDefaultAuthentication(std::make_shared<BearerToken>("wrong"));
  // No workload "w" is ever created. The token is refused first, so the answer is 401 and not 404;
  // the same parameters serve the later calls.
  auto get = WithStack(workloads::NewGetWorkloadParams()).WithWorkloadID("w");
  auto refused = client_->Workloads->GetWorkload(&get, nullptr, {});
  ASSERT_FALSE(refused.ok());
  auto unauthorized = base::As<workloads::GetWorkloadUnauthorized>(refused.error());
  ASSERT_NE(unauthorized, nullptr) << base::ErrorText(refused.error());
  EXPECT_EQ(unauthorized->Code(), 401);
  // The code inside the body's status record, separate from the HTTP status checked above.
  EXPECT_NE(unauthorized->GetPayload()->Code, 0);

  // A server failure, and a 201 that is no success of a create.
  runtime_->SetDefaultAuthentication(std::make_shared<BearerToken>("fixed-token"));
  fake_api::Fault fault;
  fault.method = "GET";
  fault.path = "/workload/v1/stacks/s1/workloads/**";
  fault.status = 500;
  ASSERT_EQ(fake_->ArmFault(fault), "");
  auto failed = client_->Workloads->GetWorkload(&get, nullptr, {});
  auto server = base::As<workloads::GetWorkloadInternalServerError>(failed.error());
  ASSERT_NE(server, nullptr) << base::ErrorText(failed.error());
  EXPECT_TRUE(server->IsServerError());

  // Starts from a fresh Fault, so that nothing from the one before carries over.
  fault = fake_api::Fault{};
  fault.method = "POST";
  fault.path = "/workload/v1/stacks/s1/workloads";
  // A 2xx status, but the operation's success is 200, so the call must fail with
  // UnexpectedSuccessError.
  fault.status = 201;
  fault.body = "{}";
  ASSERT_EQ(fake_->ArmFault(fault), "");
  auto create = WithStack(workloads::NewCreateWorkloadParams());
  auto not_created = client_->Workloads->CreateWorkload(&create, nullptr, {});
  ASSERT_FALSE(not_created.ok());
  auto unexpected = base::As<openapi::UnexpectedSuccessError>(not_created.error());
  ASSERT_NE(unexpected, nullptr) << base::ErrorText(not_created.error());
  EXPECT_EQ(unexpected->code(), 201);
  // Code that looks for a StatusCoder finds none here; the 201 can be read only from
  // UnexpectedSuccessError.
  EXPECT_EQ(base::As<base::StatusCoder>(not_created.error()), nullptr);

  // A cancelled context ends the call with a transport failure and no response.
  auto cancelled = base::Context::Background()->WithCancel();
  // Cancelled before the call starts, so the result does not depend on timing.
  cancelled->Cancel();
  get.SetContext(cancelled);
  auto gone = client_->Workloads->GetWorkload(&get, nullptr, {});
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(base::As<base::StatusCoder>(gone.error()), nullptr);
}

#else

// A plain TEST may share the fixture's name only because the two stand in opposite preprocessor
// branches; GoogleTest rejects a suite that mixes TEST and TEST_F.
TEST(HttpsRoundTrip, NeedsTheFakeAPI) {
  GTEST_SKIP() << "the fake VeltoRune API is not built here (cpp-httplib, OpenSSL or libcurl "
                  "missing)";
}

#endif

}  // namespace
}  // namespace veltorune::workload_client
