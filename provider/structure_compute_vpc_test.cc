// The VPC network, subnet and route conversions: the bodies they build from resource data,
// the selectors both ways (absent elements of the API's lists skipped), the composite
// identifiers and what they refuse, and the route's annotation diff suppression.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "openapi/record.h"
#include "provider/resource_veltorune_compute_vpc_network.h"
#include "provider/resource_veltorune_compute_vpc_network_subnet.h"
#include "provider/resource_veltorune_compute_vpc_route.h"
#include "provider/structure_compute_vpc_network.h"
#include "provider/structure_compute_vpc_network_subnet.h"
#include "provider/structure_compute_vpc_route.h"
#include "sdk/testing/resource_data.h"

namespace veltorune::provider {
namespace {

using sdk::AnyList;
using sdk::AnyMap;

template <class T>
std::string Json(const T& v) {
  auto text = openapi::Marshal(v, /*escape_html=*/false);
  return text.ok() ? *text : "marshal failed: " + base::ErrorText(text.error());
}

sdk::ResourceData Data(const std::shared_ptr<const sdk::Resource>& r, const AnyMap& raw) {
  return sdk::testing::TestResourceDataRaw(r->Schema, raw);
}

TEST(VPCStructure, NetworkFromResourceData) {
  const auto network = resourceComputeVPCNetwork();
  sdk::ResourceData d = Data(network, {{"name", "core"},
                                       {"slug", "core"},
                                       {"root_subnet", "10.0.0.0/16"},
                                       {"labels", AnyMap{{"team", "net"}}},
                                       {"ip_families", AnyList{"IPv6", "IPv4"}},
                                       {"ipv6_subnet", "fd00::/48"}});
  EXPECT_EQ(Json(convertComputeNetwork(d)),
            R"({"ipFamilies":["IPv6","IPv4"],"ipv6Subnet":"fd00::/48","metadata":{"labels":)"
            R"({"team":"net"}},"name":"core","rootSubnet":"10.0.0.0/16","slug":"core"})");
  // Without ip_families the list is absent (null), not empty.
  d = Data(network, {{"name", "core"}, {"slug", "core"}, {"root_subnet", "10.0.0.0/16"}});
  EXPECT_FALSE(convertComputeNetwork(d).IPFamilies.has_value());
}

TEST(VPCStructure, SubnetFromResourceData) {
  sdk::ResourceData d =
      Data(resourceComputeVPCNetworkSubnet(), {{"name", "edge"},
                                               {"network_id", "n1"},
                                               {"prefix", "10.0.1.0/24"},
                                               {"annotations", AnyMap{{"owner", "ops"}}}});
  // No slug configured: left out, so the API chooses it.
  EXPECT_EQ(Json(convertComputeNetworkSubnet(d)),
            R"({"metadata":{"annotations":{"owner":"ops"}},"name":"edge","networkId":"n1",)"
            R"("prefix":"10.0.1.0/24"})");
}

TEST(VPCStructure, RouteFromResourceDataAndBack) {
  const auto route = resourceComputeVPCRoute();
  const AnyMap web = {{"key", "role"}, {"operator", "In"}, {"values", AnyList{"web"}}};
  const AnyMap zone = {{"key", "zone"}, {"operator", "NotIn"}, {"values", AnyList{"b", "a"}}};
  sdk::ResourceData d = Data(
      route, {{"name", "egress"},
              {"network_id", "n1"},
              {"destination_prefixes", AnyList{"0.0.0.0/0", "::/0"}},
              {"gateway_selectors", AnyList{AnyMap{{"interface_selectors", AnyList{web, zone}}}}}});
  const ipam_models::NetworkRoute r = convertComputeRoute(d);
  EXPECT_EQ(Json(r), R"({"destinationPrefixes":["0.0.0.0/0","::/0"],"gatewaySelectors":[{)"
                     R"("interfaceSelectors":[{"key":"role","operator":"In","values":["web"]},)"
                     R"({"key":"zone","operator":"NotIn","values":["b","a"]}]}],"metadata":{},)"
                     R"("name":"egress","networkId":"n1","statuses":null})");
  EXPECT_EQ(sdk::Any(flattenGatewaySelectors(r.GatewaySelectors)),
            sdk::Any(AnyList{AnyMap{{"interface_selectors", AnyList{web, zone}}}}));

  // No gateway selectors: an empty list, written [].
  d = Data(route, {{"name", "r"}, {"network_id", "n1"}, {"destination_prefixes", AnyList{"x"}}});
  EXPECT_NE(Json(convertComputeRoute(d)).find(R"("gatewaySelectors":[])"), std::string::npos);

  // Absent elements of the API's lists are skipped.
  ipam_models::RouteGatewaySelector sel;
  sel.InterfaceSelectors = std::vector<std::optional<ipam_models::NetworkMatchExpression>>{
      std::nullopt, convertResourceDataToInterfaceSelector(web)};
  const RecordList<ipam_models::RouteGatewaySelector> from_api =
      std::vector<std::optional<ipam_models::RouteGatewaySelector>>{std::nullopt, sel};
  EXPECT_EQ(sdk::Any(flattenGatewaySelectors(from_api)),
            sdk::Any(AnyList{AnyMap{{"interface_selectors", AnyList{web}}}}));
  EXPECT_EQ(sdk::Any(flattenGatewaySelectors(std::nullopt)), sdk::Any(AnyList{}));
  EXPECT_EQ(sdk::Any(flattenInterfaceSelector(convertResourceDataToInterfaceSelector(zone))),
            sdk::Any(zone));
}

TEST(VPCStructure, CompositeIdentifiers) {
  EXPECT_EQ(formatNetworkSubnetID("n1", "s1"), "n1/s1");
  EXPECT_EQ(formatRouteID("n1", "r1"), "n1/r1");
  struct Case {
    std::string id;
    std::string subnet_error, route_error;  // "" when the identifier parses
  };
  const Case cases[] = {
      {"n1/s1", "", ""},
      {"", "found 1 parts instead of 2", "found 1 parts instead of 2"},
      {"n1", "found 1 parts instead of 2", "found 1 parts instead of 2"},
      {"n1/s1/x", "found 3 parts instead of 2", "found 3 parts instead of 2"},
      {"n1/", "empty network or subnet ID", "empty network or route ID"},
      {"/s1", "empty network or subnet ID", "empty network or route ID"},
      {"../s1", "invalid network or subnet ID", "invalid network or route ID"},
      {"n1/.", "invalid network or subnet ID", "invalid network or route ID"},
  };
  for (const auto& c : cases) {
    const auto subnet = parseNetworkSubnetID(c.id);
    const auto route = parseRouteID(c.id);
    EXPECT_EQ(subnet.ok() ? "" : subnet.error()->Message(), c.subnet_error) << c.id;
    EXPECT_EQ(route.ok() ? "" : route.error()->Message(), c.route_error) << c.id;
  }
  EXPECT_EQ(*parseNetworkSubnetID("n1/s1"), (std::pair<std::string, std::string>{"n1", "s1"}));
}

TEST(VPCStructure, RouteAnnotationsDiffSuppress) {
  const sdk::ResourceData d = Data(resourceComputeVPCRoute(), {});
  const std::string slug_key = "annotations." + std::string(kRouteNetworkSlugAnnotation);
  for (const auto& [key, suppressed] : std::vector<std::pair<std::string, bool>>{
           {slug_key, true},
           {"annotations.%", true},
           {"annotations.owner", false},
           {slug_key + "x", false},
           {"labels.%", false},
           {"labels." + std::string(kRouteNetworkSlugAnnotation), false},
       }) {
    EXPECT_EQ(routeAnnotationsDiffSuppress(key, "a", "b", d), suppressed) << key;
  }
}

}  // namespace
}  // namespace veltorune::provider
