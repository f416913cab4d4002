#include "provider/structure_compute_vpc_route.h"

#include "provider/structure_compute_vpc_network.h"

namespace veltorune::provider {

ipam_models::NetworkRoute convertComputeRoute(const sdk::ResourceData& d) {
  ipam_models::NetworkRoute r;
  r.Name = d.Get("name").String();
  r.Slug = d.Get("slug").String();
  r.NetworkID = d.Get("network_id").String();
  r.DestinationPrefixes = convertToStringArray(d.Get("destination_prefixes").List());
  r.GatewaySelectors = convertResourceDataToGatewaySelectors(d.Get("gateway_selectors").List());
  r.Metadata = convertComputeNetworkMetadata(d);
  return r;
}

std::vector<std::optional<ipam_models::RouteGatewaySelector>> convertResourceDataToGatewaySelectors(
    const sdk::AnyList& blocks) {
  std::vector<std::optional<ipam_models::RouteGatewaySelector>> out;
  out.reserve(blocks.size());
  for (const sdk::Any& block : blocks) {
    out.emplace_back(convertResourceDataToGatewaySelector(block.Map()));
  }
  return out;
}

ipam_models::RouteGatewaySelector convertResourceDataToGatewaySelector(const sdk::AnyMap& block) {
  ipam_models::RouteGatewaySelector out;
  const auto it = block.find("interface_selectors");
  out.InterfaceSelectors = convertResourceDataToInterfaceSelectors(
      it == block.end() ? sdk::AnyList{} : it->second.List());
  return out;
}

std::vector<std::optional<ipam_models::NetworkMatchExpression>>
convertResourceDataToInterfaceSelectors(const sdk::AnyList& blocks) {
  return convertWorkloadToIPAMMatchExpression(convertComputeMatchExpression(blocks));
}

ipam_models::NetworkMatchExpression convertResourceDataToInterfaceSelector(
    const sdk::AnyMap& block) {
  return *convertResourceDataToInterfaceSelectors({block}).front();
}

sdk::AnyList flattenGatewaySelectors(const RecordList<ipam_models::RouteGatewaySelector>& in) {
  sdk::AnyList out;
  if (!in) return out;
  for (const auto& selector : *in) {
    if (selector) out.emplace_back(flattenGatewaySelector(*selector));
  }
  return out;
}

sdk::AnyMap flattenGatewaySelector(const ipam_models::RouteGatewaySelector& in) {
  return {{"interface_selectors", flattenInterfaceSelectors(in.InterfaceSelectors)}};
}

sdk::AnyList flattenInterfaceSelectors(const RecordList<ipam_models::NetworkMatchExpression>& in) {
  return flattenComputeMatchExpressions(convertIPAMToWorkloadMatchExpression(in));
}

sdk::AnyMap flattenInterfaceSelector(const ipam_models::NetworkMatchExpression& in) {
  return flattenInterfaceSelectors(
             std::vector<std::optional<ipam_models::NetworkMatchExpression>>{in})
      .front()
      .Map();
}

std::string formatRouteID(const std::string& networkID, const std::string& routeID) {
  return formatNetworkChildID(networkID, routeID);
}

base::Result<std::pair<std::string, std::string>> parseRouteID(const std::string& id) {
  return parseNetworkChildID(id, "route");
}

}  // namespace veltorune::provider
