// The fake's object storage API over HTTPS: a bucket's life with its visibility, body checks,
// the bearer check, metrics in both shapes, and credentials whose secret is shown once.
#include "test/fake_api/fake_api_test_util.h"

namespace veltorune::fake_api::testing {
namespace {

using StorageApiTest = FakeApiTest;

// Exercises buckets, their metrics and user credentials through the HTTP API. Each test first
// creates what it needs, takes the generated id or access key from the answer and builds later
// paths from it. Buckets belong to a stack and credentials to a user within a stack, and the tests
// check that neither shows up under another owner.
constexpr const char* kBuckets = "/storage/v1/stacks/s1/buckets";

TEST_F(StorageApiTest, ABucketsWholeLife) {
  auto created = Api("POST", kBuckets, json{{"label", "Logs 2024"}, {"region", "eu-central"}});
  ASSERT_EQ(created.status, 200) << created.body;
  json b = Parse(created.body)["bucket"];
  const std::string id = b.value("id", "");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(b["label"], "Logs 2024");
  EXPECT_EQ(b["region"], "eu-central");
  EXPECT_EQ(b["visibility"], "PRIVATE");
  // The host is built from the label in lower case with a hyphen for the space, then the id, then
  // the region: "Logs 2024" gives logs-2024-, followed by the id.
  EXPECT_EQ(b["endpointUrl"], "https://logs-2024-" + id + ".eu-central.storage.veltorune.test");
  EXPECT_EQ(b["createdAt"], b["updatedAt"]);

  const std::string path = std::string(kBuckets) + "/" + id;
  EXPECT_EQ(Parse(Api("GET", path).body)["bucket"], b);
  EXPECT_EQ(Parse(Api("GET", kBuckets).body)["results"], json::array({b}));
  // Another stack sees nothing.
  EXPECT_EQ(Api("GET", "/storage/v1/stacks/s2/buckets/" + id).status, 404);

  auto updated = Api("PUT", path, json{{"visibility", "PUBLIC"}});
  ASSERT_EQ(updated.status, 200) << updated.body;
  EXPECT_EQ(Parse(updated.body)["bucket"]["visibility"], "PUBLIC");
  EXPECT_EQ(Parse(Api("GET", path).body)["bucket"]["visibility"], "PUBLIC");

  // A force_delete value that is not a boolean is refused before anything is removed, which is why
  // the next DELETE still finds the bucket and gets 204.
  EXPECT_EQ(Api("DELETE", path + "?force_delete=maybe").status, 400);
  EXPECT_EQ(Api("DELETE", path + "?force_delete=false").status, 204);
  auto gone = Api("GET", path);
  EXPECT_EQ(gone.status, 404);
  ExpectStatusRecord(gone, 5);
  EXPECT_EQ(Api("PUT", path, json{{"visibility", "PRIVATE"}}).status, 404);
  EXPECT_EQ(Api("DELETE", path).status, 404);
}

TEST_F(StorageApiTest, RefusedBodiesAndRequests) {
  // An empty path stands for the bucket created below, whose id is not known when the table is
  // written.
  const struct {
    const char* method;
    std::string path;
    std::string body;
    const char* violation;
  } cases[] = {
      {"POST", kBuckets, R"({"label":"l"})", "region"},
      {"POST", kBuckets, R"({"label":"l","region":"r","visibility":"PUBLIC"})", "visibility"},
      {"POST", kBuckets, R"({"label":7,"region":"r"})", "label"},
      {"PUT", "", R"({"visibility":"public"})", "visibility"},
      {"PUT", "", R"({})", "visibility"},
      {"POST", "/storage/v1/stacks/s1/users/u1/credentials/generate", R"({})", "body"},
  };
  auto created = Api("POST", kBuckets, json{{"label", "l"}, {"region", "r"}});
  const std::string path =
      std::string(kBuckets) + "/" + Parse(created.body)["bucket"].value("id", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = Api(c.method, c.path.empty() ? path : c.path, c.body);
    EXPECT_EQ(r.status, 400) << r.body;
    ExpectStatusRecord(r, 3);
    // Searches the raw text, so the answer must be compact JSON with no space after the colon.
    EXPECT_NE(r.body.find(std::string("\"field\":\"") + c.violation + "\""), std::string::npos)
        << r.body;
  }
  EXPECT_EQ(fake_->Call("GET", kBuckets, "", "").status, 401);
  EXPECT_EQ(Api("PATCH", path).status, 405);
}

TEST_F(StorageApiTest, MetricsInBothShapes) {
  auto a = Api("POST", kBuckets, json{{"label", "a"}, {"region", "r"}});
  auto b = Api("POST", kBuckets, json{{"label", "b"}, {"region", "r"}});
  // The bucket created first is expected first in the metrics results.
  const std::string id_a = Parse(a.body)["bucket"]["id"];

  json vector = Parse(Api("GET", "/storage/v1/stacks/s1/metrics").body);
  EXPECT_EQ(vector["status"], "SUCCESS");
  ASSERT_EQ(vector["data"]["vector"]["results"].size(), 2u);
  EXPECT_EQ(vector["data"]["vector"]["results"][0]["metric"]["bucket_id"], id_a);
  EXPECT_TRUE(vector["data"]["vector"]["results"][0]["value"]["unixTime"].is_string());

  // The times contain colons, so they are escaped for the query. The hour must give 13 samples, 12
  // intervals plus one for the starting point; at even spacing that is one every five minutes. The
  // first, 1704067200, is the start time in Unix seconds, sent as a string.
  auto m = Api("GET", std::string(kBuckets) + "/" + id_a +
                          "/metrics?start_time=" + Escape("2024-01-01T00:00:00.000Z") +
                          "&end_time=" + Escape("2024-01-01T01:00:00.000Z"));
  ASSERT_EQ(m.status, 200) << m.body;
  json matrix = Parse(m.body)["data"]["matrix"]["results"];
  ASSERT_EQ(matrix.size(), 1u);
  EXPECT_EQ(matrix[0]["values"].size(), 13u);
  EXPECT_EQ(matrix[0]["values"][0]["unixTime"], "1704067200");

  EXPECT_EQ(Api("GET", "/storage/v1/stacks/s1/metrics?end_time=yesterday").status, 400);
  EXPECT_EQ(Api("GET", std::string(kBuckets) + "/nope/metrics").status, 404);
}

TEST_F(StorageApiTest, CredentialsShowTheirSecretOnce) {
  const std::string base = "/storage/v1/stacks/s1/users/u1/credentials";
  // Sent without a body, since even an empty JSON object is refused here, as
  // RefusedBodiesAndRequests checks.
  auto generated = Api("POST", base + "/generate");
  ASSERT_EQ(generated.status, 200) << generated.body;
  json g = Parse(generated.body);
  const std::string access = g.value("accessKey", "");
  EXPECT_EQ(access.substr(0, 2), "AK");
  EXPECT_EQ(g.value("secretKey", "").size(), 40u);

  auto listed = Api("GET", base);
  // The exact comparison allows nothing but the access key in the list. The search after it looks
  // for the secret in the raw text, wherever it might appear.
  EXPECT_EQ(Parse(listed.body), json({{"credentials", {{{"accessKey", access}}}}}));
  EXPECT_EQ(listed.body.find(g.value("secretKey", "")), std::string::npos);
  EXPECT_EQ(Parse(Api("GET", "/storage/v1/stacks/s1/users/u2/credentials").body)["credentials"],
            json::array());

  EXPECT_EQ(Api("DELETE", base + "/" + access).status, 204);
  // The first DELETE removed the key, so repeating it gives 404 instead of another 204.
  EXPECT_EQ(Api("DELETE", base + "/" + access).status, 404);
  EXPECT_EQ(Parse(Api("GET", base).body)["credentials"], json::array());
}

}  // namespace
}  // namespace veltorune::fake_api::testing
