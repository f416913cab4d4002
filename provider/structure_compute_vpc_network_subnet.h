// Conversions of the VPC subnet resource: resource data to NetworkNetworkSubnet, and its
// composite identifier "<network id>/<subnet id>".
#pragma once

#include <string>
#include <utility>

#include "api/ipam/ipam_models/subnet.h"
#include "base/result.h"
#include "sdk/resource_data.h"

namespace veltorune::provider {

// name, slug (an unset slug is sent empty, so the API chooses it), network_id, prefix and the
// metadata; ID and StackID stay empty.
ipam_models::NetworkNetworkSubnet convertComputeNetworkSubnet(const sdk::ResourceData& d);

std::string formatNetworkSubnetID(const std::string& networkID, const std::string& subnetID);
// (network identifier, subnet identifier), or why the identifier is refused.
base::Result<std::pair<std::string, std::string>> parseNetworkSubnetID(const std::string& id);

}  // namespace veltorune::provider
