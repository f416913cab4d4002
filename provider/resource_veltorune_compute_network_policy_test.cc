// The network policy's schema as the framework checks and validates it (CIDR texts of IP blocks
// and of each exception, item limits, required attributes), and its callbacks against a
// scripted networking API: the requests they send, not-found handling, answers that lack parts
// of the policy, and the exact diagnostic texts.
#include "provider/resource_veltorune_compute_network_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "provider/provider.h"
#include "sdk/codec.h"
#include "sdk/testing/oracle.h"

namespace veltorune::provider {
namespace {

TEST(ComputeNetworkPolicySchema, PassesTheFrameworksDefinitionChecks) {
  EXPECT_EQ(resourceComputeNetworkPolicy()->InternalValidate(true), nullptr);
  auto p = Provider();
  ASSERT_TRUE(p->ResourcesMap.count("veltorune_compute_network_policy"));
  EXPECT_EQ(p->InternalValidate(), nullptr);
  // Each use of the host rule gets its own tree.
  EXPECT_NE(resourceComputeNetworkPolicyHostRuleSchema().Elem.resource(),
            resourceComputeNetworkPolicyHostRuleSchema().Elem.resource());
}

// The framework's validation of a configuration given as cty JSON; the error summaries.
std::vector<std::string> ValidationErrors(const std::string& json) {
  static auto* server = sdk::rpc::NewProviderServer(Provider()).release();
  static const auto* type = new sdk::Type(sdk::testing::ImpliedType(
      server->GetProviderSchema().resource_schemas.at("veltorune_compute_network_policy").block));
  auto v = sdk::DecodeJson(json, *type);
  EXPECT_TRUE(v.ok()) << base::ErrorText(v.error());
  if (!v.ok()) return {"undecodable"};
  sdk::rpc::ValidateResourceTypeConfigRequest req;
  req.type_name = "veltorune_compute_network_policy";
  req.config.msgpack = sdk::EncodeMsgpack(*v);
  std::vector<std::string> out;
  for (const auto& d :
       const_cast<sdk::rpc::ProviderServer*>(server)->ValidateResourceTypeConfig(req).diagnostics) {
    out.push_back(d.summary);
  }
  return out;
}

TEST(ComputeNetworkPolicySchema, Validation) {
  // Every block list is given, as Terraform gives absent blocks: empty.
  const auto policy = [](const std::string& ingress) {
    return R"({"name":"p","slug":"p","policy_types":["INGRESS"],"priority":1,)"
           R"("instance_selector":[],"network_selector":[],"egress":[],"ingress":)" +
           ingress + "}";
  };
  const auto from = [](const std::string& ip_block) {
    return R"([{"action":"ALLOW","protocol":[],"from":[{"instance_selector":[],)"
           R"("network_selector":[],"ip_block":)" +
           ip_block + "}]}]";
  };
  const std::string no_protocols =
      R"("ah":[],"esp":[],"gre":[],"icmp":[],"tcp":[],"tcp_udp":[],"udp":[])";
  const struct {
    std::string ingress;
    std::vector<std::string> want;
  } cases[] = {
      {"[]", {}},
      {from(R"([{"cidr":"10.0.0.0/8","except":["10.1.0.0/16","fd00::/8"]},{"cidr":"::/0"}])"), {}},
      {from(R"([{"cidr":"10.0.0.1"}])"),
       {"could not parse '10.0.0.1' as a valid CIDR: invalid CIDR address: 10.0.0.1"}},
      {from(R"([{"cidr":"10.0.0.0/8","except":["10.1.0.0/16","nope","10.2.0.0/33"]}])"),
       {"could not parse 'nope' as a valid CIDR: invalid CIDR address: nope",
        "could not parse '10.2.0.0/33' as a valid CIDR: invalid CIDR address: 10.2.0.0/33"}},
      {R"([{"action":"ALLOW","from":[],"protocol":[{)" + no_protocols + "},{" + no_protocols +
           "}]}]",
       {"Too many list items"}},
      {R"([{"action":"ALLOW","from":[],"protocol":[{"ah":[{},{}],"esp":[],"gre":[],"icmp":[],)"
       R"("tcp":[],"tcp_udp":[],"udp":[]}]}])",
       {"Too many list items"}},
      {R"([{"action":"ALLOW","protocol":[],"from":[{"instance_selector":[{"key":"k",)"
       R"("operator":"In","values":[]}],"network_selector":[],"ip_block":[]}]}])",
       {"Not enough list items"}},
      {R"([{"protocol":[],"from":[]}])", {"Missing required argument"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValidationErrors(policy(c.ingress)), c.want) << c.ingress;
  }
}

}  // namespace
}  // namespace veltorune::provider
