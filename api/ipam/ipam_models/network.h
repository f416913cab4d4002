// VPC networks: `NetworkNetwork`, the networking API's `V1IPFamily`, the request bodies
// `NetworkCreateNetworkRequest` and `NetworkUpdateNetworkRequest` (which carry the network's
// fields directly), the responses that carry one network under "network" and the list response
// `NetworkGetNetworksResponse`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/ipam/ipam_models/page.h"
#include "api/ipam/ipam_models/shared_records.h"
#include "openapi/enum.h"
#include "openapi/record.h"

namespace veltorune::ipam_models {

// Distinct from the workload API's enumeration of the same name, whose first value differs.
struct V1IPFamily : openapi::Enum<V1IPFamily> {
  using Enum::Enum;
  static constexpr std::string_view kValues[] = {"UNSPECIFIED", "IPv4", "IPv6"};
};

// A network as the API returns it. Its IP families are plain texts, unchecked: the API may
// report any family.
struct NetworkNetwork : openapi::Record<NetworkNetwork> {
  std::string ID;
  std::optional<std::vector<std::string>> IPFamilies;
  std::string IPV6Subnet;
  std::optional<NetworkMetadata> Metadata;
  std::string Name;
  std::string RootSubnet;
  std::string Slug;
  std::string StackID;
  int32_t VirtualNetworkIdentifier = 0;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("id", &NetworkNetwork::ID, "ID"),
      openapi::Field("ipFamilies", &NetworkNetwork::IPFamilies, "IPFamilies"),
      openapi::Field("ipv6Subnet", &NetworkNetwork::IPV6Subnet, "IPV6Subnet"),
      openapi::Field("metadata", &NetworkNetwork::Metadata, "Metadata"),
      openapi::Field("name", &NetworkNetwork::Name, "Name"),
      openapi::Field("rootSubnet", &NetworkNetwork::RootSubnet, "RootSubnet"),
      openapi::Field("slug", &NetworkNetwork::Slug, "Slug"),
      openapi::Field("stackId", &NetworkNetwork::StackID, "StackID"),
      openapi::Field("virtualNetworkIdentifier", &NetworkNetwork::VirtualNetworkIdentifier,
                     "VirtualNetworkIdentifier"));
};

// The body of a network's creation; its IP families are enumeration values.
struct NetworkCreateNetworkRequest : openapi::Record<NetworkCreateNetworkRequest> {
  std::optional<std::vector<std::optional<V1IPFamily>>> IPFamilies;
  std::string IPV6Subnet;
  std::optional<NetworkMetadata> Metadata;
  std::string Name;
  std::string RootSubnet;
  std::string Slug;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("ipFamilies", &NetworkCreateNetworkRequest::IPFamilies, "IPFamilies"),
      openapi::Field("ipv6Subnet", &NetworkCreateNetworkRequest::IPV6Subnet, "IPV6Subnet"),
      openapi::Field("metadata", &NetworkCreateNetworkRequest::Metadata, "Metadata"),
      openapi::Field("name", &NetworkCreateNetworkRequest::Name, "Name"),
      openapi::Field("rootSubnet", &NetworkCreateNetworkRequest::RootSubnet, "RootSubnet"),
      openapi::Field("slug", &NetworkCreateNetworkRequest::Slug, "Slug"));
};

// The body of a network's update: only the name and the metadata change.
struct NetworkUpdateNetworkRequest : openapi::Record<NetworkUpdateNetworkRequest> {
  std::optional<NetworkMetadata> Metadata;
  std::string Name;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("metadata", &NetworkUpdateNetworkRequest::Metadata, "Metadata"),
      openapi::Field("name", &NetworkUpdateNetworkRequest::Name, "Name"));
};

// The responses that carry one network under "network". Each is a type of its own.
template <class Self>
struct NetworkEnvelope : openapi::Record<Self> {
  std::optional<NetworkNetwork> Network;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("network", &NetworkEnvelope::Network, "Network"));
};

struct NetworkCreateNetworkResponse : NetworkEnvelope<NetworkCreateNetworkResponse> {};
struct NetworkGetNetworkResponse : NetworkEnvelope<NetworkGetNetworkResponse> {};
struct NetworkUpdateNetworkResponse : NetworkEnvelope<NetworkUpdateNetworkResponse> {};

// One page of a stack's networks.
struct NetworkGetNetworksResponse : ResultsPage<NetworkGetNetworksResponse, NetworkNetwork> {};

}  // namespace veltorune::ipam_models

// The engine's code for these records is compiled once, in network.cc.
namespace veltorune {
extern template class openapi::Record<ipam_models::NetworkNetwork>;
extern template class openapi::Record<ipam_models::NetworkCreateNetworkRequest>;
extern template class openapi::Record<ipam_models::NetworkUpdateNetworkRequest>;
extern template class openapi::Record<ipam_models::NetworkCreateNetworkResponse>;
extern template class openapi::Record<ipam_models::NetworkGetNetworkResponse>;
extern template class openapi::Record<ipam_models::NetworkUpdateNetworkResponse>;
extern template class openapi::Record<ipam_models::NetworkGetNetworksResponse>;
}  // namespace veltorune
