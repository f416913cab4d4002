#include "provider/structure_compute_vpc_network_subnet.h"

#include "provider/structure_compute_vpc_network.h"

namespace veltorune::provider {

ipam_models::NetworkNetworkSubnet convertComputeNetworkSubnet(const sdk::ResourceData& d) {
  ipam_models::NetworkNetworkSubnet s;
  s.Name = d.Get("name").String();
  s.Slug = d.Get("slug").String();
  s.NetworkID = d.Get("network_id").String();
  s.Prefix = d.Get("prefix").String();
  s.Metadata = convertComputeNetworkMetadata(d);
  return s;
}

std::string formatNetworkSubnetID(const std::string& networkID, const std::string& subnetID) {
  return formatNetworkChildID(networkID, subnetID);
}

base::Result<std::pair<std::string, std::string>> parseNetworkSubnetID(const std::string& id) {
  return parseNetworkChildID(id, "subnet");
}

}  // namespace veltorune::provider
