// The ten operations of the object storage API client through the root client: each one's
// descriptor, the request its parameter record writes (path, the boolean and date-time query
// forms, the body), how its reader answers (only the default response answers Code()), the
// response texts (the generated secret key never among them), and the root client itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/common/testing/recording_transport.h"
#include "api/storage/storage_client/object_storage_client.h"
#include "base/format.h"
#include "http/escape.h"

namespace veltorune::storage_client {
namespace {

using api_common::testing_util::RecordingTransport;
using ::testing::HasSubstr;
using ::testing::Not;

// The success code of a call, or its error.
template <class R>
base::Result<int> CodeOf(const base::Result<std::shared_ptr<R>>& r) {
  // The error is handed on unchanged, so the tests can still look for its concrete type with
  // base::As.
  if (!r.ok()) return r.error();
  // The table holds only 200 and 204 as success codes, so whatever is not 204 counts as 200. An
  // operation with another success code, say 201, would be reported as 200 here and needs this
  // line extended.
  return (*r)->IsCode(204) ? 204 : 200;
}

// Dereferences the parse result unchecked, so it is only for literals known to parse.
openapi::DateTime At(std::string_view text) { return *openapi::DateTime::Parse(text); }

using Call = std::function<base::Result<int>(const ObjectStorage&, const base::ContextPtr&)>;

// One row of the table: what the call must put into the request, and the call itself. The text
// pointers refer to string literals, which live as long as the program.
struct OperationCase {
  const char* id;
  const char* method;
  const char* pattern;
  // Values by placeholder name. Being a map, it compares equal whatever order the parameter record
  // wrote them in.
  std::map<std::string, std::string> path;
  const char* query;  // what the record with every parameter set writes, form-encoded
  const char* body;   // nullptr: no body
  // The one status the operation accepts. It also decides which of 200 and 204 is tried as the
  // wrong success.
  int success;
  // The client and context are arguments, so the test can run the same call again after changing
  // the prepared answer.
  Call call;  // with every parameter set
};

const std::vector<OperationCase>& Operations() {
  // Built on the first call and never deleted, so the returned reference stays valid up to program
  // exit and no destructor order matters.
  static const auto* const kCases = new std::vector<OperationCase>{
      {"CreateBucket",
       "POST",
       "/storage/v1/stacks/{stack_id}/buckets",
       {{"stack_id", "s"}},
       "",
       R"({"label":"a<b","region":"eu"})",
       200,
       [](const ObjectStorage& o, const base::ContextPtr& ctx) {
         auto body = std::make_shared<storage_models::StorageCreateBucketRequest>();
         body->Label = "a<b";
         body->Region = "eu";
         // The setters run in another order than the record writes its parameters, which makes no
         // difference to the request. `p` is a named variable because the call takes its address.
         auto p = buckets::NewCreateBucketParams().WithContext(ctx).WithStackID("s").WithBody(body);
         return CodeOf(o.Buckets->CreateBucket(&p, nullptr, {}));
       }},
      {"DeleteBucket",
       "DELETE",
       "/storage/v1/stacks/{stack_id}/buckets/{bucket_id}",
       {{"stack_id", "s"}, {"bucket_id", "b"}},
       "force_delete=true",
       nullptr,
       204,
       [](const ObjectStorage& o, const base::ContextPtr& ctx) {
         // Sets the optional flag, which appears in the query as the word `true`; the two ids go
         // to the path parameters.
         auto p = buckets::NewDeleteBucketParams()
                      .WithContext(ctx)
                      .WithStackID("s")
                      .WithBucketID("b")
                      .WithForceDelete(true);
         return CodeOf(o.Buckets->DeleteBucket(&p, nullptr, {}));
       }},
      {"GetBucket",
       "GET",
       "/storage/v1/stacks/{stack_id}/buckets/{bucket_id}",
       {{"stack_id", "s"}, {"bucket_id", "b"}},
       "",
       nullptr,
       200,
       [](const ObjectStorage& o, const base::ContextPtr& ctx) {
         auto p = buckets::NewGetBucketParams().WithContext(ctx).WithStackID("s").WithBucketID("b");
         return CodeOf(o.Buckets->GetBucket(&p, nullptr, {}));
       }},
      {"GetBuckets",
       "GET",
       "/storage/v1/stacks/{stack_id}/buckets",
       {{"stack_id", "s"}},
       "page_request.after=c%2B1&page_request.filter=label%3Dx&page_request.first=0&"
       "page_request.sort_by=label",
       nullptr,
       200,
       [](const ObjectStorage& o, const base::ContextPtr& ctx) {
         // The values hold reserved characters to show the escaping: `c+1` becomes `c%2B1`, since
         // a bare plus reads as a space in form encoding, and `label=x` becomes `label%3Dx`. The
         // first-page value `0` is a non-empty text, so it is sent.
         auto p = buckets::NewGetBucketsParams()
                      .WithContext(ctx)
                      .WithStackID("s")
                      .WithPageRequestAfter("c+1")
                      .WithPageRequestFilter("label=x")
                      .WithPageRequestFirst("0")
                      .WithPageRequestSortBy("label");
         return CodeOf(o.Buckets->GetBuckets(&p, nullptr, {}));
       }},
      {"UpdateBucket",
       "PUT",
       "/storage/v1/stacks/{stack_id}/buckets/{bucket_id}",
       {{"stack_id", "s"}, {"bucket_id", "b"}},
       "",
       R"({"visibility":"PUBLIC"})",
       200,
       [](const ObjectStorage& o, const base::ContextPtr& ctx) {
         // Only the visibility is set, and the expected body holds that key alone: fields left
         // unset are omitted, not sent as empty values.
         auto body = std::make_shared<storage_models::StorageUpdateBucketRequest>();
         body->Visibility = "PUBLIC";
         auto p = buckets::NewUpdateBucketParams()
                      .WithContext(ctx)
                      .WithStackID("s")
                      .WithBucketID("b")
                      .WithBody(body);
         return CodeOf(o.Buckets->UpdateBucket(&p, nullptr, {}));
       }},
      {"GetBucketMetrics",
       "GET",
       "/storage/v1/stacks/{stack_id}/buckets/{bucket_id}/metrics",
       {{"stack_id", "s"}, {"bucket_id", "b"}},
       "end_time=2021-01-02T03%3A04%3A05.600Z&start_time=2021-01-01T00%3A00%3A00.000Z",
       nullptr,
       200,
       [](const ObjectStorage& o, const base::ContextPtr& ctx) {
         // Date-times are written with exactly three fraction digits: `05.6` is padded to
         // `05.600`, and a time without a fraction gets `.000`. The colons are escaped as `%3A`.
         auto p = metrics::NewGetBucketMetricsParams()
                      .WithContext(ctx)
                      .WithStackID("s")
                      .WithBucketID("b")
                      .WithStartTime(At("2021-01-01T00:00:00Z"))
                      .WithEndTime(At("2021-01-02T03:04:05.6Z"));
         return CodeOf(o.Metrics->GetBucketMetrics(&p, nullptr, {}));
       }},
      {"GetStackMetrics",
       "GET",
       "/storage/v1/stacks/{stack_id}/metrics",
       {{"stack_id", "s"}},
       "end_time=2021-01-02T00%3A00%3A00.000Z&start_time=2021-01-01T00%3A00%3A00.123Z",
       nullptr,
       200,
       [](const ObjectStorage& o, const base::ContextPtr& ctx) {
         // The start has six fraction digits, of which `.123` is left in the query, so anything
         // finer than a millisecond is lost on the way out.
         auto p = metrics::NewGetStackMetricsParams()
                      .WithContext(ctx)
                      .WithStackID("s")
                      .WithStartTime(At("2021-01-01T00:00:00.123456Z"))
                      .WithEndTime(At("2021-01-02T00:00:00Z"));
         return CodeOf(o.Metrics->GetStackMetrics(&p, nullptr, {}));
       }},
      {"DeleteCredential",
       "DELETE",
       "/storage/v1/stacks/{stack_id}/users/{user_id}/credentials/{access_key}",
       {{"stack_id", "s"}, {"user_id", "u"}, {"access_key", "AK1"}},
       "",
       nullptr,
       204,
       [](const ObjectStorage& o, const base::ContextPtr& ctx) {
         // The one row with three placeholders; all of them must appear in the path parameters.
         auto p = user_credentials::NewDeleteCredentialParams()
                      .WithContext(ctx)
                      .WithStackID("s")
                      .WithUserID("u")
                      .WithAccessKey("AK1");
         return CodeOf(o.UserCredentials->DeleteCredential(&p, nullptr, {}));
       }},
      {"GenerateCredentials",
       "POST",
       "/storage/v1/stacks/{stack_id}/users/{user_id}/credentials/generate",
       {{"stack_id", "s"}, {"user_id", "u"}},
       "",
       nullptr,
       200,
       [](const ObjectStorage& o, const base::ContextPtr& ctx) {
         // A POST that has no body: the row's null body text makes the test require that none was
         // written.
         auto p = user_credentials::NewGenerateCredentialsParams()
                      .WithContext(ctx)
                      .WithStackID("s")
                      .WithUserID("u");
         return CodeOf(o.UserCredentials->GenerateCredentials(&p, nullptr, {}));
       }},
      {"GetCredentials",
       "GET",
       "/storage/v1/stacks/{stack_id}/users/{user_id}/credentials",
       {{"stack_id", "s"}, {"user_id", "u"}},
       "",
       nullptr,
       200,
       [](const ObjectStorage& o, const base::ContextPtr& ctx) {
         auto p = user_credentials::NewGetCredentialsParams()
                      .WithContext(ctx)
                      .WithStackID("s")
                      .WithUserID("u");
         return CodeOf(o.UserCredentials->GetCredentials(&p, nullptr, {}));
       }},
  };
  return *kCases;
}

// GoogleTest makes a new fixture for each test, so prepared answers and recorded requests do not
// carry over from one test to the next.
class StorageOperationsTest : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingTransport> transport_ = std::make_shared<RecordingTransport>();
  // Must be declared after `transport_`: members are initialised in declaration order, and this
  // one uses the transport.
  ObjectStoragePtr client_ = New(transport_, nullptr);
  // A context made for this test, so finding it in the recorded operation shows that the caller's
  // own context was passed on.
  base::ContextPtr ctx_ = base::Context::Background()->WithCancel();
};

TEST_F(StorageOperationsTest, EveryOperationsDescriptorRequestAndStatuses) {
  // Fixes the size of the table, so a row cannot vanish unnoticed; adding an operation means
  // raising this number.
  ASSERT_EQ(Operations().size(), 10u);
  for (const OperationCase& c : Operations()) {
    // All rows run through the same assertions, so the id is needed in a failure message to tell
    // which operation failed.
    SCOPED_TRACE(c.id);
    // For a 204 the body is deliberately no JSON: the call could not succeed if the reader tried
    // to decode it. A 200 gets the smallest valid object.
    transport_->Answer(c.success, c.success == 204 ? "not read" : "{}");
    auto code = c.call(*client_, ctx_);
    // A failed ASSERT leaves the whole test, not just this row, so the rows after it are not run.
    ASSERT_TRUE(code.ok()) << base::ErrorText(code.error());
    EXPECT_EQ(*code, c.success);

    // The request checks come before the further calls of this row, since the transport reports
    // the latest call.
    const openapi::ClientOperation& op = transport_->last();
    EXPECT_EQ(op.id, c.id);
    EXPECT_EQ(op.method, c.method);
    // The pattern is recorded with its placeholders still in it; the values travel separately as
    // path parameters.
    EXPECT_EQ(op.path_pattern, c.pattern);
    EXPECT_EQ(op.produces_media_types, std::vector<std::string>{"application/json"});
    EXPECT_EQ(op.consumes_media_types, std::vector<std::string>{"application/json"});
    EXPECT_EQ(op.schemes, std::vector<std::string>{"https"});
    EXPECT_EQ(op.context, ctx_);
    EXPECT_EQ(op.auth_info, nullptr);
    EXPECT_EQ(op.client, nullptr);

    const openapi::ClientRequest& request = transport_->request();
    EXPECT_EQ(request.GetTimeout(), openapi::kDefaultTimeout);
    EXPECT_EQ(request.GetPathParams(), c.path);
    EXPECT_EQ(http::EncodeValues(request.GetQueryParams()), c.query);
    // An operation without a body must give no value at all, which differs from an empty text.
    EXPECT_EQ(transport_->body(), c.body ? std::optional<std::string>(c.body) : std::nullopt);

    // The other success status is no success of this operation.
    const int other = c.success == 204 ? 200 : 204;
    // This answer's `{}` is decoded as a status record, which is why the expected error text below
    // ends in an empty record's JSON.
    transport_->Answer(other, "{}");
    code = c.call(*client_, ctx_);
    ASSERT_FALSE(code.ok());
    auto unexpected = base::As<openapi::UnexpectedSuccessError>(code.error());
    ASSERT_NE(unexpected, nullptr) << base::ErrorText(code.error());
    EXPECT_EQ(unexpected->code(), other);
    // The status can be read from the error's own code(), but the error is no StatusCoder, unlike
    // a default response.
    EXPECT_EQ(base::As<base::StatusCoder>(code.error()), nullptr);
    EXPECT_EQ(base::ErrorText(code.error()),
              base::Sprintf("unexpected success response: content available as default response "
                            "in error (status %d): {\"Payload\":{\"details\":null}}",
                            other));

    // 401 and 500 are typed errors without Code(); every other status is the default response,
    // which keeps its status and answers Code().
    for (const int status : {401, 500, 404, 302, 503, 199, 300}) {
      // 199 and 300 lie just outside the 2xx range and must give the default error, not the
      // unexpected-success one. The body's code 5 is the API's own number: for a 404, Code()
      // answers 404 while the text shows both `[404]` and `Code:5`.
      transport_->Answer(status, R"({"code":5,"message":"m"})");
      code = c.call(*client_, ctx_);
      ASSERT_FALSE(code.ok()) << status;
      auto coder = base::As<base::StatusCoder>(code.error());
      if (status == 401 || status == 500) {
        EXPECT_EQ(coder, nullptr) << status;
      } else {
        ASSERT_NE(coder, nullptr) << status;
        EXPECT_EQ(coder->Code(), status);
      }
      // An empty kind stands for the default response, whose name is built differently.
      const std::string kind = status == 401   ? "Unauthorized"
                               : status == 500 ? "InternalServerError"
                                               : "";
      // For CreateBucket and 401, 'C' - 'A' + 'a' gives `c`, then `reateBucket` and the kind
      // follow: `createBucketUnauthorized`. The default keeps the capital: `CreateBucket default`.
      // The arithmetic relies on ids that begin with an ASCII capital.
      const std::string name =
          kind.empty() ? std::string(c.id) + " default"
                       : std::string(1, static_cast<char>(c.id[0] - 'A' + 'a')) + (c.id + 1) + kind;
      EXPECT_EQ(base::ErrorText(code.error()),
                base::Sprintf("[%s %s][%d] %s  &{Code:5 detailsField:[] Message:m}", c.method,
                              c.pattern, status, name));
    }
  }
}

TEST_F(StorageOperationsTest, OptionalQueriesAreSentOnlyWhenPresent) {
  // No record at all: the 30-second timeout, empty path parameters, no query.
  transport_->Answer(204, "");
  // The prepared 204 stays in force until the next Answer, so the second delete below succeeds
  // without preparing it again.
  ASSERT_TRUE(client_->Buckets->DeleteBucket(nullptr, nullptr, {}).ok());
  EXPECT_EQ(transport_->request().GetTimeout(), openapi::kDefaultTimeout);
  // Path parameters are written even when empty, unlike optional query values.
  EXPECT_EQ(transport_->request().GetPathParams(),
            (std::map<std::string, std::string>{{"bucket_id", ""}, {"stack_id", ""}}));
  EXPECT_EQ(http::EncodeValues(transport_->request().GetQueryParams()), "");
  EXPECT_EQ(transport_->last().context, nullptr);

  // A false boolean is sent as "false".
  auto del = buckets::NewDeleteBucketParams().WithForceDelete(false);
  ASSERT_TRUE(client_->Buckets->DeleteBucket(del).ok());
  // The optional tells an explicit false from a flag that was not set, which the first call showed
  // to send nothing.
  EXPECT_EQ(http::EncodeValues(transport_->request().GetQueryParams()), "force_delete=false");

  // Present but empty page texts are not sent.
  transport_->Answer(200, "{}");
  auto list = buckets::NewGetBucketsParams().WithPageRequestFirst("").WithPageRequestAfter("");
  // This 200 also serves the remaining calls of the test, none of which needs another status.
  ASSERT_TRUE(client_->Buckets->GetBuckets(list).ok());
  EXPECT_EQ(http::EncodeValues(transport_->request().GetQueryParams()), "");

  // One end of the window alone; no window at all.
  auto window = metrics::NewGetStackMetricsParams().WithEndTime(At("2021-06-01T12:00:00+02:00"));
  // The offset is kept, not converted to UTC: 12:00 at +02:00 is sent as 12:00 with `%2B02%3A00`,
  // not as 10:00Z.
  ASSERT_TRUE(client_->Metrics->GetStackMetrics(window).ok());
  EXPECT_EQ(http::EncodeValues(transport_->request().GetQueryParams()),
            "end_time=2021-06-01T12%3A00%3A00.000%2B02%3A00");
  ASSERT_TRUE(client_->Metrics->GetBucketMetrics(metrics::NewGetBucketMetricsParams()).ok());
  EXPECT_EQ(http::EncodeValues(transport_->request().GetQueryParams()), "");

  // A write without its body sends none.
  ASSERT_TRUE(client_->Buckets->UpdateBucket(buckets::NewUpdateBucketParams()).ok());
  // The client does not refuse an update that lacks its body; the request simply goes out without
  // one.
  EXPECT_EQ(transport_->body(), std::nullopt);
}

// The text of what a call gave, success or error.
template <class R>
std::string TextOf(const base::Result<std::shared_ptr<R>>& r) {
  // Both branches give the same style of text, so typed errors and successes can be compared with
  // one helper.
  return r.ok() ? (*r)->String() : base::ErrorText(r.error());
}

TEST_F(StorageOperationsTest, ResponsesAndTheirTexts) {
  // The texts begin with method and pattern; each check appends its status, name and payload to
  // this prefix.
  const std::string kBucket = "[GET /storage/v1/stacks/{stack_id}/buckets/{bucket_id}]";
  const std::string kGenerate =
      "[POST /storage/v1/stacks/{stack_id}/users/{user_id}/credentials/generate]";

  // A bucket as the API answers it; the visibility is read whatever its text.
  transport_->Answer(200,
                     R"({"bucket":{"createdAt":"2024-01-02T03:04:05Z","endpointUrl":"https://e",)"
                     R"("id":"b1","label":"l","region":"r","visibility":"public"}})");
  auto got = client_->Buckets->GetBucket(buckets::NewGetBucketParams());
  ASSERT_TRUE(got.ok()) << base::ErrorText(got.error());
  // Both the payload and its bucket can be absent, so they are checked before the lines below
  // dereference them.
  ASSERT_TRUE((*got)->Payload && (*got)->Payload->Bucket);
  EXPECT_EQ((*got)->Payload->Bucket->ID, "b1");
  EXPECT_EQ(*(*got)->Payload->Bucket->Visibility, "public");
  // The nested bucket is printed as an address, which changes from run to run, hence a pattern in
  // place of an exact text.
  EXPECT_THAT(TextOf(got), ::testing::MatchesRegex(
                               "\\[GET .*\\]\\[200\\] getBucketOK  &\\{Bucket:0x[0-9a-f]+\\}"));

  // An empty body leaves an empty payload; an empty 401 an empty status record.
  transport_->Answer(200, "");
  EXPECT_EQ(TextOf(client_->Buckets->GetBucket(buckets::NewGetBucketParams())),
            kBucket + "[200] getBucketOK  &{Bucket:<nil>}");
  transport_->Answer(401, "");
  EXPECT_EQ(TextOf(client_->Buckets->GetBucket(buckets::NewGetBucketParams())),
            kBucket + "[401] getBucketUnauthorized  &{Code:0 detailsField:[] Message:}");
  transport_->Answer(204, "");
  // A 204 carries no payload, so the text stops after the name and one space.
  EXPECT_EQ(TextOf(client_->Buckets->DeleteBucket(buckets::NewDeleteBucketParams())),
            "[DELETE /storage/v1/stacks/{stack_id}/buckets/{bucket_id}][204] "
            "deleteBucketNoContent ");
  transport_->Answer(204, "{not json");
  // The broken JSON does no harm because a 204 body is not decoded; the same text under a 200
  // would have to parse.
  EXPECT_EQ(TextOf(client_->UserCredentials->DeleteCredential(
                user_credentials::NewDeleteCredentialParams())),
            "[DELETE /storage/v1/stacks/{stack_id}/users/{user_id}/credentials/{access_key}][204] "
            "deleteCredentialNoContent ");

  // A detail of an unknown kind is a decoding failure, not a typed response.
  transport_->Answer(500, R"({"code":13,"details":[{"@type":"nope"}]})");
  auto failed = client_->Buckets->GetBucket(buckets::NewGetBucketParams());
  ASSERT_FALSE(failed.ok());
  // The call failed, yet not with the typed 500, so a caller that looks for that type must also
  // expect other errors.
  EXPECT_EQ(base::As<buckets::GetBucketInternalServerError>(failed.error()), nullptr);

  // The generated secret is read, and never shown in the text.
  transport_->Answer(200, R"({"accessKey":"AK1","secretKey":"s3cr3t-key"})");
  auto generated = client_->UserCredentials->GenerateCredentials(
      user_credentials::NewGenerateCredentialsParams());
  ASSERT_TRUE(generated.ok());
  EXPECT_EQ((*generated)->Payload->SecretKey, "s3cr3t-key");
  EXPECT_EQ(TextOf(generated), kGenerate + "[200] generateCredentialsOK  &{AccessKey:AK1}");
  // Tries the record by value and by pointer, with two format verbs, since each could print the
  // fields its own way. Matching only the first part of the key also catches a shortened one.
  EXPECT_THAT(base::Sprintf("%v %+v", *(*generated)->Payload, (*generated)->Payload),
              Not(HasSubstr("s3cr3t")));
  // Only the printed text leaves the key out. The serialised form contains it in full, so that
  // form must not be used for logging.
  EXPECT_EQ(*(*generated)->Payload->MarshalBinary(),
            R"({"accessKey":"AK1","secretKey":"s3cr3t-key"})");

  transport_->Answer(200, R"({"credentials":[{"accessKey":"AK1"},null]})");
  // A null in the list keeps its place as `<nil>`; it is neither dropped nor turned into an empty
  // record.
  EXPECT_THAT(
      TextOf(client_->UserCredentials->GetCredentials(user_credentials::NewGetCredentialsParams())),
      ::testing::MatchesRegex(".*\\]\\[200\\] getCredentialsOK  "
                              "&\\{Credentials:\\[0x[0-9a-f]+ <nil>\\]\\}"));
}

using Held =
    std::vector<std::pair<const openapi::ClientTransport*, const openapi::FormatRegistry*>>;

// Notes which transport and registry one service holds. The caller names the concrete class C; the
// interface S is deduced from the pointer.
template <class C, class S>
void Add(Held& out, const std::shared_ptr<S>& service) {
  // The cast reaches the accessors of the concrete client. If the service is of another class it
  // gives null, and two nulls are noted, which then fail the comparisons instead of crashing.
  const auto* client = dynamic_cast<const C*>(service.get());
  out.emplace_back(client != nullptr ? client->transport().get() : nullptr,
                   client != nullptr ? client->formats() : nullptr);
}

// Covers each service of the root client; a new service needs a line here, or the transport checks
// below pass without looking at it.
Held Services(const ObjectStorage& o) {
  Held out;
  Add<buckets::Client>(out, o.Buckets);
  Add<metrics::Client>(out, o.Metrics);
  Add<user_credentials::Client>(out, o.UserCredentials);
  return out;
}

TEST(ObjectStorageRoot, OneTransportForAllThreeServices) {
  auto transport = std::make_shared<RecordingTransport>();
  const ObjectStoragePtr o = New(transport, nullptr);
  EXPECT_EQ(o->Transport, transport);
  for (const auto& [t, formats] : Services(*o)) {
    EXPECT_EQ(t, transport.get());
    // New was given a null registry, so every service must hold the default one, not the null.
    EXPECT_EQ(formats, &openapi::FormatRegistry::Default());
  }
  auto next = std::make_shared<RecordingTransport>();
  // The pointer is const but the root client behind it is not, so its transport can be replaced.
  o->SetTransport(next);
  EXPECT_EQ(o->Transport, next);
  for (const auto& [t, formats] : Services(*o)) EXPECT_EQ(t, next.get());

  const ObjectStoragePtr own = NewHTTPClientWithConfig(nullptr, nullptr);
  // The root client stores its transport by interface type; the cast shows that a real runtime was
  // made and gives access to its settings.
  auto runtime = std::dynamic_pointer_cast<openapi::Runtime>(own->Transport);
  ASSERT_NE(runtime, nullptr);
  EXPECT_EQ(runtime->host(), "api.veltorune.com");
  EXPECT_EQ(runtime->base_path(), "/");
  EXPECT_EQ(runtime->schemes(), std::vector<std::string>{"https"});
  for (const auto& [t, formats] : Services(*own)) {
    EXPECT_EQ(t, runtime.get());
    EXPECT_EQ(formats, &openapi::FormatRegistry::Default());
  }
  // Compares the addresses of the returned references, so both calls must yield the very same
  // stored pointer, not just equal ones.
  EXPECT_EQ(&Default(), &Default());
  ASSERT_NE(Default(), nullptr);
}

}  // namespace
}  // namespace veltorune::storage_client
