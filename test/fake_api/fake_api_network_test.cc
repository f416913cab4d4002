// The fake's networking API over HTTPS: networks, subnets, routes and network policies through
// their lives, the members the platform fills, body checks, paging, 404s and drift.
#include "test/fake_api/fake_api_test_util.h"

namespace veltorune::fake_api::testing {
namespace {

// Drives the networking API through create, read, replace, patch and delete, and checks both the
// answers and what is stored afterwards. Networks and policies sit directly under a stack, while
// subnets and routes need an existing network in their path, so tests create that network first
// and build the paths from its id. Ids, slugs, versions and statuses come back from the fake,
// which is why most tests parse the create answer before going on. Versions are strings that start
// at "1" and rise with each accepted write, so the expected numbers depend on the order of calls.
constexpr const char* kNetworks = "/ipam/v1/stacks/s1/networks";
constexpr const char* kPolicies = "/ipam/v1/stacks/s1/network_policies";

// Adds helpers for the parts that subnet and route tests share: a network to live under, and the
// paths below it.
class NetworkApiTest : public FakeApiTest {
 protected:
  // Creates a network in stack "s1"; its id.
  std::string CreateNetwork(const std::string& slug) {
    // The create body is the bare network, whereas the answer wraps it in "network". The status
    // check is an EXPECT because ASSERT cannot be used in a function that returns a value; after a
    // failure the id may be empty.
    auto r = Api("POST", kNetworks,
                 json{{"name", "net " + slug}, {"slug", slug}, {"rootSubnet", "10.0.0.0/16"}});
    EXPECT_EQ(r.status, 200) << r.body;
    return Parse(r.body)["network"].value("id", "");
  }
  // Subnets and routes are served under v1alpha although their network is under v1; the same
  // network id is valid in both. A kind ending in a slash, such as "subnets/", lets the caller
  // append an id.
  static std::string Below(const std::string& network, const std::string& kind) {
    return "/ipam/v1alpha/stacks/s1/networks/" + network + "/" + kind;
  }
};

TEST_F(NetworkApiTest, ANetworksLife) {
  auto created = Api("POST", kNetworks,
                     json{{"name", "Main Net"},
                          {"rootSubnet", "10.0.0.0/16"},
                          {"metadata", {{"labels", {{"a", "1"}}}, {"version", "7"}}}});
  ASSERT_EQ(created.status, 200) << created.body;
  // The slug was not sent, so it is derived from the name: "Main Net" becomes "main-net". The
  // version "7" in the body is ignored and the new record starts at "1".
  json n = Parse(created.body)["network"];
  std::string id = n["id"];
  EXPECT_EQ(n["stackId"], "s1");
  EXPECT_EQ(n["slug"], "main-net");
  EXPECT_EQ(n["ipFamilies"],
            json::array({"IPv4"}));  // what the platform chooses when none is given
  EXPECT_TRUE(n["virtualNetworkIdentifier"].is_number_integer()) << n;
  EXPECT_EQ(n["metadata"]["version"], "1");
  EXPECT_TRUE(n["metadata"].contains("createdAt") && n["metadata"].contains("updatedAt")) << n;
  std::string path = std::string(kNetworks) + "/" + id;
  // Compares the whole record, so a GET must return the generated members, timestamps included,
  // just as the create did.
  EXPECT_EQ(Parse(Api("GET", path).body)["network"], n);

  // PATCH changes the name and replaces labels and annotations; the version moves on.
  auto patched = Api(
      "PATCH", path,
      json{{"name", "renamed"}, {"metadata", {{"annotations", {{"k", "v"}}}, {"version", "1"}}}});
  ASSERT_EQ(patched.status, 200) << patched.body;
  // Members left out at the top level, such as rootSubnet, keep their values, but labels vanish
  // because the metadata sent held annotations alone. The version "1" in the body matched the
  // stored one, so the write was accepted and the version became "2".
  json p = Parse(patched.body)["network"];
  EXPECT_EQ(p["name"], "renamed");
  EXPECT_EQ(p["rootSubnet"], "10.0.0.0/16");
  EXPECT_EQ(p["metadata"]["version"], "2");
  EXPECT_FALSE(p["metadata"].contains("labels")) << p;
  EXPECT_EQ(p["metadata"]["annotations"], json({{"k", "v"}}));
  EXPECT_EQ(p["metadata"]["createdAt"], n["metadata"]["createdAt"]);
  // The same version "1" that was accepted a moment ago is now behind the stored "2", so the write
  // is refused with 409 and record code 10.
  auto stale = Api("PATCH", path, json{{"metadata", {{"version", "1"}}}});
  EXPECT_EQ(stale.status, 409) << stale.body;
  ExpectStatusRecord(stale, 10);

  // Deleting the network takes its subnets with it.
  auto subnet = Api("POST", Below(id, "subnets"),
                    json{{"subnet", {{"name", "a"}, {"prefix", "10.0.1.0/24"}}}});
  ASSERT_EQ(subnet.status, 200) << subnet.body;
  EXPECT_EQ(Api("DELETE", path).status, 204);
  for (const std::string& gone : {path, Below(id, "subnets")}) {
    auto r = Api("GET", gone);
    EXPECT_EQ(r.status, 404) << gone;
    ExpectStatusRecord(r, 5);
  }
  std::string ignored;
  // The list above answers 404 because its network is gone. GetObject asks for the subnet itself,
  // and its error text shows that no orphan was left in the store.
  EXPECT_NE(fake_->GetObject(Below(id, "subnets/") + Parse(subnet.body)["subnet"].value("id", ""),
                             &ignored),
            "");
  EXPECT_EQ(Api("DELETE", path).status, 404);
}

TEST_F(NetworkApiTest, SubnetsAndRoutesLiveUnderTheirNetwork) {
  // The slug "core" comes back further down, in the annotation that the fake puts on routes.
  std::string net = CreateNetwork("core");
  // Nothing under a network that does not exist.
  for (const auto& [method, kind] : {std::pair{"POST", "subnets"}, std::pair{"GET", "routes"}}) {
    auto r = Api(method, Below("nope", kind), json{{"subnet", {{"name", "a"}}}});
    EXPECT_EQ(r.status, 404) << method << " " << kind << r.body;
  }

  auto s = Api("POST", Below(net, "subnets"),
               json{{"subnet", {{"name", "a"}, {"prefix", "10.0.1.0/24"}, {"networkId", net}}}});
  ASSERT_EQ(s.status, 200) << s.body;
  json subnet = Parse(s.body)["subnet"];
  EXPECT_EQ(subnet["networkId"], net);
  EXPECT_EQ(subnet["stackId"], "s1");
  std::string subnet_path = Below(net, "subnets/") + subnet["id"].get<std::string>();
  // An id in the body is accepted when it equals the one in the path.
  auto put =
      Api("PUT", subnet_path,
          json{{"subnet", {{"name", "b"}, {"prefix", "10.0.2.0/24"}, {"id", subnet["id"]}}}});
  ASSERT_EQ(put.status, 200) << put.body;
  EXPECT_EQ(Parse(put.body)["subnet"]["prefix"], "10.0.2.0/24");
  EXPECT_EQ(Parse(put.body)["subnet"]["slug"], "a");  // kept when the replacement has none
  EXPECT_EQ(Parse(put.body)["subnet"]["metadata"]["version"], "2");
  // The create above passed with the right networkId. Here "x" contradicts the network in the
  // path, so the answer is 400 and names the member by its full path.
  auto elsewhere =
      Api("PUT", subnet_path,
          json{{"subnet", {{"name", "b"}, {"prefix", "10.0.2.0/24"}, {"networkId", "x"}}}});
  EXPECT_EQ(elsewhere.status, 400);
  EXPECT_NE(elsewhere.body.find("subnet.networkId"), std::string::npos) << elsewhere.body;

  // The platform fills a route's statuses and its network-slug annotation, on every write.
  json route = {
      {"name", "r"},
      {"destinationPrefixes", {"0.0.0.0/0"}},
      {"gatewaySelectors",
       {{{"interfaceSelectors", {{{"key", "role"}, {"operator", "In"}, {"values", {"gw"}}}}}}}},
      {"metadata", {{"annotations", {{"team", "x"}}}}}};
  auto r = Api("POST", Below(net, "routes"), json{{"route", route}});
  ASSERT_EQ(r.status, 200) << r.body;
  json got = Parse(r.body)["route"];
  EXPECT_EQ(got["networkId"], net);
  // The client's annotation and the filled one stand side by side; the value "core" is the slug of
  // the parent network.
  EXPECT_EQ(got["metadata"]["annotations"],
            json({{"team", "x"}, {"veltorune.com/network-slug", "core"}}));
  ASSERT_EQ(got["statuses"].size(), 1u) << got;
  EXPECT_EQ(got["statuses"][0]["state"], "RUNNING");
  std::string route_path = Below(net, "routes/") + got["id"].get<std::string>();
  // Without gateway selectors the state must change from RUNNING to NO_GATEWAY. Emptying the
  // metadata drops "team", while the network-slug annotation returns although the client did not
  // send it.
  route.erase("gatewaySelectors");
  route["metadata"] = json::object();
  auto replaced = Api("PUT", route_path, json{{"route", route}});
  ASSERT_EQ(replaced.status, 200) << replaced.body;
  got = Parse(replaced.body)["route"];
  EXPECT_EQ(got["metadata"]["annotations"], json({{"veltorune.com/network-slug", "core"}}));
  EXPECT_EQ(got["statuses"][0]["state"], "NO_GATEWAY");
  EXPECT_EQ(Parse(Api("GET", route_path).body)["route"], got);
  EXPECT_EQ(Api("DELETE", route_path).status, 204);
  auto missing = Api("GET", route_path);
  EXPECT_EQ(missing.status, 404);
  ExpectStatusRecord(missing, 5);
}

TEST_F(NetworkApiTest, ANetworkPolicysLife) {
  // The policy nests deeply on purpose: the empty "icmp" object must survive the round trip, and
  // an explicit null for "egress" must be accepted.
  json policy = json::parse(R"({
    "name": "web", "description": "d",
    "spec": {"priority": 10, "policyTypes": ["INGRESS"],
             "instanceSelectors": [{"key": "app", "operator": "In", "values": ["web"]}],
             "ingress": [{"action": "ALLOW",
                          "from": {"ipBlock": [{"cidr": "10.0.0.0/8", "except": ["10.1.0.0/16"]}]},
                          "protocols": {"icmp": {}, "tcp": {"destinationPorts": ["80"]}}}],
             "egress": null}
  })");
  auto created = Api("POST", kPolicies, json{{"networkPolicy", policy}});
  ASSERT_EQ(created.status, 200) << created.body;
  json got = Parse(created.body)["networkPolicy"];
  EXPECT_EQ(got["stackId"], "s1");
  EXPECT_EQ(got["spec"]["ingress"], policy["spec"]["ingress"]);
  std::string path = std::string(kPolicies) + "/" + got["id"].get<std::string>();

  // Reuses the same document for both PUTs, first with the id from the path, which is accepted,
  // then with another id, which is refused with 400.
  policy["id"] = got["id"];
  policy["spec"]["priority"] = 20;
  auto put = Api("PUT", path, json{{"networkPolicy", policy}});
  ASSERT_EQ(put.status, 200) << put.body;
  EXPECT_EQ(Parse(put.body)["networkPolicy"]["spec"]["priority"], 20);
  EXPECT_EQ(Parse(put.body)["networkPolicy"]["metadata"]["version"], "2");
  policy["id"] = "another";
  EXPECT_EQ(Api("PUT", path, json{{"networkPolicy", policy}}).status, 400);

  // A change behind the client's back moves the version on; a deletion makes the API answer 404.
  ASSERT_EQ(fake_->PatchObject(path, R"({"description":"drifted"})"), "");
  json drifted = Parse(Api("GET", path).body)["networkPolicy"];
  EXPECT_EQ(drifted["description"], "drifted");
  // The create gave "1", the PUT "2" and PatchObject "3"; the refused PUT in between did not
  // count.
  EXPECT_EQ(drifted["metadata"]["version"], "3");
  ASSERT_EQ(fake_->DeleteObject(path), "");
  EXPECT_EQ(Api("GET", path).status, 404);
  EXPECT_EQ(Api("DELETE", path).status, 404);
}

// Bodies are checked member by member: each refusal is 400 and names the member.
TEST_F(NetworkApiTest, RefusesBodiesThatAreNotTheRecords) {
  // Gives the subnet and route cases a real parent, so their refusals are 400 for the body and not
  // 404 for the path. It is also the one network counted at the end.
  std::string net = CreateNetwork("core");
  struct Case {
    std::string path;
    json body;
    std::string field;
  };
  // Violations are named by their path in the body with indexes from zero: in {"IPv4", "ipv6"} the
  // first entry is good, so the field is ipFamilies[1]. Enum values are case-sensitive, a prefix
  // length of 33 exceeds the 32 bits of IPv4, and the priority 2147483648 is one more than a
  // signed 32-bit integer can hold.
  const Case cases[] = {
      {kNetworks, {{"name", "n"}, {"rootSubnet", "10.0.0.0/16"}, {"colour", "red"}}, "colour"},
      {kNetworks,
       {{"name", "n"}, {"rootSubnet", "10.0.0.0/16"}, {"ipFamilies", {"IPv4", "ipv6"}}},
       "ipFamilies[1]"},
      {kNetworks, {{"name", "n"}, {"rootSubnet", "10.0.0.0/33"}}, "rootSubnet"},
      {kNetworks, {{"rootSubnet", "10.0.0.0/16"}}, "name"},
      {kNetworks, {{"name", "n"}, {"rootSubnet", "10.0.0.0/16"}, {"id", "x"}}, "id"},
      {Below(net, "subnets"),
       {{"subnet", {{"name", "a"}, {"prefix", "not a cidr"}}}},
       "subnet.prefix"},
      {Below(net, "subnets"), {{"subnet", {{"name", "a"}, {"prefix", 24}}}}, "subnet.prefix"},
      {Below(net, "routes"),
       {{"route", {{"name", "r"}, {"statuses", {{{"state", "running"}}}}}}},
       "route.statuses[0].state"},
      {Below(net, "routes"),
       {{"route", {{"name", "r"}, {"destinationPrefixes", {"0.0.0.0/0", "x"}}}}},
       "route.destinationPrefixes[1]"},
      {Below(net, "routes"),
       {{"route", {{"name", "r"}, {"gatewaySelectors", {{{"interfaceSelector", json::array()}}}}}}},
       "route.gatewaySelectors[0].interfaceSelector"},
      {kPolicies,
       {{"networkPolicy", {{"name", "p"}, {"spec", {{"policyTypes", {"INGRESS", "Egress"}}}}}}},
       "networkPolicy.spec.policyTypes[1]"},
      {kPolicies,
       {{"networkPolicy", {{"name", "p"}, {"spec", {{"ingress", {{{"action", "Allow"}}}}}}}}},
       "networkPolicy.spec.ingress[0].action"},
      {kPolicies,
       {{"networkPolicy", {{"name", "p"}, {"spec", {{"priority", 2147483648LL}}}}}},
       "networkPolicy.spec.priority"},
      {kPolicies,
       {{"networkPolicy",
         {{"name", "p"}, {"spec", {{"egress", {{{"protocols", {{"icmp", {{"type", 8}}}}}}}}}}}}},
       "networkPolicy.spec.egress[0].protocols.icmp.type"},
  };
  for (const auto& c : cases) {
    auto r = Api("POST", c.path, c.body);
    EXPECT_EQ(r.status, 400) << c.path << " " << c.body.dump() << "\n" << r.body;
    json details = Parse(r.body)["details"];
    bool named = false;
    // Details can hold records of other kinds, so the search goes through them all and treats one
    // without fieldViolations as an empty list.
    for (const auto& d : details) {
      for (const auto& v : d.value("fieldViolations", json::array())) {
        named = named || v.value("field", "") == c.field;
      }
    }
    EXPECT_TRUE(named) << c.field << " not named in " << r.body;
  }
  // Several cases post to the networks path; a count of 1 shows that none of them stored anything
  // before being refused.
  EXPECT_EQ(Parse(Api("GET", kNetworks).body)["results"].size(), 1u);
}

TEST_F(NetworkApiTest, ListsArePagedAndKeptPerStack) {
  std::vector<std::string> ids;
  // Networks are listed in the order of creation, which the index checks below rely on.
  for (const char* slug : {"a", "b", "c"}) ids.push_back(CreateNetwork(slug));
  auto first = Parse(Api("GET", std::string(kNetworks) + "?page_request.first=2").body);
  ASSERT_EQ(first["results"].size(), 2u) << first;
  EXPECT_EQ(first["results"][1]["id"], ids[1]);
  EXPECT_EQ(first["pageInfo"]["hasNextPage"], true);
  EXPECT_EQ(first["pageInfo"]["totalCount"], "3");
  // With a page size of 2, the three networks split into two and one. The cursor is escaped
  // because it goes into a query string and its characters are up to the fake.
  auto second =
      Parse(Api("GET", std::string(kNetworks) + "?page_request.first=2&page_request.after=" +
                           Escape(first["pageInfo"]["endCursor"]))
                .body);
  ASSERT_EQ(second["results"].size(), 1u) << second;
  EXPECT_EQ(second["results"][0]["id"], ids[2]);
  // On the last page the member is left out instead of being sent as false.
  EXPECT_FALSE(second["pageInfo"].contains("hasNextPage"));
  EXPECT_EQ(Api("GET", std::string(kNetworks) + "?page_request.after=bogus").status, 400);

  // A stack without networks gives an empty list, not 404, while an id from "s1" is not found when
  // asked for under "s2".
  EXPECT_EQ(Parse(Api("GET", "/ipam/v1/stacks/s2/networks").body)["results"], json::array());
  EXPECT_EQ(Api("GET", "/ipam/v1/stacks/s2/networks/" + ids[0]).status, 404);
  EXPECT_EQ(Parse(Api("GET", kPolicies).body)["results"], json::array());
}

TEST_F(NetworkApiTest, NeedsABearerToken) {
  // Call is used directly because Api would add the fixture's token; without one the answer is 401
  // with record code 16.
  auto r = fake_->Call("GET", kNetworks);
  EXPECT_EQ(r.status, 401);
  ExpectStatusRecord(r, 16);
}

}  // namespace
}  // namespace veltorune::fake_api::testing
