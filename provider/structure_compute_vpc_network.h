// Conversions of the VPC network resource (resource data to NetworkNetwork), and what its
// subnets and routes share with it: their metadata (labels, annotations and the version last
// read) in both directions, writing what the API returned into state in a fixed order, and the
// composite identifiers "<network id>/<subnet or route id>".
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/ipam/ipam_models/network.h"
#include "api/ipam/ipam_models/shared_records.h"
#include "base/result.h"
#include "sdk/any.h"
#include "sdk/resource_data.h"

namespace veltorune::provider {

// name, slug, root_subnet, labels, annotations, version, ip_families (each element's text, an
// empty text for any other element) and ipv6_subnet; ID, StackID and the virtual network
// identifier stay empty.
ipam_models::NetworkNetwork convertComputeNetwork(const sdk::ResourceData& d);

// labels and annotations through the shared string-map converters, and version.
ipam_models::NetworkMetadata convertComputeNetworkMetadata(const sdk::ResourceData& d);

// One value that a read writes into state.
struct AttributeValue {
  const char* name;
  sdk::Any value;
};
// Writes `values` in order and stops at the first failure: "error setting <name>: <error>".
base::ErrorPtr setAttributes(sdk::ResourceData& d, const std::vector<AttributeValue>& values);
// labels and annotations as maps of strings (empty when the API sends none), then version.
std::vector<AttributeValue> flattenNetworkMetadata(const ipam_models::NetworkMetadata& m);

// "<network id>/<child id>".
std::string formatNetworkChildID(const std::string& networkID, const std::string& childID);
// The network and child identifiers of a composite identifier of a `child` ("subnet" or
// "route"). Refused: any count of parts but two ("found %d parts instead of 2"), an empty part
// ("empty network or <child> ID") and a part "." or ".." ("invalid network or <child> ID"),
// which would leave the network's or the child's path in a request.
base::Result<std::pair<std::string, std::string>> parseNetworkChildID(const std::string& id,
                                                                      std::string_view child);

}  // namespace veltorune::provider
