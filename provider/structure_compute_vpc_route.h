// Conversions of the VPC route resource: resource data to NetworkRoute, its gateway selector
// blocks (each a list of interface selector terms) to the API's records and back, and its
// composite identifier "<network id>/<route id>". Absent elements of the API's lists are
// skipped.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/ipam/ipam_models/route.h"
#include "base/result.h"
#include "provider/structure_core.h"
#include "sdk/any.h"
#include "sdk/resource_data.h"

namespace veltorune::provider {

// name, slug (an unset slug is sent empty), network_id, destination_prefixes, gateway_selectors
// and the metadata; ID, StackID and Statuses stay empty.
ipam_models::NetworkRoute convertComputeRoute(const sdk::ResourceData& d);

// One record per block, in order; no blocks give an empty list (written [], not null).
std::vector<std::optional<ipam_models::RouteGatewaySelector>> convertResourceDataToGatewaySelectors(
    const sdk::AnyList& blocks);
ipam_models::RouteGatewaySelector convertResourceDataToGatewaySelector(const sdk::AnyMap& block);
std::vector<std::optional<ipam_models::NetworkMatchExpression>>
convertResourceDataToInterfaceSelectors(const sdk::AnyList& blocks);
ipam_models::NetworkMatchExpression convertResourceDataToInterfaceSelector(
    const sdk::AnyMap& block);

// One block per record, in the API's order.
sdk::AnyList flattenGatewaySelectors(const RecordList<ipam_models::RouteGatewaySelector>& in);
sdk::AnyMap flattenGatewaySelector(const ipam_models::RouteGatewaySelector& in);
sdk::AnyList flattenInterfaceSelectors(const RecordList<ipam_models::NetworkMatchExpression>& in);
sdk::AnyMap flattenInterfaceSelector(const ipam_models::NetworkMatchExpression& in);

std::string formatRouteID(const std::string& networkID, const std::string& routeID);
// (network identifier, route identifier), or why the identifier is refused.
base::Result<std::pair<std::string, std::string>> parseRouteID(const std::string& id);

}  // namespace veltorune::provider
