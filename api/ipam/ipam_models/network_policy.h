// Network policies: `V1NetworkPolicy`, its spec `V1NetworkPolicySpec` (selectors, policy types
// `NetworkPolicySpecPolicyType`, priority, rules), the rules `V1Ingress` and `V1Egress` with
// their action `V1Action`, their peers `V1HostRule` and address ranges `V1IPBlock`, the
// envelopes that carry one policy under "networkPolicy" and the list response
// `V1GetNetworkPoliciesResponse`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/ipam/ipam_models/page.h"
#include "api/ipam/ipam_models/protocols.h"
#include "api/ipam/ipam_models/shared_records.h"
#include "openapi/enum.h"
#include "openapi/record.h"

namespace veltorune::ipam_models {

struct NetworkPolicySpecPolicyType : openapi::Enum<NetworkPolicySpecPolicyType> {
  using Enum::Enum;
  static constexpr std::string_view kValues[] = {"POLICY_TYPE_NOT_SPECIFIED", "INGRESS", "EGRESS"};
};

struct V1Action : openapi::Enum<V1Action> {
  using Enum::Enum;
  static constexpr std::string_view kValues[] = {"UNDEFINED", "BLOCK", "ALLOW"};
};

// An address range (CIDR text) with the ranges left out of it; nothing is checked.
struct V1IPBlock : openapi::Record<V1IPBlock> {
  std::string Cidr;
  std::optional<std::vector<std::string>> Except;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("cidr", &V1IPBlock::Cidr, "Cidr"),
                      openapi::Field("except", &V1IPBlock::Except, "Except"));
};

// The peers of a rule. All three lists are always written.
struct V1HostRule : openapi::Record<V1HostRule> {
  std::optional<std::vector<std::optional<NetworkMatchExpression>>> InstanceSelectors;
  std::optional<std::vector<std::optional<V1IPBlock>>> IPBlock;
  std::optional<std::vector<std::optional<NetworkMatchExpression>>> NetworkSelectors;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("instanceSelectors", &V1HostRule::InstanceSelectors, "InstanceSelectors"),
      openapi::Field("ipBlock", &V1HostRule::IPBlock, "IPBlock"),
      openapi::Field("networkSelectors", &V1HostRule::NetworkSelectors, "NetworkSelectors"));
};

// An inbound rule: traffic from the peers of `From`.
struct V1Ingress : openapi::Record<V1Ingress> {
  std::optional<V1Action> Action;
  std::string Description;
  std::optional<V1HostRule> From;
  std::optional<V1Protocols> Protocols;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("action", &V1Ingress::Action, "Action"),
                      openapi::Field("description", &V1Ingress::Description, "Description"),
                      openapi::Field("from", &V1Ingress::From, "From"),
                      openapi::Field("protocols", &V1Ingress::Protocols, "Protocols"));
};

// An outbound rule: traffic to the peers of `To`.
struct V1Egress : openapi::Record<V1Egress> {
  std::optional<V1Action> Action;
  std::string Description;
  std::optional<V1Protocols> Protocols;
  std::optional<V1HostRule> To;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("action", &V1Egress::Action, "Action"),
                      openapi::Field("description", &V1Egress::Description, "Description"),
                      openapi::Field("protocols", &V1Egress::Protocols, "Protocols"),
                      openapi::Field("to", &V1Egress::To, "To"));
};

struct V1NetworkPolicySpec : openapi::Record<V1NetworkPolicySpec> {
  std::optional<std::vector<std::optional<V1Egress>>> Egress;
  std::optional<std::vector<std::optional<V1Ingress>>> Ingress;
  std::optional<std::vector<std::optional<NetworkMatchExpression>>> InstanceSelectors;
  std::optional<std::vector<std::optional<NetworkMatchExpression>>> NetworkSelectors;
  std::optional<std::vector<std::optional<NetworkPolicySpecPolicyType>>> PolicyTypes;
  int32_t Priority = 0;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("egress", &V1NetworkPolicySpec::Egress, "Egress"),
      openapi::Field("ingress", &V1NetworkPolicySpec::Ingress, "Ingress"),
      openapi::Field("instanceSelectors", &V1NetworkPolicySpec::InstanceSelectors,
                     "InstanceSelectors"),
      openapi::Field("networkSelectors", &V1NetworkPolicySpec::NetworkSelectors,
                     "NetworkSelectors"),
      openapi::Field("policyTypes", &V1NetworkPolicySpec::PolicyTypes, "PolicyTypes"),
      openapi::Field("priority", &V1NetworkPolicySpec::Priority, "Priority"));
};

// `id` and `stackId` are the API's.
struct V1NetworkPolicy : openapi::Record<V1NetworkPolicy> {
  std::string Description;
  std::string ID;
  std::optional<NetworkMetadata> Metadata;
  std::string Name;
  std::string Slug;
  std::optional<V1NetworkPolicySpec> Spec;
  std::string StackID;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("description", &V1NetworkPolicy::Description, "Description"),
      openapi::Field("id", &V1NetworkPolicy::ID, "ID", openapi::kReadOnly),
      openapi::Field("metadata", &V1NetworkPolicy::Metadata, "Metadata"),
      openapi::Field("name", &V1NetworkPolicy::Name, "Name"),
      openapi::Field("slug", &V1NetworkPolicy::Slug, "Slug"),
      openapi::Field("spec", &V1NetworkPolicy::Spec, "Spec"),
      openapi::Field("stackId", &V1NetworkPolicy::StackID, "StackID", openapi::kReadOnly));
};

// The bodies and responses that carry one policy under "networkPolicy". Each is a type of its
// own.
template <class Self>
struct NetworkPolicyEnvelope : openapi::Record<Self> {
  std::optional<V1NetworkPolicy> NetworkPolicy;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("networkPolicy", &NetworkPolicyEnvelope::NetworkPolicy, "NetworkPolicy"));
};

struct V1CreateNetworkPolicyRequest : NetworkPolicyEnvelope<V1CreateNetworkPolicyRequest> {};
struct V1CreateNetworkPolicyResponse : NetworkPolicyEnvelope<V1CreateNetworkPolicyResponse> {};
struct V1GetNetworkPolicyResponse : NetworkPolicyEnvelope<V1GetNetworkPolicyResponse> {};
struct V1UpdateNetworkPolicyRequest : NetworkPolicyEnvelope<V1UpdateNetworkPolicyRequest> {};
struct V1UpdateNetworkPolicyResponse : NetworkPolicyEnvelope<V1UpdateNetworkPolicyResponse> {};

// One page of a stack's network policies.
struct V1GetNetworkPoliciesResponse : ResultsPage<V1GetNetworkPoliciesResponse, V1NetworkPolicy> {};

}  // namespace veltorune::ipam_models

// The engine's code for these records is compiled once, in network_policy.cc.
namespace veltorune {
extern template class openapi::Record<ipam_models::V1IPBlock>;
extern template class openapi::Record<ipam_models::V1HostRule>;
extern template class openapi::Record<ipam_models::V1Ingress>;
extern template class openapi::Record<ipam_models::V1Egress>;
extern template class openapi::Record<ipam_models::V1NetworkPolicySpec>;
extern template class openapi::Record<ipam_models::V1NetworkPolicy>;
extern template class openapi::Record<ipam_models::V1CreateNetworkPolicyRequest>;
extern template class openapi::Record<ipam_models::V1CreateNetworkPolicyResponse>;
extern template class openapi::Record<ipam_models::V1GetNetworkPolicyResponse>;
extern template class openapi::Record<ipam_models::V1UpdateNetworkPolicyRequest>;
extern template class openapi::Record<ipam_models::V1UpdateNetworkPolicyResponse>;
extern template class openapi::Record<ipam_models::V1GetNetworkPoliciesResponse>;
}  // namespace veltorune
