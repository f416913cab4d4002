// The network policy's resource data into the exact request JSON (rules, protocol blocks with
// and without ports, the empty blocks, host rules with selectors and CIDRs, the 32-bit
// priority), and the API's policy JSON back into state (absent and null parts, the held empty
// protocol block), each conversion also taken there and back.
#include "provider/structure_compute_network_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/format.h"
#include "openapi/record.h"
#include "provider/resource_veltorune_compute_network_policy.h"
#include "sdk/testing/resource_data.h"

namespace veltorune::provider {
namespace {

using sdk::Any;
using sdk::AnyList;
using sdk::AnyMap;

// Built on first use and deliberately not freed, so the returned reference stays valid for as long
// as the tests run.
const sdk::SchemaMap& PolicySchema() {
  static const auto* r = new std::shared_ptr<const sdk::Resource>(resourceComputeNetworkPolicy());
  return (*r)->Schema;
}

// A marshalling failure becomes text instead of stopping the test, so the comparison with the
// expected JSON fails and prints the reason.
template <class T>
std::string Json(const T& v) {
  auto text = openapi::Marshal(v, /*escape_html=*/false);
  return text.ok() ? *text : "marshal failed: " + base::ErrorText(text.error());
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failure the
// test goes on with whatever was parsed, but is already marked as failed.
template <class T>
T Parse(const std::string& json) {
  T out;
  auto st = openapi::Unmarshal(json, out);
  EXPECT_EQ(st, nullptr) << json;
  return out;
}

// The operator is fixed to "In", so the cases vary only in key and values.
AnyMap Term(const std::string& key, AnyList values) {
  return {{"key", key}, {"operator", "In"}, {"values", std::move(values)}};
}

// The smallest configuration used here, with no rules or selectors. `edit` runs after the defaults
// and can therefore replace them, as the priority test does. The check before the call matters
// because calling an empty std::function throws.
AnyMap Config(const std::function<void(AnyMap&)>& edit = {}) {
  AnyMap c = {
      {"name", "web"}, {"slug", "web"}, {"policy_types", AnyList{"INGRESS"}}, {"priority", 100}};
  if (edit) edit(c);
  return c;
}

// Extras are assigned after the action, so an "action" among them would win over the argument.
AnyMap Rule(const char* action, AnyMap extra = {}) {
  AnyMap r = {{"action", action}};
  for (auto& [k, v] : extra) r[k] = v;
  return r;
}

// Without an argument this is a list holding one empty block, as in `tcp {}`, and not an empty
// list, which stands for no block at all.
AnyList One(AnyMap block = {}) { return AnyList{std::move(block)}; }

// Takes the configuration through the schema before converting it. On an error the test is marked
// as failed and an empty policy is returned, so a caller that reads Spec must check it first. The
// error text is evaluated only when the expectation fails.
im::V1NetworkPolicy Convert(const AnyMap& config) {
  auto d = sdk::testing::TestResourceDataRaw(PolicySchema(), config);
  auto p = convertComputeNetworkPolicy(d);
  EXPECT_TRUE(p.ok()) << base::ErrorText(p.error());
  return p.ok() ? *p : im::V1NetworkPolicy{};
}

// Compares the complete text, so it also pins what was not configured: `egress` and `ingress`
// appear as [], while the unset version does not appear. Keys come out in alphabetical order,
// whatever the order in which the record was filled.
TEST(NetworkPolicyConversion, TheWholePolicy) {
  const AnyMap config = Config([](AnyMap& c) {
    c["description"] = "web tier";
    c["labels"] = AnyMap{{"team", "edge"}};
    c["annotations"] = AnyMap{{"note", "x"}};
    c["instance_selector"] = AnyList{Term("app", {"web"}), Term("tier", {"a", "b"})};
    c["network_selector"] = AnyList{Term("net", {"default"})};
    // The third entry shows that conversion passes a policy type through without checking it.
    c["policy_types"] = AnyList{"INGRESS", "EGRESS", "whatever"};
  });
  EXPECT_EQ(
      Json(Convert(config)),
      R"({"description":"web tier","metadata":{"annotations":{"note":"x"},"labels":{"team":"edge"}},)"
      R"("name":"web","slug":"web","spec":{"egress":[],"ingress":[],"instanceSelectors":[)"
      R"({"key":"app","operator":"In","values":["web"]},{"key":"tier","operator":"In","values":)"
      R"(["a","b"]}],"networkSelectors":[{"key":"net","operator":"In","values":["default"]}],)"
      R"("policyTypes":["INGRESS","EGRESS","whatever"],"priority":100}})");
}

TEST(NetworkPolicyConversion, RulesIntoTheRequest) {
  // The first IP block has no `except` and the second has two ranges, so the expected JSON shows
  // both [] and a filled list. The missing network selector is expected as [] as well.
  const AnyMap peers = {
      {"instance_selector", AnyList{Term("app", {"db"})}},
      {"ip_block", AnyList{AnyMap{{"cidr", "10.0.0.0/8"}},
                           AnyMap{{"cidr", "192.168.0.0/16"},
                                  {"except", AnyList{"192.168.1.0/24", "192.168.2.0/24"}}}}}};
  // Each case gives both directions, and the one not under test stays empty and must come out as
  // "[]". The cases with port blocks use egress, so the shared rule code is exercised in both
  // directions.
  const struct {
    const char* name;
    AnyList ingress, egress;
    std::string want_ingress, want_egress;
  } cases[] = {
      {"no rules", {}, {}, "[]", "[]"},
      {"a rule without protocol or peers",
       {Rule("ALLOW", {{"description", "all"}})},
       {},
       R"([{"action":"ALLOW","description":"all","protocols":{}}])",
       "[]"},
      {"an empty protocol block",
       {Rule("ALLOW", {{"protocol", One()}})},
       {},
       R"([{"action":"ALLOW","protocols":{}}])",
       "[]"},
      {"icmp and tcp with two destination ports",
       {Rule("ALLOW",
             {{"protocol", One({{"icmp", One()},
                                {"tcp", One({{"destination_ports", AnyList{"80", "443"}}})}})}})},
       {},
       R"([{"action":"ALLOW","protocols":{"icmp":{},"tcp":{"destinationPorts":["80","443"],)"
       R"("sourcePorts":[]}}}])",
       "[]"},
      {"ah, esp and gre",
       {Rule("BLOCK", {{"protocol", One({{"ah", One()}, {"esp", One()}, {"gre", One()}})}})},
       {},
       R"([{"action":"BLOCK","protocols":{"ah":{},"esp":{},"gre":{}}}])",
       "[]"},
      {"port blocks without ports and with source ports",
       {},
       {Rule("ALLOW", {{"protocol", One({{"tcp", One()},
                                         {"tcp_udp", One({{"source_ports", AnyList{"1024-2048"}}})},
                                         {"udp", One({{"destination_ports", AnyList{"53"}},
                                                      {"source_ports", AnyList{"53"}}})}})}})},
       "[]",
       R"([{"action":"ALLOW","protocols":{"tcp":{"destinationPorts":[],"sourcePorts":[]},)"
       R"("tcpUdp":{"destinationPorts":[],"sourcePorts":["1024-2048"]},"udp":{"destinationPorts":)"
       R"(["53"],"sourcePorts":["53"]}}}])"},
      {"host rules with selectors and IP blocks",
       {Rule("ALLOW", {{"from", One(peers)}})},
       {Rule("BLOCK", {{"to", One({{"network_selector", AnyList{Term("net", {"a"})}}})}})},
       R"([{"action":"ALLOW","from":{"instanceSelectors":[{"key":"app","operator":"In",)"
       R"("values":["db"]}],"ipBlock":[{"cidr":"10.0.0.0/8","except":[]},{"cidr":)"
       R"("192.168.0.0/16","except":["192.168.1.0/24","192.168.2.0/24"]}],)"
       R"("networkSelectors":[]},"protocols":{}}])",
       R"([{"action":"BLOCK","protocols":{},"to":{"instanceSelectors":[],"ipBlock":[],)"
       R"("networkSelectors":[{"key":"net","operator":"In","values":["a"]}]}}])"},
      {"an empty host rule",
       {Rule("ALLOW", {{"from", One()}})},
       {},
       R"([{"action":"ALLOW","from":{"instanceSelectors":[],"ipBlock":[],"networkSelectors":[]},)"
       R"("protocols":{}}])",
       "[]"},
      {"two rules keep their order",
       {Rule("ALLOW", {{"description", "first"}}), Rule("Block", {{"description", "second"}})},
       {},
       R"([{"action":"ALLOW","description":"first","protocols":{}},{"action":"Block",)"
       R"("description":"second","protocols":{}}])",
       "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AnyMap config = Config([&](AnyMap& m) {
      m["ingress"] = c.ingress;
      m["egress"] = c.egress;
    });
    // Checked with ASSERT because the next step dereferences Spec.
    const im::V1NetworkPolicy p = Convert(config);
    ASSERT_TRUE(p.Spec.has_value());
    const std::string spec = Json(*p.Spec);
    // Everything but the two rule lists comes from Config and is the same in each case. Egress is
    // the first argument because its key sorts before ingress in the JSON.
    EXPECT_EQ(spec, base::Sprintf(R"({"egress":%s,"ingress":%s,"instanceSelectors":[],)"
                                  R"("networkSelectors":[],"policyTypes":["INGRESS"],)"
                                  R"("priority":100})",
                                  c.want_egress, c.want_ingress));
    // Back from what was sent: the same rules in state (an empty protocol block aside, which
    // the API cannot tell from none).
    const auto back = Parse<im::V1NetworkPolicySpec>(spec);
    // `d` holds the configuration as written and is the yardstick for the way back. `read` starts
    // from a configuration without rules, so any rule found in it later must have come from the
    // Set calls.
    auto d = sdk::testing::TestResourceDataRaw(PolicySchema(), config);
    auto read = sdk::testing::TestResourceDataRaw(PolicySchema(), Config());
    // Matters for the case with an empty protocol block: it was sent as "protocols":{} and
    // flattens to no block, so without the held value `read` would have zero protocol blocks where
    // `d` has one.
    ASSERT_EQ(
        read.Set("ingress", KeepHeldEmptyProtocols(flattenComputeNetworkPolicyIngress(back.Ingress),
                                                   d.Get("ingress").List())),
        nullptr);
    // No egress case has an empty protocol block, so the flattened rules can be set directly.
    ASSERT_EQ(read.Set("egress", flattenComputeNetworkPolicyEgress(back.Egress)), nullptr);
    // Both sides are read through Get, so two values that went through the same schema are
    // compared, not a raw list with a stored one.
    EXPECT_EQ(read.Get("ingress"), d.Get("ingress"));
    EXPECT_EQ(read.Get("egress"), d.Get("egress"));
  }
}

TEST(NetworkPolicyConversion, PriorityMustFitThirtyTwoBits) {
  // Both ends of the 32-bit range and the first value beyond each. The field is 64 bits wide so
  // that the table itself can hold the values that must be refused.
  const struct {
    int64_t priority;
    std::string error;  // "" when accepted
  } cases[] = {
      {2147483647, ""},
      {-2147483648LL, ""},
      {2147483648LL,
       "priority: 2147483648 does not fit the API's 32-bit integer field (-2147483648 to "
       "2147483647)"},
      {-2147483649LL,
       "priority: -2147483649 does not fit the API's 32-bit integer field (-2147483648 to "
       "2147483647)"},
  };
  for (const auto& c : cases) {
    auto d = sdk::testing::TestResourceDataRaw(
        PolicySchema(), Config([&](AnyMap& m) { m["priority"] = c.priority; }));
    auto p = convertComputeNetworkPolicy(d);
    // An accepted value must arrive unchanged; a refused one must give the exact message,
    // including the attribute name and the range.
    if (c.error.empty()) {
      ASSERT_TRUE(p.ok()) << base::ErrorText(p.error());
      EXPECT_EQ(p->Spec->Priority, c.priority);
    } else {
      // ASSERT, since the error is read next and exists only on failure.
      ASSERT_FALSE(p.ok()) << c.priority;
      EXPECT_EQ(base::ErrorText(p.error()), c.error);
    }
  }
}

TEST(NetworkPolicyFlattening, FromAPIBodies) {
  // The expected blocks list all four keys even where the API sent nothing, because the flattener
  // writes "" or an empty list for a missing part. In the last case [null, rule, null] comes out
  // as a single block, and the nulls among its selectors and IP blocks vanish the same way.
  const struct {
    const char* name;
    std::string rules;  // the API's "ingress" list
    AnyList want;
  } cases[] = {
      {"absent", "null", {}},
      {"a rule without action, protocols or peers",
       R"([{}])",
       {AnyMap{{"action", ""}, {"description", ""}, {"protocol", AnyList{}}, {"from", AnyList{}}}}},
      {"empty protocols",
       R"([{"action":"ALLOW","protocols":{}}])",
       {AnyMap{{"action", "ALLOW"},
               {"description", ""},
               {"protocol", AnyList{}},
               {"from", AnyList{}}}}},
      {"each protocol",
       R"([{"action":"ALLOW","protocols":{"ah":{},"esp":{},"gre":{},"icmp":{},)"
       R"("tcp":{"destinationPorts":["80","443"]},"tcpUdp":{"sourcePorts":["9"]},)"
       R"("udp":{"destinationPorts":["53"],"sourcePorts":[]}}}])",
       {AnyMap{{"action", "ALLOW"},
               {"description", ""},
               {"protocol", One({{"ah", One()},
                                 {"esp", One()},
                                 {"gre", One()},
                                 {"icmp", One()},
                                 {"tcp", One({{"destination_ports", AnyList{"80", "443"}},
                                              {"source_ports", AnyList{}}})},
                                 {"tcp_udp", One({{"destination_ports", AnyList{}},
                                                  {"source_ports", AnyList{"9"}}})},
                                 {"udp", One({{"destination_ports", AnyList{"53"}},
                                              {"source_ports", AnyList{}}})}})},
               {"from", AnyList{}}}}},
      {"null rules, terms and IP blocks are skipped",
       R"([null,{"action":"BLOCK","from":{"instanceSelectors":[null,{"key":"k","operator":"In",)"
       R"("values":["v"]}],"ipBlock":[null,{"cidr":"10.0.0.0/8","except":["10.1.0.0/16"]}],)"
       R"("networkSelectors":null}},null])",
       {AnyMap{
           {"action", "BLOCK"},
           {"description", ""},
           {"protocol", AnyList{}},
           {"from", One({{"instance_selector", AnyList{Term("k", {"v"})}},
                         {"network_selector", AnyList{}},
                         {"ip_block", AnyList{AnyMap{{"cidr", "10.0.0.0/8"},
                                                     {"except", AnyList{"10.1.0.0/16"}}}}}})}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's text is spliced in as raw JSON, so "null" can stand for the whole list and not
    // just for an element of it.
    const auto spec = Parse<im::V1NetworkPolicySpec>(R"({"ingress":)" + c.rules + "}");
    EXPECT_EQ(Any(flattenComputeNetworkPolicyIngress(spec.Ingress)), Any(c.want));
  }
  // Egress rules name their peers `to`.
  const auto spec = Parse<im::V1NetworkPolicySpec>(
      R"({"egress":[{"action":"ALLOW","to":{"ipBlock":[{"cidr":"::/0"}]}}]})");
  // Only `cidr` was sent. The two selector lists and `except` are filled in as empty lists, and
  // the IPv6 range passes through as plain text.
  EXPECT_EQ(
      Any(flattenComputeNetworkPolicyEgress(spec.Egress)),
      Any(AnyList{AnyMap{
          {"action", "ALLOW"},
          {"description", ""},
          {"protocol", AnyList{}},
          {"to", One({{"instance_selector", AnyList{}},
                      {"network_selector", AnyList{}},
                      {"ip_block", AnyList{AnyMap{{"cidr", "::/0"}, {"except", AnyList{}}}}}})}}}));
}

TEST(NetworkPolicyFlattening, PolicyTypesSkipAbsentEntries) {
  const auto spec =
      Parse<im::V1NetworkPolicySpec>(R"({"policyTypes":["INGRESS",null,"EGRESS","other"]})");
  // Four entries in, three out: the null leaves no gap, the order is kept, and the unfamiliar
  // "other" survives.
  EXPECT_EQ(Any(flattenComputeNetworkPolicyTypes(spec.PolicyTypes)),
            Any(AnyList{"INGRESS", "EGRESS", "other"}));
  // An absent list gives the same result as an empty one.
  EXPECT_EQ(Any(flattenComputeNetworkPolicyTypes(std::nullopt)), Any(AnyList{}));
}

TEST(NetworkPolicyFlattening, ProtocolsAreEmptyOnlyWithoutAnyMember) {
  im::V1Protocols p;
  EXPECT_TRUE(isProtocolEmpty(p));
  EXPECT_TRUE(flattenComputeNetworkPolicyProtocols(p).empty());
  EXPECT_TRUE(flattenComputeNetworkPolicyProtocols(std::nullopt).empty());
  // This member has no content, so the check shows that presence alone makes the set non-empty.
  p.Gre.emplace();
  EXPECT_FALSE(isProtocolEmpty(p));
  // Clears Gre first; otherwise it would keep the set non-empty and the check on UDP would show
  // nothing.
  p = {};
  p.UDP.emplace();
  EXPECT_FALSE(isProtocolEmpty(p));
  // A UDP member without ports still gives a block with both port keys, each an empty list.
  EXPECT_EQ(
      Any(flattenComputeNetworkPolicyProtocols(p)),
      Any(One({{"udp", One({{"destination_ports", AnyList{}}, {"source_ports", AnyList{}}})}})));
}

TEST(NetworkPolicyFlattening, TheHeldEmptyProtocolBlockStays) {
  const AnyMap empty_protocol = Rule("ALLOW", {{"protocol", One()}});
  const AnyMap tcp_protocol = Rule("ALLOW", {{"protocol", One({{"tcp", One()}})}});
  // `want_protocols` counts the protocol blocks left in the one rule: 1 when a block is kept or
  // the API named a protocol, 0 when none remains. In the icmp case the block is the API's own,
  // since a rule that already has a protocol is not touched.
  const struct {
    const char* name;
    AnyMap held;
    std::string api;  // the API's rules
    size_t want_protocols;
  } cases[] = {
      {"an empty block and no protocols", empty_protocol, R"([{"action":"ALLOW"}])", 1},
      {"an empty block and {}", empty_protocol, R"([{"action":"ALLOW","protocols":{}}])", 1},
      {"no block held", Rule("ALLOW"), R"([{"action":"ALLOW","protocols":{}}])", 0},
      // A protocol the API no longer has is a change to show, not to hide.
      {"a tcp block and {}", tcp_protocol, R"([{"action":"ALLOW","protocols":{}}])", 0},
      {"an empty block and icmp", empty_protocol, R"([{"action":"ALLOW","protocols":{"icmp":{}}}])",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The held rules are taken through the schema, so the function sees them in the form that
    // resource data returns and not as the raw map of the table.
    auto d = sdk::testing::TestResourceDataRaw(
        PolicySchema(), Config([&](AnyMap& m) { m["ingress"] = AnyList{c.held}; }));
    const auto spec = Parse<im::V1NetworkPolicySpec>(R"({"ingress":)" + c.api + "}");
    const AnyList rules = KeepHeldEmptyProtocols(flattenComputeNetworkPolicyIngress(spec.Ingress),
                                                 d.Get("ingress").List());
    // Must stop here on a mismatch, because the next line reads the first element.
    ASSERT_EQ(rules.size(), 1u);
    // `at` relies on the key being present, which holds because the flattener writes "protocol"
    // for each rule, with an empty list when there is nothing to show.
    EXPECT_EQ(rules[0].Map().at("protocol").Len(), c.want_protocols);
  }
}

}  // namespace
}  // namespace veltorune::provider
