// Faults armed through the control interface, concurrent clients, and input the fake must
// survive.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "test/fake_api/fake_api_test_util.h"

namespace veltorune::fake_api::testing {
namespace {

using FaultTest = FakeApiTest;

// Checks how the fake behaves when told to misbehave, when many clients call at once and when
// requests are malformed. Fault tests arm a fault with ArmFault, send ordinary calls through Api
// and, in places, compare the answer with the newest journal entry. ArmFault and ClearFaults
// return an empty string on success and an error text otherwise. Armed faults and the journal live
// in the fake, so the order of calls matters: a matching request uses up a fault, and a later
// request adds its own journal entry. The fixture starts a fresh fake for each test, so no fault
// outlasts the test that armed it.
constexpr const char* kLocations = "/workload/v1/locations";

// Each case sends two GETs: the first must meet the fault, the second must get the normal 200. No
// case sets a count, so the default has to cover exactly one request; a larger one would leak into
// the next case.
TEST_F(FaultTest, AnswersWithTheArmedStatusAndBodyThenNormally) {
  struct Case {
    const char* name;
    Fault fault;
    long status;
    std::string body;  // exact body; empty with `record` set: a status record
    int record = -1;   // expected status record code
  };
  // An omitted body and an empty one differ: 404 with no body set gets a generated record with
  // code 5, while 401 with an explicit "" goes out empty. Broken JSON and unknown details are sent
  // exactly as given. Both wildcard paths match the locations path, ** across several segments and
  // * for the last one.
  const Case cases[] = {
      {"malformed JSON",
       {.path = kLocations, .status = 500, .body = "{\"code\":"},
       500,
       "{\"code\":"},
      {"empty body", {.path = kLocations, .status = 401, .body = ""}, 401, ""},
      {"default record", {.path = kLocations, .status = 404}, 404, "", 5},
      {"detail without @type",
       {.path = "/workload/**",
        .status = 400,
        .body = R"({"code":3,"message":"bad","details":[{"requestId":"r"}]})"},
       400,
       R"({"code":3,"message":"bad","details":[{"requestId":"r"}]})"},
      {"detail of unknown @type",
       {.path = "/workload/v1/*",
        .status = 503,
        .body = R"({"code":14,"message":"x","details":[{"@type":"veltorune.rpc.Nope"}]})"},
       503,
       R"({"code":14,"message":"x","details":[{"@type":"veltorune.rpc.Nope"}]})"},
      {"success of another kind", {.path = kLocations, .status = 204}, 204, ""},
  };
  for (const auto& c : cases) {
    int64_t id = 0;
    ASSERT_EQ(fake_->ArmFault(c.fault, &id), "") << c.name;
    auto r = Api("GET", kLocations);
    EXPECT_EQ(r.status, c.status) << c.name;
    // The default of -1 marks a case without an expected record, so its body is compared exactly,
    // even when it should be empty.
    if (c.record >= 0) {
      ExpectStatusRecord(r, c.record);
    } else {
      EXPECT_EQ(r.body, c.body) << c.name;
    }
    // Read before the follow-up GET, whose own entry would otherwise be the one that back()
    // returns.
    EXPECT_EQ(fake_->Journal().back().fault, id) << c.name;
    EXPECT_EQ(fake_->Journal().back().status, c.status) << c.name;
    EXPECT_EQ(Api("GET", kLocations).status, 200) << c.name << ": the fault is used up";
  }
}

TEST_F(FaultTest, MatchesMethodAndPathSkipsAndCounts) {
  // Of the four GETs on the workload, the first is skipped, the second and third use the count of
  // 2, and the fourth finds the fault spent: 200, 500, 500, 200.
  ASSERT_EQ(fake_->ArmFault({.method = "GET",
                             .path = "/workload/v1/stacks/*/workloads/*",
                             .skip = 1,
                             .count = 2,
                             .status = 500,
                             .headers = {{"Retry-After", "3"}}}),
            "");
  std::string path = CreateWorkload({{"name", "w"}});  // a POST on another path: not met
  EXPECT_EQ(Api("DELETE", path + "/instances").status, 405) << "other method: not met";
  std::vector<long> statuses;
  for (int i = 0; i < 4; ++i) statuses.push_back(Api("GET", path).status);
  EXPECT_EQ(statuses, (std::vector<long>{200, 500, 500, 200}));
  EXPECT_EQ(Api("GET", path + "/instances").status, 200) << "* stays within a segment";

  // With a count of 100, one GET leaves the fault armed, so the 200 at the end comes from
  // ClearFaults and not from the count running out.
  ASSERT_EQ(fake_->ArmFault({.path = "**", .count = 100, .status = 502}), "");
  auto r = Api("GET", path);
  EXPECT_EQ(r.status, 502);
  ExpectStatusRecord(r, 2);
  ASSERT_EQ(fake_->ClearFaults(), "");
  EXPECT_EQ(Api("GET", path).status, 200);
}

TEST_F(FaultTest, DelaysAndDropsConnections) {
  ASSERT_EQ(fake_->ArmFault({.path = kLocations, .delay_ms = 300}), "");
  auto start = std::chrono::steady_clock::now();
  auto slow = Api("GET", kLocations);
  // Only a lower bound is checked, so a slow machine cannot fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(slow.status, 200) << "a delay alone ends in the normal answer";

  ASSERT_EQ(fake_->ArmFault({.path = kLocations, .drop = true}), "");
  auto dropped = Api("GET", kLocations);
  // Status 0 means that no HTTP answer arrived; the journal keeps 0 for the request too.
  EXPECT_EQ(dropped.status, 0);
  EXPECT_FALSE(dropped.error.empty());
  EXPECT_EQ(fake_->Journal().back().status, 0);
  EXPECT_EQ(Api("GET", kLocations).status, 200);

  // Carried out, then dropped: the create is stored though no answer came back.
  ASSERT_EQ(fake_->ArmFault({.method = "POST", .path = "**", .drop_after = true}), "");
  auto stored = Api("POST", "/workload/v1/stacks/s1/workloads",
                    json{{"workload", {{"name", "kept"}, {"slug", "kept"}}}});
  EXPECT_EQ(stored.status, 0);
  EXPECT_EQ(fake_->Journal().back().status, 0);
  // The fault is for POST and already spent, so this GET reads the store normally.
  auto list = Api("GET", "/workload/v1/stacks/s1/workloads");
  EXPECT_NE(list.body.find("\"kept\""), std::string::npos) << list.body;

  // The token endpoint meets faults like any other path.
  ASSERT_EQ(fake_->ArmFault({.path = "/identity/v1/oauth2/token", .status = 500}), "");
  std::string error;
  // An empty token signals failure. The second call succeeds because the fault covered one
  // request; the token that Api sends was fetched in SetUp and is not affected.
  EXPECT_EQ(fake_->FetchToken(&error), "");
  EXPECT_NE(fake_->FetchToken(), "");
}

TEST_F(FaultTest, RefusesFaultsItCannotArm) {
  // Besides the missing path and the missing effect, the list holds values out of range (a count
  // of 0, status 99, a negative delay) and drop_after combined with a status or with drop, which
  // would ask for two outcomes of one request.
  const Fault bad[] = {
      {.path = ""},
      {.path = "**"},  // neither status, delay nor drop
      {.path = "**", .count = 0, .status = 500},
      {.path = "**", .status = 99},
      {.path = "**", .status = 500, .delay_ms = -1},
      {.path = "**", .status = 500, .drop_after = true},
      {.path = "**", .drop = true, .drop_after = true},
  };
  for (const auto& f : bad) EXPECT_NE(fake_->ArmFault(f), "") << f.path << " " << f.status;
  // Posts truncated JSON straight to the control path, which ArmFault cannot do from a Fault. The
  // token is empty, so the control path answers 400 for the body without asking for a bearer.
  auto raw = fake_->Call("POST", "/_fake/faults", "{\"path\":", "");
  EXPECT_EQ(raw.status, 400);
}

TEST_F(FaultTest, ConcurrentClientsGetConsistentAnswers) {
  constexpr int kThreads = 16, kRounds = 10;
  std::atomic<int> failures{0};
  // One list per thread, sized before any thread starts, so each thread appends to its own without
  // a lock.
  std::vector<std::vector<std::string>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop goes on changing it; the rest is captured by reference and
    // outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        auto created = Api("POST", "/workload/v1/stacks/s1/workloads",
                           json{{"workload", {{"name", "w" + std::to_string(t)}}}});
        std::string id = Parse(created.body)["workload"].value("id", "");
        std::string path = "/workload/v1/stacks/s1/workloads/" + id;
        auto got = Api("GET", path);
        // The && chain stops at the first failure, so the PATCH is sent only after a good create
        // and GET. The journal count below relies on all three requests in each round.
        bool ok = created.status == 200 && got.status == 200 &&
                  Parse(got.body)["workload"]["name"] == "w" + std::to_string(t) &&
                  Api("PATCH", path, json{{"workload", {{"slug", "s"}}}}).status == 200;
        if (!ok) ++failures;
        ids[t].push_back(id);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0);
  // The set drops duplicates, so an id given out twice would leave fewer than 16 * 10 = 160
  // entries.
  std::set<std::string> unique;
  for (const auto& list : ids) unique.insert(list.begin(), list.end());
  EXPECT_EQ(unique.size(), size_t(kThreads * kRounds));
  auto journal = fake_->Journal();
  // One token request from SetUp plus 3 * 160 calls gives 481 entries. The list request below
  // comes after this snapshot and is not in it.
  EXPECT_EQ(journal.size(), size_t(1 + 3 * kThreads * kRounds));
  std::set<int64_t> seqs;
  for (const auto& e : journal) seqs.insert(e.seq);
  EXPECT_EQ(seqs.size(), journal.size());
  json all = Parse(Api("GET", "/workload/v1/stacks/s1/workloads?page_request.first=1000").body);
  EXPECT_EQ(all["results"].size(), size_t(kThreads * kRounds));
}

// Terraform opens ten and more connections at once. A connection the listen queue has no room for
// loses its SYN and waits a second for the retry; with room for all, the kernel completes every
// handshake at once, whether or not the fake has accepted them yet.
TEST_F(FaultTest, ABurstOfConnectionsFindsRoomInTheListenQueue) {
  constexpr int kBurst = 100;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(fake_->port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<pollfd> fds;
  for (int i = 0; i < kBurst; ++i) {
    // Non-blocking, so connect returns without waiting and the handshakes are under way together;
    // blocking sockets would connect one after another and form no burst.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    ASSERT_TRUE(rc == 0 || errno == EINPROGRESS) << std::strerror(errno);
    fds.push_back({fd, POLLOUT, 0});
  }
  // Well below the one second of a SYN retry.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
  int connected = 0;
  // The polls share one deadline instead of getting 700 ms each. A socket reached late still
  // counts if its handshake is done, since poll with a timeout of 0 reports the current state.
  for (auto& p : fds) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    int err = -1;
    socklen_t len = sizeof err;
    // The clamp to 0 matters because poll waits without limit on a negative timeout. POLLOUT also
    // fires for a failed connect, so SO_ERROR has to confirm success.
    if (::poll(&p, 1, std::max<int>(0, static_cast<int>(left.count()))) == 1 &&
        ::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) {
      ++connected;
    }
  }
  for (auto& p : fds) ::close(p.fd);
  EXPECT_EQ(connected, kBurst);
  EXPECT_EQ(Api("GET", kLocations).status, 200);
}

TEST_F(FaultTest, BadInputGetsAStatusRecordAndNeverStopsTheFake) {
  struct Case {
    const char* method;
    std::string path;
    std::string body;
    long status;
  };
  // The escapes fail in different ways: %zz is not hex, %2e%2e decodes to "..", and %ff%fe is not
  // UTF-8. The first binary body passes its length of 4 because it holds a NUL, at which a plain C
  // string would end.
  const Case cases[] = {
      {"GET", "/workload/v1/stacks/s%zz/workloads", "", 400},
      {"GET", "/workload/v1/stacks/%2e%2e/workloads", "", 400},
      {"GET", "/workload/v1/stacks/%ff%fe/workloads", "", 400},
      {"GET", "/workload/v1/stacks//workloads", "", 400},
      {"GET", "/workload/v1/stacks/s1/workloads/", "", 400},
      {"GET", "/", "", 404},
      {"GET", "/workload/v2/things", "", 404},
      {"DELETE", "/workload/v1/stacks/s1/workloads", "", 405},
      {"OPTIONS", "/workload/v1/locations", "", 405},
      {"POST", "/workload/v1/stacks/s1/workloads", std::string("\xff\xfe\x00{", 4), 400},
      {"POST", "/workload/v1/stacks/s1/workloads", "{\"workload\":{\"name\":\"\xc3\x28\"}}", 400},
      {"POST", "/workload/v1/stacks/s1/workloads", std::string(17 * 1024 * 1024, ' '), 413},
      {"GET", "/workload/v1/stacks/s1/workloads/" + std::string(9000, 'a'), "", 414},
      {"POST", "/_fake/faults", "", 400},
      {"GET", "/_fake/nothing/here", "", 404},
      {"GET", "/_fake/journal?since=x", "", 400},
  };
  for (const auto& c : cases) {
    auto r = Api(c.method, c.path, c.body);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path.substr(0, 60) << ": " << r.body;
    // Parse returns a discarded value for text that is not JSON, and contains is false on it, so
    // this also catches a plain-text error page.
    EXPECT_TRUE(Parse(r.body).contains("code")) << c.path.substr(0, 60) << ": " << r.body;
  }
  EXPECT_EQ(fake_->Call("GET", "/_fake/health").status, 200);
  EXPECT_EQ(Api("HEAD", kLocations).status, 200);
}

}  // namespace
}  // namespace veltorune::fake_api::testing
