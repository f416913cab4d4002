// Between the resource data of a veltorune_compute_network_policy and the networking API's
// V1NetworkPolicy.
//
// convertComputeNetworkPolicy builds the record that create and update send: selectors through
// the workload API's selector form, rules in configuration order, a host rule only when the
// rule has a `from` or `to` block, `protocols` always present (an empty record when the rule
// has no protocol block), each protocol present exactly when its block is. Lists towards the
// API are never absent, so they travel as [] when empty. A `priority` outside the 32-bit range
// of its API field is refused (the error names the attribute) instead of being wrapped.
//
// The flatteners turn what the API returns into the values read writes: lists in the API's
// order, absent (null) elements of the API's lists skipped, a protocol set with no member and
// an absent host rule as no block.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/ipam/ipam_models/network_policy.h"
#include "base/result.h"
#include "provider/structure_core.h"
#include "sdk/any.h"
#include "sdk/resource_data.h"

namespace veltorune::provider {

namespace im = ipam_models;

base::Result<im::V1NetworkPolicy> convertComputeNetworkPolicy(const sdk::ResourceData& d);

std::vector<std::optional<im::NetworkPolicySpecPolicyType>> convertComputeNetworkPolicyTypes(
    const sdk::AnyList& in);
// The rule blocks of the list at `path` ("ingress" or "egress"), in order.
std::vector<std::optional<im::V1Ingress>> convertComputeNetworkPolicyIngress(
    const std::string& path, const sdk::ResourceData& d);
std::vector<std::optional<im::V1Egress>> convertComputeNetworkPolicyEgress(
    const std::string& path, const sdk::ResourceData& d);
// The value of `from` or `to`: absent when the list is empty.
std::optional<im::V1HostRule> convertComputeNetworkPolicyHostRule(const sdk::AnyList& in);
std::vector<std::optional<im::V1IPBlock>> convertComputeNetworkPolicyIPBlock(
    const sdk::AnyList& in);
// The value of `protocol`: never absent.
im::V1Protocols convertComputeNetworkPolicyProtocols(const sdk::AnyList& in);
std::optional<im::V1ProtocolAh> convertComputeNetworkPolicyProtocolAH(const sdk::AnyList& in);
std::optional<im::V1ProtocolEsp> convertComputeNetworkPolicyProtocolESP(const sdk::AnyList& in);
std::optional<im::V1ProtocolGre> convertComputeNetworkPolicyProtocolGRE(const sdk::AnyList& in);
std::optional<im::V1ProtocolIcmp> convertComputeNetworkPolicyProtocolICMP(const sdk::AnyList& in);
std::optional<im::V1ProtocolTCP> convertComputeNetworkPolicyProtocolTCP(const sdk::AnyList& in);
std::optional<im::V1ProtocolTCPUDP> convertComputeNetworkPolicyProtocolTCPUDP(
    const sdk::AnyList& in);
std::optional<im::V1ProtocolUDP> convertComputeNetworkPolicyProtocolUDP(const sdk::AnyList& in);

sdk::AnyList flattenComputeNetworkPolicyTypes(
    const RecordList<im::NetworkPolicySpecPolicyType>& in);
sdk::AnyList flattenComputeNetworkPolicyIngress(const RecordList<im::V1Ingress>& in);
sdk::AnyList flattenComputeNetworkPolicyEgress(const RecordList<im::V1Egress>& in);
// At most one protocol block; none for an absent or empty protocol set.
sdk::AnyList flattenComputeNetworkPolicyProtocols(const std::optional<im::V1Protocols>& in);
// All seven members are absent.
bool isProtocolEmpty(const im::V1Protocols& p);
sdk::AnyList flattenComputeNetworkPolicyHostRule(const std::optional<im::V1HostRule>& in);
sdk::AnyList flattenComputeNetworkPolicyIPBlock(const RecordList<im::V1IPBlock>& in);

// The flattened rules `rules` (of `ingress` or `egress`) with the held protocol block kept where
// the API answered with no protocol for a rule whose held block selects none (an empty
// `protocol {}`), so that such a block does not show as a change after every read. `held` is
// the list that the resource data holds at that attribute.
sdk::AnyList KeepHeldEmptyProtocols(sdk::AnyList rules, const sdk::AnyList& held);

}  // namespace veltorune::provider
