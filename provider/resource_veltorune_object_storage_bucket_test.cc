// The bucket resource's schema and validator, and its callbacks against a scripted object
// storage API: the requests each sends (a create updates only for a visibility other than
// "PRIVATE"), not-found handling (read and update leave state, delete reports), answers
// without the bucket, the exact diagnostic texts, and import.
#include "provider/resource_veltorune_object_storage_bucket.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/storage/storage_client/object_storage_client.h"
#include "base/format.h"
#include "provider/config.h"
#include "provider/provider.h"
#include "provider/testing/scripted_transport.h"
#include "provider/validation.h"
#include "sdk/testing/resource_data.h"

namespace veltorune::provider {
namespace {

using sdk::AnyMap;
using Ops = std::vector<std::string>;

// Built on first use and deliberately never deleted, so the returned reference stays valid for
// resource data in any test, up to process exit.
const sdk::SchemaMap& BucketSchema() {
  static const auto* r = new std::shared_ptr<const sdk::Resource>(resourceObjectStorageBucket());
  return (*r)->Schema;
}

// Checks the definition alone and as registered in the provider, then the attribute flags, the
// default and the validator.
TEST(ObjectStorageBucketSchema, AttributesDefaultAndValidator) {
  EXPECT_EQ(resourceObjectStorageBucket()->InternalValidate(true), nullptr);
  auto p = Provider();
  ASSERT_TRUE(p->ResourcesMap.count("veltorune_object_storage_bucket"));
  EXPECT_EQ(p->InternalValidate(), nullptr);
  const sdk::SchemaMap& s = BucketSchema();
  EXPECT_TRUE(s.at("label").Required && s.at("label").ForceNew);
  EXPECT_TRUE(s.at("region").Required && s.at("region").ForceNew);
  EXPECT_FALSE(s.at("visibility").ForceNew);
  EXPECT_TRUE(s.at("endpoint_url").Computed);
  // Visibility is left out of the raw values, so the value read back can come just from the schema
  // default.
  auto d = sdk::testing::TestResourceDataRaw(s, {{"label", "l"}, {"region", "r"}});
  EXPECT_EQ(d.Get("visibility").String(), "PRIVATE");

  const sdk::Path path = sdk::Path().Attr("visibility");
  for (const char* ok : {"PRIVATE", "PUBLIC"}) {
    EXPECT_TRUE(validateObjectStorageBucketVisibility(ok, path).empty()) << ok;
  }
  // The validator is exact about case and spaces, although VisibilityToSend would accept "public":
  // such values are refused before an update could normalize them.
  for (const char* bad : {"public", "Private", "", "PUBLIC "}) {
    const auto diags = validateObjectStorageBucketVisibility(bad, path);
    // An assertion rather than an expectation, since the lines after it index the first
    // diagnostic.
    ASSERT_EQ(diags.size(), 1u) << bad;
    EXPECT_EQ(diags[0].Severity, sdk::diag::Error);
    EXPECT_EQ(diags[0].Summary,
              base::Sprintf("\"visibility\" must be either PRIVATE or PUBLIC got %q", bad));
  }
  // A nested path is rendered with dots, list indexes included: attribute b, index 1, attribute v
  // gives "b.1.v".
  EXPECT_EQ(validateObjectStorageBucketVisibility("x", sdk::Path().Attr("b").Index(1).Attr("v"))[0]
                .Summary,
            "\"b.1.v\" must be either PRIVATE or PUBLIC got \"x\"");
}

// An error body of the API. `code` is the number inside the body, separate from the HTTP status
// given to Answer: the 500 cases carry 13, the 404 cases 5. The request ID req-7 is what the
// expected messages quote.
std::string Status(int code, const std::string& message) {
  return base::Sprintf(R"({"code":%d,"message":%q,"details":[{"@type":)"
                       R"("veltorune.rpc.RequestInfo","requestId":"req-7"}]})",
                       code, message);
}

// The argument is raw JSON with its leading comma, spliced in after the region. Passing ""
// therefore gives a bucket with no visibility member at all.
std::string Bucket(const std::string& visibility_member = R"(,"visibility":"PUBLIC")") {
  return R"({"bucket":{"createdAt":"2024-01-01T00:00:00.000Z","endpointUrl":"https://b1.e",)"
         R"("id":"b1","label":"logs","region":"eu")" +
         visibility_member + "}}";
}

// Runs the callbacks against a real storage client over a scripted transport. A test queues
// answers in the order the requests will come, runs a callback, then inspects the recorded calls
// and the resource data.
class BucketCallbacks : public ::testing::Test {
 public:
  // `api_` already exists here, because default member initializers run before the constructor
  // body. The client and the test share that transport, which is how the test sees the requests.
  BucketCallbacks() {
    auto config = std::make_shared<Config>();
    config->StackID = "s1";
    config->objectStorage = storage_client::New(api_, nullptr);
    meta_ = sdk::Meta::Of(config);
  }

  // A null `visibility` omits the key, so the schema default applies; this differs from passing
  // "PRIVATE" explicitly.
  sdk::ResourceData ForCreate(const char* visibility) {
    AnyMap raw = {{"label", "logs"}, {"region", "eu"}};
    if (visibility != nullptr) raw["visibility"] = visibility;
    return sdk::testing::TestResourceDataRaw(BucketSchema(), raw);
  }
  // Resource data of an existing bucket b1 whose state is "PRIVATE". "PUBLIC" makes a pending
  // change, "PRIVATE" makes none.
  sdk::ResourceData ForState(const char* visibility) {
    AnyMap state = {{"id", "b1"}, {"label", "logs"}, {"region", "eu"}, {"visibility", "PRIVATE"}};
    AnyMap config = {{"label", "logs"}, {"region", "eu"}, {"visibility", visibility}};
    return sdk::testing::TestResourceDataUpdate(BucketSchema(), state, config);
  }

  // Joins the summaries so one string comparison covers the whole result: "" stands for success,
  // and two errors would read "a | b". Severity is checked along the way, so a warning fails the
  // test too.
  static std::string Summaries(const sdk::diag::Diagnostics& diags) {
    std::string out;
    for (const auto& d : diags) {
      EXPECT_EQ(d.Severity, sdk::diag::Error);
      out += (out.empty() ? "" : " | ") + d.Summary;
    }
    return out;
  }

  std::shared_ptr<testing::ScriptedTransport> api_ = std::make_shared<testing::ScriptedTransport>();
  sdk::Meta meta_;
  base::ContextPtr ctx_ = base::Context::Background();
};

// With the default visibility no update is sent. The create body must hold label and region alone,
// and its path has no bucket_id since none exists yet.
TEST_F(BucketCallbacks, CreatePrivateIsOnePostAndARead) {
  api_->Answer(200, Bucket(R"(,"visibility":"PRIVATE")"));
  api_->Answer(200, Bucket(R"(,"visibility":"PRIVATE")"));
  auto d = ForCreate(nullptr);
  EXPECT_EQ(Summaries(resourceObjectStorageBucketCreate(ctx_, d, meta_)), "");
  EXPECT_EQ(api_->Sent(), (Ops{"CreateBucket", "GetBucket"}));
  EXPECT_EQ(api_->calls[0].body, R"({"label":"logs","region":"eu"})");
  EXPECT_EQ(api_->calls[0].path, (std::map<std::string, std::string>{{"stack_id", "s1"}}));
  EXPECT_EQ(api_->calls[1].path,
            (std::map<std::string, std::string>{{"bucket_id", "b1"}, {"stack_id", "s1"}}));
  EXPECT_EQ(d.Id(), "b1");
  // The endpoint comes from the scripted answer, which shows that the read filled the attribute.
  EXPECT_EQ(d.Get("endpoint_url").String(), "https://b1.e");
  EXPECT_EQ(d.Get("visibility").String(), "PRIVATE");
}

// Four answers are queued: the create, the update, the read that ends the update and the read that
// ends the create.
TEST_F(BucketCallbacks, CreatePublicUpdatesThenReadsTwice) {
  api_->Answer(200, Bucket(R"(,"visibility":"PRIVATE")"));
  api_->Answer(200, Bucket());
  api_->Answer(200, Bucket());
  api_->Answer(200, Bucket());
  auto d = ForCreate("PUBLIC");
  EXPECT_EQ(Summaries(resourceObjectStorageBucketCreate(ctx_, d, meta_)), "");
  EXPECT_EQ(api_->Sent(), (Ops{"CreateBucket", "UpdateBucket", "GetBucket", "GetBucket"}));
  EXPECT_EQ(api_->calls[0].body, R"({"label":"logs","region":"eu"})");
  EXPECT_EQ(api_->calls[1].body, R"({"visibility":"PUBLIC"})");
  // The update can address b1 just because create stored the identifier before calling it.
  EXPECT_EQ(api_->calls[1].path.at("bucket_id"), "b1");
  EXPECT_EQ(d.Get("visibility").String(), "PUBLIC");
}

// Table of single-callback runs in which the answer decides the outcome. Apart from the plain
// delete at the end, they cover refusals, missing buckets and answers lacking the expected
// content.
TEST_F(BucketCallbacks, Failures) {
  const std::string k500 = R"(a 500 error was returned from VeltoRune: "boom" (request ID req-7))";
  using Run = std::function<sdk::diag::Diagnostics(BucketCallbacks&, sdk::ResourceData&)>;
  // The runners capture nothing and take the fixture as an argument, so they use whichever `meta_`
  // the loop has installed for the current case.
  const Run create = [](BucketCallbacks& t, sdk::ResourceData& d) {
    return resourceObjectStorageBucketCreate(t.ctx_, d, t.meta_);
  };
  const Run read = [](BucketCallbacks& t, sdk::ResourceData& d) {
    return resourceObjectStorageBucketRead(t.ctx_, d, t.meta_);
  };
  const Run update = [](BucketCallbacks& t, sdk::ResourceData& d) {
    return resourceObjectStorageBucketUpdate(t.ctx_, d, t.meta_);
  };
  const Run destroy = [](BucketCallbacks& t, sdk::ResourceData& d) {
    return resourceObjectStorageBucketDelete(t.ctx_, d, t.meta_);
  };
  // `create_data` picks new resource data without an identifier over that of the existing b1.
  // `id_after` tells whether the bucket stays in state: "b1" when it does, "" when it left or was
  // never created. `ops` lists the exact requests, so an extra call after a failure is caught.
  const struct {
    const char* name;
    std::vector<std::pair<int, std::string>> answers;
    Run run;
    bool create_data;
    std::string want;
    std::string id_after;
    Ops ops;
  } cases[] = {
      {"create refused",
       {{500, Status(13, "boom")}},
       create,
       true,
       "failed to create object storage bucket: " + k500,
       "",
       {"CreateBucket"}},
      {"create answered without the bucket",
       {{200, "{}"}},
       create,
       true,
       "failed to create object storage bucket: the API answered without the bucket's identifier",
       "",
       {"CreateBucket"}},
      {"create answered with a bucket without identifier",
       {{200, R"({"bucket":{"label":"x"}})"}},
       create,
       true,
       "failed to create object storage bucket: the API answered without the bucket's identifier",
       "",
       {"CreateBucket"}},
      {"read gone: it leaves state",
       {{404, Status(5, "gone")}},
       read,
       false,
       "",
       "",
       {"GetBucket"}},
      {"read refused",
       {{401, Status(16, "bad token")}},
       read,
       false,
       R"(failed to read object storage bucket: a 401 error was returned from VeltoRune: "bad )"
       R"(token" (request ID req-7))",
       "b1",
       {"GetBucket"}},
      {"read 500 without a message keeps the typed text",
       {{500, "{}"}},
       read,
       false,
       "failed to read object storage bucket: [GET /storage/v1/stacks/{stack_id}/buckets/"
       "{bucket_id}][500] getBucketInternalServerError  &{Code:0 detailsField:[] Message:}",
       "b1",
       {"GetBucket"}},
      {"read answered without the bucket",
       {{200, "{}"}},
       read,
       false,
       "failed to read object storage bucket: the API answered without the bucket",
       "b1",
       {"GetBucket"}},
      {"update gone: it leaves state",
       {{404, Status(5, "gone")}},
       update,
       false,
       "",
       "",
       {"UpdateBucket"}},
      {"update refused",
       {{500, Status(13, "boom")}},
       update,
       false,
       "failed to update object storage bucket: " + k500,
       "b1",
       {"UpdateBucket"}},
      {"delete answered 404 is reported and keeps the identifier",
       {{404, Status(5, "gone")}},
       destroy,
       false,
       R"(failed to delete object storage bucket: a 404 error was returned from VeltoRune: )"
       R"("gone" (request ID req-7))",
       "b1",
       {"DeleteBucket"}},
      {"delete", {{204, ""}}, destroy, false, "", "", {"DeleteBucket"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new transport per case keeps recorded calls and unused answers from leaking into the next
    // one. The client and the meta value have to be rebuilt with it, as the old client still
    // points at the old transport.
    api_ = std::make_shared<testing::ScriptedTransport>();
    auto config = std::make_shared<Config>();
    config->StackID = "s1";
    config->objectStorage = storage_client::New(api_, nullptr);
    meta_ = sdk::Meta::Of(config);
    for (const auto& [status, body] : c.answers) api_->Answer(status, body);
    // "PUBLIC" matters for the create cases: a create that carried on after its failure would send
    // an update, and the expected list of one CreateBucket would no longer match.
    auto d = c.create_data ? ForCreate("PUBLIC") : ForState("PUBLIC");
    EXPECT_EQ(Summaries(c.run(*this, d)), c.want);
    EXPECT_EQ(d.Id(), c.id_after);
    EXPECT_EQ(api_->Sent(), c.ops);
    // Stack and bucket travel in the path, so no request may have query parameters.
    for (const auto& call : api_->calls) EXPECT_TRUE(call.query.empty());
  }
}

// A create that got its bucket but could not make it public reports the update's message, not the
// create's, and skips the final read.
TEST_F(BucketCallbacks, AFailedUpdateEndsTheCreateAndKeepsTheBucket) {
  api_->Answer(200, Bucket(R"(,"visibility":"PRIVATE")"));
  api_->Answer(500, Status(13, "boom"));
  auto d = ForCreate("PUBLIC");
  EXPECT_EQ(Summaries(resourceObjectStorageBucketCreate(ctx_, d, meta_)),
            R"(failed to update object storage bucket: a 500 error was returned from VeltoRune: )"
            R"("boom" (request ID req-7))");
  // The identifier survives the error, so the existing bucket stays in state.
  EXPECT_EQ(d.Id(), "b1");
  EXPECT_EQ(api_->Sent(), (Ops{"CreateBucket", "UpdateBucket"}));
}

// State and configuration agree here, yet the update request still goes out with "PRIVATE".
TEST_F(BucketCallbacks, UpdateSendsTheVisibilityOnEveryCall) {
  api_->Answer(200, Bucket(R"(,"visibility":"PRIVATE")"));
  // Answers the read that follows the update, with the visibility member missing.
  api_->Answer(200, Bucket(""));
  auto d = ForState("PRIVATE");
  EXPECT_EQ(Summaries(resourceObjectStorageBucketUpdate(ctx_, d, meta_)), "");
  EXPECT_EQ(api_->calls[0].body, R"({"visibility":"PRIVATE"})");
  // A bucket without visibility leaves the attribute empty.
  EXPECT_EQ(d.Get("visibility").String(), "");
  EXPECT_EQ(d.Get("label").String(), "logs");
}

// Three imports run on the same resource data: a bucket that is found, one that is missing and one
// whose read fails.
TEST_F(BucketCallbacks, Import) {
  api_->Answer(200, Bucket());
  // No attributes are given, just the identifier below, so what the result holds afterwards was
  // filled by the read.
  auto d = sdk::testing::TestResourceDataRaw(BucketSchema(), {});
  d.SetId("b1");
  auto out = resourceObjectStorageBucketImportState(ctx_, d, meta_);
  ASSERT_TRUE(out.ok()) << base::ErrorText(out.error());
  ASSERT_EQ(out->size(), 1u);
  EXPECT_EQ((*out)[0].Id(), "b1");
  EXPECT_EQ((*out)[0].Get("label").String(), "logs");
  EXPECT_EQ((*out)[0].Get("region").String(), "eu");
  EXPECT_EQ((*out)[0].Get("visibility").String(), "PUBLIC");
  EXPECT_EQ((*out)[0].Get("endpoint_url").String(), "https://b1.e");

  api_->Answer(404, Status(5, "gone"));
  d.SetId("b9");
  out = resourceObjectStorageBucketImportState(ctx_, d, meta_);
  ASSERT_FALSE(out.ok());
  // The message names b9 although the read has cleared the identifier by then, which is why the
  // import copies it beforehand.
  EXPECT_EQ(base::ErrorText(out.error()), "no object storage bucket has the identifier \"b9\"");

  api_->Answer(500, Status(13, "boom"));
  // Set again because the import of the missing bucket left the identifier empty.
  d.SetId("b1");
  out = resourceObjectStorageBucketImportState(ctx_, d, meta_);
  ASSERT_FALSE(out.ok());
  // The read's complete diagnostic sits in brackets inside the import's own message, so both
  // prefixes appear.
  EXPECT_EQ(base::ErrorText(out.error()),
            R"(failed to read storage bucket: [failed to read object storage bucket: a 500 error )"
            R"(was returned from VeltoRune: "boom" (request ID req-7)])");
}

}  // namespace
}  // namespace veltorune::provider
