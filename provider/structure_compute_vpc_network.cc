#include "provider/structure_compute_vpc_network.h"

#include "base/format.h"
#include "provider/errors.h"
#include "provider/structure_core.h"

namespace veltorune::provider {

ipam_models::NetworkMetadata convertComputeNetworkMetadata(const sdk::ResourceData& d) {
  ipam_models::NetworkMetadata m;
  m.Labels = convertWorkloadToIPAMStringMapEntry(convertToStringMap(d.Get("labels").Map()));
  m.Annotations =
      convertWorkloadToIPAMStringMapEntry(convertToStringMap(d.Get("annotations").Map()));
  m.Version = d.Get("version").String();
  return m;
}

ipam_models::NetworkNetwork convertComputeNetwork(const sdk::ResourceData& d) {
  ipam_models::NetworkNetwork n;
  n.Name = d.Get("name").String();
  n.Slug = d.Get("slug").String();
  n.RootSubnet = d.Get("root_subnet").String();
  n.Metadata = convertComputeNetworkMetadata(d);
  if (const auto [families, set] = d.GetOkExists("ip_families"); set) {
    auto& texts = n.IPFamilies.emplace();
    for (const sdk::Any& family : families.List()) {
      texts.push_back(family.kind() == sdk::Any::Kind::kString ? family.String() : "");
    }
  }
  n.IPV6Subnet = d.Get("ipv6_subnet").String();
  return n;
}

base::ErrorPtr setAttributes(sdk::ResourceData& d, const std::vector<AttributeValue>& values) {
  for (const auto& [name, value] : values) {
    if (auto err = d.Set(name, value)) {
      return base::Errorf("error setting %s: %w", name, NewVeltoRuneError(err));
    }
  }
  return nullptr;
}

std::vector<AttributeValue> flattenNetworkMetadata(const ipam_models::NetworkMetadata& m) {
  return {
      {"labels", flattenStringMap(convertIPAMToWorkloadStringMapEntry(m.Labels))},
      {"annotations", flattenStringMap(convertIPAMToWorkloadStringMapEntry(m.Annotations))},
      {"version", m.Version},
  };
}

std::string formatNetworkChildID(const std::string& networkID, const std::string& childID) {
  return networkID + "/" + childID;
}

base::Result<std::pair<std::string, std::string>> parseNetworkChildID(const std::string& id,
                                                                      std::string_view child) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t slash; (slash = id.find('/', start)) != std::string::npos; start = slash + 1) {
    parts.push_back(id.substr(start, slash - start));
  }
  parts.push_back(id.substr(start));
  if (parts.size() != 2) return base::Errorf("found %d parts instead of 2", parts.size());
  for (const std::string& part : parts) {
    if (part.empty()) return base::Errorf("empty network or %s ID", child);
    if (part == "." || part == "..") return base::Errorf("invalid network or %s ID", child);
  }
  return std::pair{std::move(parts[0]), std::move(parts[1])};
}

}  // namespace veltorune::provider
