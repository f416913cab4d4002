// The fake's workload API over HTTPS: a workload's life, body checks, paging, drift, and the
// instance, image, location and metrics answers.
#include <set>

#include "test/fake_api/fake_api_test_util.h"

namespace veltorune::fake_api::testing {
namespace {

// The API's date-time form: 2024-01-02T03:04:05.678Z.
bool IsTimestamp(std::string_view s) {
  // A 'd' in the shape stands for one digit and every other character must match itself. The shape
  // is 24 characters long, and the log test relies on that when it cuts a stamp off a line.
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd.dddZ";
  if (s.size() != kShape.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    // The cast matters: std::isdigit is undefined for negative values, which a plain char can hold
    // when the text is not ASCII.
    if (kShape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(s[i])) : s[i] != kShape[i]) {
      return false;
    }
  }
  return true;
}

// Builds a fresh record on each call, so a test may change its copy freely. It holds the values
// the tests look for later: a secret variable, a registry password, a DNS configuration, a grace
// period written as text, and two members that are null.
json SampleWorkload() {
  return json::parse(R"({
    "name": "web",
    "slug": "web",
    "metadata": {"labels": {"team": "a"}, "annotations": {"note": "x"}},
    "spec": {
      "containers": {
        "app": {
          "image": "nginx:1",
          "command": ["nginx"],
          "env": {"MODE": {"value": "prod"}, "TOKEN": {"secretValue": "s3cret"}},
          "ports": {"http": {"port": 80, "protocol": "TCP"}},
          "resources": {"requests": {"cpu": "1", "memory": "2Gi"}}
        }
      },
      "imagePullCredentials": [{"dockerRegistry": {"server": "r.example", "username": "u",
                                                   "password": "registry-pass"}}],
      "runtime": {"containers": {"dnsConfig": {"nameservers": ["1.1.1.1"]},
                                 "terminationGracePeriodSeconds": "30"}},
      "networkInterfaces": [{"network": "default", "ipFamilies": ["IPv4"]}],
      "volumeClaimTemplates": null
    },
    "targets": {"lax": {"spec": {"deploymentScope": "cityCode",
                                 "deployments": {"minReplicas": 1, "maxReplicas": 2,
                                                 "selectors": null}}}}
  })");
}

using WorkloadApiTest = FakeApiTest;

// Takes one workload through create, read, replace, patch and delete. Each step starts from the
// version the step before left behind (1, then 2, then 3), so the steps cannot be reordered or
// dropped singly.
TEST_F(WorkloadApiTest, AWorkloadsWholeLife) {
  // Create: the API owns id, stackId, status and the metadata's version and dates.
  json sent = SampleWorkload();
  // Both members belong to the API. Sending them shows that they are neither refused nor kept: the
  // answer carries its own id and the status ACTIVE.
  sent["id"] = "ignored";
  sent["status"] = "SUSPENDED";
  auto created = Api("POST", "/workload/v1/stacks/s1/workloads", json{{"workload", sent}});
  ASSERT_EQ(created.status, 200) << created.body;
  json w = Parse(created.body)["workload"];
  std::string id = w["id"];
  // The id is compared in full because the fake hands out predictable ids, which lets a test name
  // an object exactly.
  EXPECT_EQ(id, "00000000-0000-4000-8000-000000000001");
  EXPECT_EQ(w["stackId"], "s1");
  EXPECT_EQ(w["status"], "ACTIVE");
  EXPECT_EQ(w["metadata"]["version"], "1");
  EXPECT_EQ(w["metadata"]["labels"], json({{"team", "a"}}));
  EXPECT_TRUE(IsTimestamp(w["metadata"].value("createdAt", ""))) << w;
  // Secrets and the container DNS configuration are accepted but never shown again.
  EXPECT_EQ(w["spec"]["containers"]["app"]["env"]["TOKEN"], json::object());
  EXPECT_FALSE(w["spec"]["imagePullCredentials"][0]["dockerRegistry"].contains("password"));
  EXPECT_FALSE(w["spec"]["runtime"]["containers"].contains("dnsConfig"));
  EXPECT_EQ(w["spec"]["runtime"]["containers"]["terminationGracePeriodSeconds"], "30");
  std::string stored;
  std::string path = "/workload/v1/stacks/s1/workloads/" + id;
  // GetObject returns the stored record, not the API's view of it, so the secret that the answer
  // hid must still be there.
  ASSERT_EQ(fake_->GetObject(path, &stored), "");
  EXPECT_EQ(Parse(stored)["spec"]["containers"]["app"]["env"]["TOKEN"]["secretValue"], "s3cret");

  auto got = Api("GET", path);
  ASSERT_EQ(got.status, 200);
  // Comparing whole records means that create, get and list must all hide the same members and
  // agree on the rest. The other stack's empty list shows that workloads are kept apart by stack.
  EXPECT_EQ(Parse(got.body)["workload"], w);
  EXPECT_EQ(Parse(Api("GET", "/workload/v1/stacks/s1/workloads").body)["results"][0], w);
  EXPECT_EQ(Parse(Api("GET", "/workload/v1/stacks/other/workloads").body)["results"],
            json::array());

  // Full replacement with the current version; members left out are gone afterwards.
  json replacement = SampleWorkload();
  // Assigning the whole metadata object drops the sample's annotations. The version has to be the
  // current one, "1", for the replacement to be taken.
  replacement["metadata"] = {{"version", "1"}, {"labels", {{"team", "b"}}}};
  replacement["spec"].erase("runtime");
  auto put = Api("PUT", path, json{{"workload", replacement}});
  ASSERT_EQ(put.status, 200) << put.body;
  w = Parse(put.body)["workload"];
  EXPECT_EQ(w["metadata"]["version"], "2");
  EXPECT_EQ(w["metadata"]["labels"], json({{"team", "b"}}));
  EXPECT_FALSE(w["metadata"].contains("annotations"));
  EXPECT_FALSE(w["spec"].contains("runtime"));
  EXPECT_EQ(w["id"], id);
  EXPECT_EQ(w["metadata"]["createdAt"], Parse(created.body)["workload"]["metadata"]["createdAt"]);

  // The same body again still names version "1" while the workload is now at "2", so it is refused
  // as a conflict instead of overwriting the newer record.
  auto stale = Api("PUT", path, json{{"workload", replacement}});
  EXPECT_EQ(stale.status, 409);
  ExpectStatusRecord(stale, 10);

  // Partial update: nested records merge, maps and lists are replaced whole.
  json patch = {{"spec",
                 {{"containers", {{"app", {{"image", "nginx:2"}}}}},
                  {"runtime", {{"virtualMachines", {{"hostAliases", json::array()}}}}}}},
                {"metadata", {{"annotations", {{"k", "v"}}}}}};
  // The patch names no version and is accepted all the same, yet it still moves the version from
  // "2" to "3".
  auto patched = Api("PATCH", path, json{{"workload", patch}});
  ASSERT_EQ(patched.status, 200) << patched.body;
  w = Parse(patched.body)["workload"];
  EXPECT_EQ(w["metadata"]["version"], "3");
  // The containers are a map, so the patch replaces them whole: "app" keeps only the new image and
  // loses its command, env, ports and resources.
  EXPECT_EQ(w["spec"]["containers"], json({{"app", {{"image", "nginx:2"}}}}));
  // Members that the patch does not name stay as the replacement left them, both beside the
  // patched ones in spec and at the top level. Labels survive too, since metadata is a nested
  // record and only its annotations were sent.
  EXPECT_EQ(w["spec"]["networkInterfaces"], replacement["spec"]["networkInterfaces"]);
  EXPECT_EQ(w["metadata"]["labels"], json({{"team", "b"}}));
  EXPECT_EQ(w["metadata"]["annotations"], json({{"k", "v"}}));
  EXPECT_EQ(w["targets"], replacement["targets"]);
  EXPECT_EQ(Parse(Api("GET", path).body)["workload"], w);

  auto removed = Api("DELETE", path);
  EXPECT_EQ(removed.status, 204);
  EXPECT_TRUE(removed.body.empty());
  for (const char* method : {"GET", "PUT", "PATCH", "DELETE"}) {
    // Only PUT and PATCH carry a body. It is a valid one, so the 404 comes from the missing
    // workload, and a PUT is shown not to create it again.
    auto gone = Api(method, path, method[0] == 'P' ? json{{"workload", replacement}}.dump() : "");
    EXPECT_EQ(gone.status, 404) << method;
    ExpectStatusRecord(gone, 5);
  }
}

// Each record case makes one change to a valid body, so the field named in the answer can only
// come from that change.
TEST_F(WorkloadApiTest, RefusesBodiesThatAreNotWorkloadRecords) {
  // Sets the value at a JSON pointer inside the request envelope and returns the text. Writing
  // through a pointer creates a member that is not there yet, which is how the unknown members
  // "imag" and "workloads" get in.
  auto with = [](const char* pointer, json value) {
    json body = {{"workload", SampleWorkload()}};
    body[json::json_pointer(pointer)] = std::move(value);
    return body.dump();
  };
  // One hundred arrays nested in each other: well-formed JSON that is refused for its depth alone.
  std::string deep = std::string(100, '[') + std::string(100, ']');
  struct Case {
    const char* name;
    std::string body;
    std::string field;  // expected field violation, empty for none
  };
  // Some values sit just outside what is allowed. 2147483648 is one more than the largest signed
  // 32-bit number, and "IPV4" differs from the sample's "IPv4" only in case. The grace period is a
  // number written as text, so both the bare 30 and the text "30s" are wrong.
  const Case cases[] = {
      {"not JSON", "{\"workload\":", ""},
      {"array", "[]", ""},
      {"too deep", "{\"workload\":" + deep + "}", ""},
      {"no workload", "{}", "workload"},
      {"no name", with("/workload/name", ""), "workload.name"},
      {"unknown member", with("/workload/spec/containers/app/imag", "x"),
       "workload.spec.containers.app.imag"},
      {"unknown envelope member", with("/workloads", json::object()), "workloads"},
      {"port as text", with("/workload/spec/containers/app/ports/http/port", "80"),
       "workload.spec.containers.app.ports.http.port"},
      {"replicas beyond 32 bits",
       with("/workload/targets/lax/spec/deployments/maxReplicas", 2147483648LL),
       "workload.targets.lax.spec.deployments.maxReplicas"},
      {"replicas as fraction", with("/workload/targets/lax/spec/deployments/minReplicas", 1.5),
       "workload.targets.lax.spec.deployments.minReplicas"},
      {"grace period as number",
       with("/workload/spec/runtime/containers/terminationGracePeriodSeconds", 30),
       "workload.spec.runtime.containers.terminationGracePeriodSeconds"},
      {"grace period not a number",
       with("/workload/spec/runtime/containers/terminationGracePeriodSeconds", "30s"),
       "workload.spec.runtime.containers.terminationGracePeriodSeconds"},
      {"IP family in other case", with("/workload/spec/networkInterfaces/0/ipFamilies/0", "IPV4"),
       "workload.spec.networkInterfaces[0].ipFamilies[0]"},
      {"pull policy outside its list",
       with("/workload/spec/containers/app/imagePullPolicy", "Always"),
       "workload.spec.containers.app.imagePullPolicy"},
      {"labels not strings", with("/workload/metadata/labels/team", 1),
       "workload.metadata.labels.team"},
  };
  for (const auto& c : cases) {
    auto r = Api("POST", "/workload/v1/stacks/s1/workloads", c.body);
    EXPECT_EQ(r.status, 400) << c.name << ": " << r.body;
    ExpectStatusRecord(r, 3);
    // The first three cases cannot be read as a request record at all, so there is no field to
    // name and only the status record is checked.
    if (!c.field.empty()) {
      json bad = Parse(r.body)["details"][0];
      EXPECT_EQ(bad.value("@type", ""), "veltorune.rpc.BadRequest") << c.name;
      EXPECT_EQ(bad["fieldViolations"][0].value("field", ""), c.field) << c.name << ": " << r.body;
    }
  }
  // The body is valid here and only the media type is wrong, so the refusal must come from the
  // text/plain argument.
  auto text = fake_->Call("POST", "/workload/v1/stacks/s1/workloads",
                          json{{"workload", SampleWorkload()}}.dump(), token_, "text/plain");
  EXPECT_EQ(text.status, 400) << text.body;
  // The empty list proves that none of the refused requests left a workload behind.
  EXPECT_EQ(Parse(Api("GET", "/workload/v1/stacks/s1/workloads").body)["results"], json::array());
}

// Reads 120 instances in pages of 50, which gives pages of 50, 50 and 20, and follows the end
// cursor from one page to the next.
TEST_F(WorkloadApiTest, PagesThroughInstancesWithCursors) {
  std::string path = CreateWorkload(SampleWorkload());
  // Sets the number of instances directly, far beyond the two replicas the sample allows, so that
  // there is enough to page through.
  ASSERT_EQ(fake_->SetInstanceCount(path, 120), "");
  std::vector<std::string> names;
  std::string after;
  int pages = 0;
  while (true) {
    std::string query = "?page_request.first=50";
    // The cursor is opaque text and may hold characters with a meaning in a query, so it is
    // escaped before it is sent back.
    if (!after.empty()) query += "&page_request.after=" + Escape(after);
    auto r = Api("GET", path + "/instances" + query);
    ASSERT_EQ(r.status, 200) << r.body;
    json page = Parse(r.body);
    ++pages;
    // Counts travel as text in the page information, hence "120" and not 120.
    EXPECT_EQ(page["pageInfo"]["totalCount"], "120");
    // The flags are read with a default of false because an answer may leave them out when they do
    // not hold.
    EXPECT_EQ(page["pageInfo"].value("hasPreviousPage", false), pages > 1);
    for (const auto& i : page["results"]) names.push_back(i["name"]);
    if (!page["pageInfo"].value("hasNextPage", false)) break;
    after = page["pageInfo"]["endCursor"];
    // Ends the test if hasNextPage never clears; without it a faulty cursor could keep the loop
    // running for ever.
    ASSERT_LT(pages, 5);
  }
  EXPECT_EQ(pages, 3);
  ASSERT_EQ(names.size(), 120u);
  // The set drops repeated names, so 120 distinct ones out of 120 mean that no instance was served
  // twice across a page border, and therefore none was missed.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 120u);
  EXPECT_EQ(names.front(), "web-lax-0");
  EXPECT_EQ(names.back(), "web-lax-119");

  // Refused page requests; an empty cursor asks for the first page.
  std::string workload_cursor =
      Parse(Api("GET", "/workload/v1/stacks/s1/workloads").body)["pageInfo"]["endCursor"];
  // The last cursor is a real one taken from the list of workloads. It is refused here because a
  // cursor is only good for the list it came from.
  for (std::string query : std::vector<std::string>{
           "page_request.first=abc", "page_request.first=-1", "page_request.after=not-a-cursor",
           "page_request.after=" + workload_cursor}) {
    auto r = Api("GET", path + "/instances?" + query);
    EXPECT_EQ(r.status, 400) << query << ": " << r.body;
    ExpectStatusRecord(r, 3);
  }
  // With no page size given, 50 of the 120 instances come back.
  json first = Parse(Api("GET", path + "/instances?page_request.after=").body);
  EXPECT_EQ(first["results"].size(), 50u);
  EXPECT_EQ(first["results"][0]["name"], "web-lax-0");

  ASSERT_EQ(fake_->SetInstanceCount(path, 0), "");
  json none = Parse(Api("GET", path + "/instances?page_request.first=50").body);
  EXPECT_EQ(none["results"], json::array());
  // For an empty list the page information holds the count alone, with no cursors and no flags.
  EXPECT_EQ(none["pageInfo"], json({{"totalCount", "0"}}));
}

// With pages of two, the first page is a and b. Removing c before the second page is asked for
// must neither break the cursor nor skip d.
TEST_F(WorkloadApiTest, WorkloadPagesSurviveDeletionsBetweenPages) {
  std::vector<std::string> paths;
  for (const char* name : {"a", "b", "c", "d"}) {
    paths.push_back(CreateWorkload({{"name", name}}));
  }
  json page = Parse(Api("GET", "/workload/v1/stacks/s1/workloads?page_request.first=2").body);
  ASSERT_EQ(page["results"].size(), 2u);
  ASSERT_EQ(fake_->DeleteObject(paths[2]), "");  // "c", the first of the next page
  // This cursor comes from the answer given before the deletion, as a client in the middle of
  // paging would hold it.
  std::string cursor = page["pageInfo"]["endCursor"];
  json next = Parse(Api("GET",
                        "/workload/v1/stacks/s1/workloads?page_request.first=2&"
                        "page_request.after=" +
                            Escape(cursor))
                        .body);
  ASSERT_EQ(next["results"].size(), 1u) << next;
  EXPECT_EQ(next["results"][0]["name"], "d");
  // On the last page the flag is left out instead of being sent as false.
  EXPECT_FALSE(next["pageInfo"].contains("hasNextPage"));
}

// Changes the store without going through the API and checks that API answers follow, as a client
// would see when something else edits its workload.
TEST_F(WorkloadApiTest, ChangesBehindTheClientsBack) {
  std::string path = CreateWorkload(SampleWorkload());
  // This is a JSON merge patch, which differs from the API's own PATCH: the container map is
  // merged member by member, so the command survives the new image, and null removes "targets".
  ASSERT_EQ(fake_->PatchObject(path, R"({"spec":{"containers":{"app":{"image":"nginx:9"}}},
                                         "targets":null})"),
            "");
  json w = Parse(Api("GET", path).body)["workload"];
  EXPECT_EQ(w["spec"]["containers"]["app"]["image"], "nginx:9");
  EXPECT_EQ(w["spec"]["containers"]["app"]["command"], json({"nginx"}));
  EXPECT_FALSE(w.contains("targets"));
  EXPECT_EQ(w["metadata"]["version"], "2");

  // A patch that sets the version itself is taken at its word: the result is "7", not one more.
  ASSERT_EQ(fake_->PatchObject(path, R"({"metadata":{"version":"7"}})"), "");
  EXPECT_EQ(Parse(Api("GET", path).body)["workload"]["metadata"]["version"], "7");

  // A workload planted whole is served and listed like any other.
  std::string planted = "/workload/v1/stacks/s1/workloads/planted-1";
  // The stored record is exactly what is given, so its id and stackId are written to agree with
  // the path it is planted at.
  ASSERT_EQ(fake_->PutObject(planted, R"({"id":"planted-1","name":"p","stackId":"s1"})"), "");
  EXPECT_EQ(Parse(Api("GET", planted).body)["workload"]["name"], "p");
  EXPECT_EQ(Parse(Api("GET", "/workload/v1/stacks/s1/workloads").body)["results"].size(), 2u);

  ASSERT_EQ(fake_->DeleteObject(path), "");
  EXPECT_EQ(Api("GET", path).status, 404);
  // These calls return an error text, empty on success, so a non-empty answer is the expected
  // failure.
  EXPECT_NE(fake_->DeleteObject(path), "") << "nothing left to delete";
  EXPECT_NE(fake_->SetInstanceCount(path, 1), "");
  EXPECT_NE(fake_->PatchObject(planted, "[1]"), "") << "a merge patch is a JSON object";
}

// Follows the single instance of one workload. The instance is compared before the restart,
// because the restart changes its container status.
TEST_F(WorkloadApiTest, InstancesLogsPasswordsAndRestarts) {
  std::string path = CreateWorkload(SampleWorkload());
  json list = Parse(Api("GET", path + "/instances").body);
  ASSERT_EQ(list["results"].size(), 1u);
  json instance = list["results"][0];
  std::string name = instance["name"];
  // The workload's id is the last segment of its path.
  EXPECT_EQ(instance["workloadId"], path.substr(path.rfind('/') + 1));
  EXPECT_EQ(instance["location"]["cityCode"], "LAX");
  EXPECT_EQ(instance["phase"], "RUNNING");
  EXPECT_EQ(instance["containers"]["app"]["env"]["TOKEN"], json::object());
  // An instance that has not been deleted carries this zero date; the member is not left out.
  EXPECT_EQ(instance["deletedAt"], "0001-01-01T00:00:00.000Z");
  // The restart count is missing until the first restart and reads 1 after it.
  EXPECT_FALSE(instance["containerStatuses"][0].contains("restartCount"));

  std::string one = path + "/instances/" + name;
  EXPECT_EQ(Parse(Api("GET", one).body)["instance"], instance);
  EXPECT_EQ(Api("GET", path + "/instances/nope").status, 404);

  EXPECT_EQ(Api("POST", one + "/power/restart").status, 204);
  EXPECT_EQ(Parse(Api("GET", one).body)["instance"]["containerStatuses"][0]["restartCount"], 1);

  std::string password = Parse(Api("GET", one + "/passwords/initial").body)["password"];
  EXPECT_EQ(password.size(), 24u);
  // The second call must give the same password, so it cannot be made up anew for each request.
  EXPECT_EQ(Parse(Api("GET", one + "/passwords/initial").body)["password"], password);

  // Fetches the log with the given query and returns its decoded text. The length check holds
  // because padded base64 comes in groups of four characters.
  auto logs = [&](const std::string& query) {
    auto r = Api("GET", one + "/logs" + query);
    EXPECT_EQ(r.status, 200) << r.body;
    std::string bytes = Parse(r.body).value("bytes", "");
    EXPECT_EQ(bytes.size() % 4, 0u) << "padded base64";
    return DecodeBase64(bytes);
  };
  std::string all = logs("");
  // The log has 20 lines numbered from 1, so the last three are 18, 19 and 20.
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 20) << all;
  EXPECT_EQ(logs("?tail_lines=3"), name + "/app: log line 18\n" + name + "/app: log line 19\n" +
                                       name + "/app: log line 20\n");
  // The limit keeps the start of the log: five bytes are the first five characters of the instance
  // name that opens the first line.
  EXPECT_EQ(logs("?limit_bytes=5&container_name=app"), name.substr(0, 5));
  std::string stamped = logs("?timestamps=true&tail_lines=1");
  // A stamped line starts with the 24 characters of the date-time form and a space before the
  // usual text.
  EXPECT_TRUE(IsTimestamp(stamped.substr(0, 24)) && stamped[24] == ' ') << stamped;
  // The last query is well formed but names a container that the sample does not have.
  for (const char* bad :
       {"?tail_lines=x", "?follow=maybe", "?since_time=yesterday", "?container_name=db"}) {
    auto r = Api("GET", one + "/logs" + bad);
    EXPECT_EQ(r.status, 400) << bad;
    ExpectStatusRecord(r, 3);
  }
}

TEST_F(WorkloadApiTest, BodilessRequestsWithoutContentLengthAreAnsweredAtOnce) {
  // As libcurl sends a POST or PUT given no body: no Content-Length, no Transfer-Encoding.
  std::string path = CreateWorkload(SampleWorkload());
  std::string name = Parse(Api("GET", path + "/instances").body)["results"][0]["name"];
  // Sends a request with no body through libcurl directly and returns the HTTP status, or 0 if no
  // answer came. Setting only the method's name is what keeps libcurl from adding any body
  // headers.
  auto send = [&](const char* method, const std::string& target) {
    CURL* curl = curl_easy_init();
    std::string url = fake_->base_url() + target;
    std::string auth = "Authorization: Bearer " + token_;
    curl_slist* headers = curl_slist_append(nullptr, auth.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, fake_->ca_file().c_str());
    // Keeps proxy settings in the environment from diverting the request.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // If the server waited for a body that never comes, this turns the hang into a status of 0
    // after five seconds, and the comparison fails.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 5000L);
    // Discards the answer's body; returning the full size tells libcurl that it was taken. The
    // plus sign turns the lambda into a plain function pointer, which a variadic call needs.
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK) {
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return status;
  };
  EXPECT_EQ(send("POST", path + "/instances/" + name + "/power/restart"), 204);
  EXPECT_EQ(send("POST", "/workload/v1/stacks/s1/workloads"), 400) << "no workload";
  EXPECT_EQ(send("PUT", path), 400);
  auto journal = fake_->Journal();
  // The three requests above are the newest entries, so the third from the end is the restart. Its
  // missing header proves that the case under test really took place.
  EXPECT_FALSE(journal.end()[-3].Header("Content-Length"));
  EXPECT_EQ(journal.end()[-3].status, 204);
}

TEST_F(WorkloadApiTest, LocationsAndMetrics) {
  json locations = Parse(Api("GET", "/workload/v1/locations?page_request.first=3").body);
  EXPECT_EQ(locations["results"].size(), 3u);
  EXPECT_TRUE(locations["pageInfo"]["hasNextPage"]);
  EXPECT_EQ(locations["results"][0]["cityCode"], "LAX");

  std::string path = CreateWorkload(SampleWorkload());
  std::string id = path.substr(path.rfind('/') + 1);
  // Without dates the metrics come as a vector with one value per series; with a start and an end
  // they come as a matrix with a list of values.
  json vector = Parse(Api("GET", "/workload/v1/stacks/s1/metrics").body);
  EXPECT_EQ(vector["status"], "SUCCESS");
  ASSERT_EQ(vector["data"]["vector"]["results"].size(), 1u);
  json series = vector["data"]["vector"]["results"][0];
  EXPECT_EQ(series["metric"]["workload_id"], id);
  EXPECT_TRUE(series["value"]["unixTime"].is_string());
  EXPECT_TRUE(series["value"]["value"].is_string());

  json matrix = Parse(Api("GET",
                          "/workload/v1/stacks/s1/metrics?start_date=2024-01-01T00:00:00.000Z"
                          "&end_date=2024-01-01T01:00:00.000Z&type=REQUESTS&workload_id=" +
                              id)
                          .body);
  json values = matrix["data"]["matrix"]["results"][0]["values"];
  // Thirteen points over one hour fit five-minute steps with both ends counted: 60 / 5 + 1. The
  // first is the start date in Unix seconds, sent as text.
  EXPECT_EQ(values.size(), 13u);
  EXPECT_EQ(values[0]["unixTime"], "1704067200");
  EXPECT_EQ(matrix["data"]["matrix"]["results"][0]["metric"]["type"], "REQUESTS");

  // The second query has two valid dates in the wrong order.
  for (const char* bad :
       {"?start_date=monday", "?start_date=2024-01-02T00:00:00Z&end_date=2024-01-01T00:00:00Z"}) {
    auto r = Api("GET", std::string("/workload/v1/stacks/s1/metrics") + bad);
    EXPECT_EQ(r.status, 400) << bad;
  }
}

// Works on images addressed by family and tag. The counts below depend on the exact set created so
// far: two of ubuntu and one of debian.
TEST_F(WorkloadApiTest, VirtualMachineImages) {
  const std::string base = "/workload/v1/stacks/s1/images";
  auto create = Api("POST", base + "/ubuntu/22.04",
                    json{{"image", {{"description", "LTS"}, {"licenses", {"gpl"}}}}});
  ASSERT_EQ(create.status, 200) << create.body;
  json image = Parse(create.body)["image"];
  EXPECT_EQ(image["family"], "ubuntu");
  EXPECT_EQ(image["tag"], "22.04");
  EXPECT_EQ(image["status"], "READY");
  EXPECT_EQ(image["conditions"][0]["status"], "TRUE");
  EXPECT_EQ(Api("POST", base + "/ubuntu/22.04", json::object()).status, 409);
  // The path already gives the tag, and a body that names another one is refused.
  EXPECT_EQ(Api("POST", base + "/ubuntu/24.04", json{{"image", {{"tag", "x"}}}}).status, 400);
  EXPECT_EQ(Api("POST", base + "/ubuntu/24.04",
                json{{"instanceVolumeSource", {{"workloadId", "missing"}}}})
                .status,
            400);
  // This tag was refused twice just above, so the success here also shows that those attempts
  // created nothing.
  ASSERT_EQ(Api("POST", base + "/ubuntu/24.04", json::object()).status, 200);
  ASSERT_EQ(Api("POST", base + "/debian/12", json::object()).status, 200);

  EXPECT_EQ(Parse(Api("GET", base).body)["results"].size(), 3u);
  EXPECT_EQ(Parse(Api("GET", base + "/ubuntu").body)["results"].size(), 2u);
  EXPECT_EQ(Parse(Api("GET", base + "/ubuntu/22.04").body)["image"], image);

  auto updated = Api("PATCH", base + "/ubuntu/22.04",
                     json{{"image", {{"description", "new"}, {"id", "ignored"}}}});
  ASSERT_EQ(updated.status, 200) << updated.body;
  EXPECT_EQ(Parse(updated.body)["image"]["description"], "new");
  EXPECT_EQ(Parse(updated.body)["image"]["id"], image["id"]);

  auto deprecated = Api("PUT", base + "/ubuntu/22.04/deprecation",
                        json{{"deprecationDate", "2020-01-01T00:00:00.000Z"}});
  ASSERT_EQ(deprecated.status, 200) << deprecated.body;
  // Dates that were not sent are filled with the zero date.
  EXPECT_EQ(Parse(deprecated.body)["image"]["deprecation"],
            json({{"deletionDate", "0001-01-01T00:00:00.000Z"},
                  {"deprecationDate", "2020-01-01T00:00:00.000Z"},
                  {"obsoletionDate", "0001-01-01T00:00:00.000Z"}}));
  // The deprecation date lies in the past, so the image counts as deprecated at once. That leaves
  // one deprecated image of three, and one ubuntu image that is not.
  EXPECT_EQ(Parse(Api("GET", base + "?deprecated=true").body)["results"].size(), 1u);
  EXPECT_EQ(Parse(Api("GET", base + "/ubuntu?deprecated=false").body)["results"].size(), 1u);
  EXPECT_EQ(Api("GET", base + "?deprecated=sometimes").status, 400);
  EXPECT_EQ(Api("PUT", base + "/ubuntu/22.04/deprecation", json{{"deletionDate", "soon"}}).status,
            400);

  EXPECT_EQ(Api("DELETE", base + "/debian/12").status, 204);
  EXPECT_EQ(Api("GET", base + "/debian/12").status, 404);
  // Deleting a family removes all its tags together. The second attempt finds none and gets 404.
  EXPECT_EQ(Api("DELETE", base + "/ubuntu").status, 204);
  EXPECT_EQ(Api("DELETE", base + "/ubuntu").status, 404);
  EXPECT_EQ(Parse(Api("GET", base).body)["results"], json::array());
}

}  // namespace
}  // namespace veltorune::fake_api::testing
