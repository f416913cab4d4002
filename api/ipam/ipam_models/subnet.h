// Subnets of a VPC network: `NetworkNetworkSubnet`, the envelopes that carry one subnet under
// "subnet" (request bodies and responses) and the list response
// `NetworkGetNetworkSubnetsResponse`.
#pragma once

#include <optional>
#include <string>

#include "api/ipam/ipam_models/page.h"
#include "api/ipam/ipam_models/shared_records.h"
#include "openapi/record.h"

namespace veltorune::ipam_models {

struct NetworkNetworkSubnet : openapi::Record<NetworkNetworkSubnet> {
  std::string ID;
  std::optional<NetworkMetadata> Metadata;
  std::string Name;
  std::string NetworkID;
  std::string Prefix;
  std::string Slug;
  std::string StackID;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("id", &NetworkNetworkSubnet::ID, "ID"),
                      openapi::Field("metadata", &NetworkNetworkSubnet::Metadata, "Metadata"),
                      openapi::Field("name", &NetworkNetworkSubnet::Name, "Name"),
                      openapi::Field("networkId", &NetworkNetworkSubnet::NetworkID, "NetworkID"),
                      openapi::Field("prefix", &NetworkNetworkSubnet::Prefix, "Prefix"),
                      openapi::Field("slug", &NetworkNetworkSubnet::Slug, "Slug"),
                      openapi::Field("stackId", &NetworkNetworkSubnet::StackID, "StackID"));
};

// The bodies and responses that carry one subnet under "subnet". Each is a type of its own.
template <class Self>
struct SubnetEnvelope : openapi::Record<Self> {
  std::optional<NetworkNetworkSubnet> Subnet;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("subnet", &SubnetEnvelope::Subnet, "Subnet"));
};

struct NetworkCreateNetworkSubnetRequest : SubnetEnvelope<NetworkCreateNetworkSubnetRequest> {};
struct NetworkCreateNetworkSubnetResponse : SubnetEnvelope<NetworkCreateNetworkSubnetResponse> {};
struct NetworkGetNetworkSubnetResponse : SubnetEnvelope<NetworkGetNetworkSubnetResponse> {};
struct NetworkUpdateNetworkSubnetRequest : SubnetEnvelope<NetworkUpdateNetworkSubnetRequest> {};
struct NetworkUpdateNetworkSubnetResponse : SubnetEnvelope<NetworkUpdateNetworkSubnetResponse> {};

// One page of a network's subnets.
struct NetworkGetNetworkSubnetsResponse
    : ResultsPage<NetworkGetNetworkSubnetsResponse, NetworkNetworkSubnet> {};

}  // namespace veltorune::ipam_models

// The engine's code for these records is compiled once, in subnet.cc.
namespace veltorune {
extern template class openapi::Record<ipam_models::NetworkNetworkSubnet>;
extern template class openapi::Record<ipam_models::NetworkCreateNetworkSubnetRequest>;
extern template class openapi::Record<ipam_models::NetworkCreateNetworkSubnetResponse>;
extern template class openapi::Record<ipam_models::NetworkGetNetworkSubnetResponse>;
extern template class openapi::Record<ipam_models::NetworkUpdateNetworkSubnetRequest>;
extern template class openapi::Record<ipam_models::NetworkUpdateNetworkSubnetResponse>;
extern template class openapi::Record<ipam_models::NetworkGetNetworkSubnetsResponse>;
}  // namespace veltorune
