// The object storage records: what JSON they are written as (date-times by value always, the
// zero time too; lists as null when absent), what Validate refuses (enumeration values exactly,
// a nested bucket's failure passed up without its key), and that ContextValidate always passes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/storage/storage_models/bucket.h"
#include "api/storage/storage_models/credentials.h"
#include "api/storage/storage_models/metrics.h"
#include "base/format.h"
#include "openapi/validation.h"

namespace veltorune::storage_models {
namespace {

// Nothing is built when this is called: the returned closure makes, fills and marshals a fresh
// record at each run, and keeps its own copy of `fill`. R has to be spelled out at the call,
// because a lambda argument gives no deduction through std::function.
template <class R>
std::function<base::Result<std::string>()> Written(std::function<void(R&)> fill) {
  return [fill] {
    R r;
    fill(r);
    return r.MarshalBinary();
  };
}

TEST(StorageRecords, JSONWritten) {
  struct Case {
    const char* name;
    std::function<base::Result<std::string>()> written;
    std::string_view json;
  };
  const Case cases[] = {
      {"an empty bucket carries both zero date-times",
       Written<StorageBucket>([](StorageBucket&) {}),
       R"({"createdAt":"0001-01-01T00:00:00.000Z","updatedAt":"0001-01-01T00:00:00.000Z"})"},
      {"a full bucket", Written<StorageBucket>([](StorageBucket& b) {
         // The offset is expected back as it was given, not turned into UTC, and the fraction is
         // filled up to three digits: ".5+02:00" is written as ".500+02:00".
         b.CreatedAt = *openapi::DateTime::Parse("2024-05-06T07:08:09.5+02:00");
         b.EndpointURL = "https://b.example/x?a&b";
         b.ID = "b1";
         b.Label = "logs";
         b.Region = "eu";
         b.Visibility = "PUBLIC";
       }),
       R"({"createdAt":"2024-05-06T07:08:09.500+02:00","endpointUrl":"https://b.example/x?a\u0026b",)"
       R"("id":"b1","label":"logs","region":"eu","updatedAt":"0001-01-01T00:00:00.000Z",)"
       R"("visibility":"PUBLIC"})"},
      {"a present empty visibility is written",
       Written<StorageUpdateBucketRequest>(
           [](StorageUpdateBucketRequest& r) { r.Visibility = ""; }),
       R"({"visibility":""})"},
      {"an update without visibility", Written<StorageUpdateBucketRequest>([](auto&) {}), "{}"},
      {"a list answer without anything",
       Written<StorageGetBucketsResponse>([](StorageGetBucketsResponse&) {}),
       R"({"results":null})"},
      {"a list with an absent element",
       Written<StorageGetBucketsResponse>(
           [](StorageGetBucketsResponse& r) { r.Results.emplace().emplace_back(); }),
       R"({"results":[null]})"},
      {"empty metrics", Written<PrometheusMetrics>([](PrometheusMetrics&) {}),
       R"({"warnings":null})"},
      {"credentials without any", Written<StorageGetCredentialsResponse>([](auto&) {}),
       R"({"credentials":null})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = c.written();
    // Fatal, because the next line reads the text; a failure here also ends the remaining cases.
    ASSERT_TRUE(text.ok()) << base::ErrorText(text.error());
    EXPECT_EQ(*text, c.json);
  }
}

// The names of the single failures inside a validation result.
void Names(const base::ErrorPtr& err, std::vector<std::string>& out) {
  // Composites are walked depth first, so nested failures come out flat and in order. A null error
  // matches no branch and adds nothing.
  if (auto composite = base::As<openapi::CompositeError>(err)) {
    for (const auto& e : composite->errors()) Names(e, out);
  } else if (auto single = base::As<openapi::ValidationError>(err)) {
    out.push_back(single->name());
  } else if (err) {
    // The "?" keeps an error of another type from passing for a field name, so the comparison in
    // the test fails and shows its message.
    out.push_back("?" + err->Message());
  }
}
std::vector<std::string> Names(const base::ErrorPtr& err) {
  std::vector<std::string> out;
  Names(err, out);
  return out;
}

TEST(StorageRecords, ValidateChecksEnumerationsExactly) {
  for (const char* ok : {"PRIVATE", "PUBLIC"}) {
    StorageBucket b;
    b.Visibility = ok;
    EXPECT_EQ(b.Validate(), nullptr) << ok;
  }
  // An absent visibility passes, while a present empty one is among the refused texts below.
  EXPECT_EQ(StorageBucket().Validate(), nullptr);
  // One text each for the empty value, wrong case and a trailing space: there is no trimming or
  // case folding.
  for (const char* bad : {"", "private", "PUBLIC "}) {
    StorageBucket b;
    b.Visibility = bad;
    EXPECT_EQ(Names(b.Validate()), std::vector<std::string>{"visibility"}) << bad;
    EXPECT_EQ(b.ContextValidate(base::Context::Background()), nullptr);

    // Inside an envelope the bucket's failure keeps its own name.
    StorageGetBucketResponse r;
    r.Bucket = b;
    const auto err = r.Validate();
    EXPECT_EQ(Names(err), std::vector<std::string>{"visibility"});
    auto outer = base::As<openapi::CompositeError>(err);
    ASSERT_NE(outer, nullptr);
    ASSERT_EQ(outer->errors().size(), 1u);
    // The envelope does not flatten: its single entry is the bucket's own composite, which in turn
    // holds the "visibility" failure.
    EXPECT_NE(base::As<openapi::CompositeError>(outer->errors()[0]), nullptr);

    StorageGetBucketsResponse list;
    // Only the third element is bad; the absent one and the empty bucket must add no failure.
    list.Results.emplace() = {std::nullopt, StorageBucket(), b};
    EXPECT_EQ(Names(list.Validate()), std::vector<std::string>{"visibility"});
  }

  PrometheusMetrics m;
  // Differs from the listed "SUCCESS" only in case.
  m.Status = "success";
  EXPECT_EQ(Names(m.Validate()), std::vector<std::string>{"status"});
  EXPECT_EQ(m.ContextValidate(base::Context::Background()), nullptr);
  m.Status = "SUCCESS";
  EXPECT_EQ(m.Validate(), nullptr);
}

TEST(StorageRecords, ReadingKeepsAnyVisibilityText) {
  StorageGetBucketResponse r;
  // Reading does not check enumerations, so an unlisted value arrives unchanged and is refused
  // only by a later Validate.
  ASSERT_EQ(r.UnmarshalBinary(R"({"bucket":{"id":"b","visibility":"sideways"}})"), nullptr);
  ASSERT_TRUE(r.Bucket && r.Bucket->Visibility);
  EXPECT_EQ(*r.Bucket->Visibility, "sideways");
  // The JSON has no "createdAt", which leaves the zero time.
  EXPECT_TRUE(r.Bucket->CreatedAt.IsZero());
}

}  // namespace
}  // namespace veltorune::storage_models
