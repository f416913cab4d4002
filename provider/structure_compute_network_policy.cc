/*
 * Turns the resource data of a network policy into the API's record and the API's answer back into
 * block values. Conversion enters at the whole policy and descends from rules to protocols, host
 * rules and IP blocks, each step taking the list found under one block key. Flattening is entered
 * separately for policy types, ingress and egress, and KeepHeldEmptyProtocols then works on rules
 * that are already flattened. Both rule directions run through the same templates, which differ in
 * the peer key and the record member. No state passes between calls; the results depend on the
 * arguments alone.
 */
#include "provider/structure_compute_network_policy.h"

#include <utility>

#include "base/error.h"
#include "base/format.h"

namespace veltorune::provider {
namespace {

// A member of a block map; nil when absent.
const sdk::Any& Field(const sdk::AnyMap& block, const std::string& name) {
  // Static because a reference is returned: a plain local would dangle. A found value is a
  // reference into `block`, so the map must outlive its use.
  static const sdk::Any kNil;
  const auto it = block.find(name);
  return it == block.end() ? kNil : it->second;
}

// The first block of a list of at most one, or nullptr for an empty list.
const sdk::AnyMap* First(const sdk::AnyList& in) {
  // Points into `in`, which must therefore outlive the result. Elements after the first are not
  // looked at.
  return in.empty() ? nullptr : &in.front().Map();
}

// Selector-term blocks as the networking API's terms, through the workload API's form.
std::vector<std::optional<im::NetworkMatchExpression>> Selectors(const sdk::Any& blocks) {
  return convertWorkloadToIPAMMatchExpression(convertComputeMatchExpression(blocks.List()));
}

// The inverse of Selectors with its two hops in opposite order: the terms take the workload form
// first, since the block flattener works on that form.
sdk::AnyList FlattenSelectors(const RecordList<im::NetworkMatchExpression>& terms) {
  return flattenComputeMatchExpressions(convertIPAMToWorkloadMatchExpression(terms));
}

// The present-or-absent record of an empty protocol block list.
template <class Record>
std::optional<Record> EmptyProtocol(const sdk::AnyList& in) {
  // Presence is the whole value: `icmp {}` arrives as a list of one block and gives an engaged
  // record, which travels as {}. The block's content is not read.
  if (in.empty()) return std::nullopt;
  return Record{};
}

// Needs a Record with DestinationPorts and SourcePorts. A block without ports still gives an
// engaged record, so `tcp {}` stays distinct from no tcp block.
template <class Record>
std::optional<Record> PortProtocol(const sdk::AnyList& in) {
  const sdk::AnyMap* block = First(in);
  if (block == nullptr) return std::nullopt;
  Record out;
  out.DestinationPorts = convertToStringArray(Field(*block, "destination_ports").List());
  out.SourcePorts = convertToStringArray(Field(*block, "source_ports").List());
  return out;
}

// Writes both keys even when a port list is empty, and returns one block in every case; the caller
// has to check first that the protocol is present.
template <class Record>
sdk::AnyList FlattenPorts(const Record& ports) {
  return {sdk::AnyMap{{"destination_ports", flattenStringArray(ports.DestinationPorts)},
                      {"source_ports", flattenStringArray(ports.SourcePorts)}}};
}

// A rule of either direction; `peers` names `from` or `to`, `Peers` is its record member.
template <class Rule, auto Peers>
std::vector<std::optional<Rule>> ConvertRules(const std::string& path, const sdk::ResourceData& d,
                                              const std::string& peers) {
  // Sized from the count at, for example, "ingress.#", with every element absent until the loop
  // fills it. The loop is bounded by both this size and the list's, so a mismatch cannot index
  // past either.
  std::vector<std::optional<Rule>> out(static_cast<size_t>(d.Get(path + ".#").Int()));
  const sdk::AnyList blocks = d.Get(path).List();
  for (size_t i = 0; i < blocks.size() && i < out.size(); ++i) {
    const sdk::AnyMap& block = blocks[i].Map();
    Rule& rule = out[i].emplace();
    // The text is wrapped without a check against known actions, so "Block" is sent just as
    // written.
    rule.Action = im::V1Action(Field(block, "action").String());
    rule.Description = Field(block, "description").String();
    rule.Protocols = convertComputeNetworkPolicyProtocols(Field(block, "protocol").List());
    // The member pointer picks From or To at compile time while `peers` picks the block key at run
    // time; the two must name the same direction.
    rule.*Peers = convertComputeNetworkPolicyHostRule(Field(block, peers).List());
  }
  return out;
}

// Dropping absent rules shifts the later ones: [null, A, null] gives one block, A at index 0.
// KeepHeldEmptyProtocols pairs rules by these shifted positions.
template <class Rule, auto Peers>
sdk::AnyList FlattenRules(const RecordList<Rule>& rules, const std::string& peers) {
  sdk::AnyList out;
  if (!rules) return out;
  out.reserve(rules->size());
  for (const auto& rule : *rules) {
    if (!rule) continue;
    // Each block gets the same four keys; a rule without an action gets "" rather than a missing
    // key.
    out.emplace_back(sdk::AnyMap{
        {"action", rule->Action ? std::string(*rule->Action) : std::string()},
        {"description", rule->Description},
        {"protocol", flattenComputeNetworkPolicyProtocols(rule->Protocols)},
        {peers, flattenComputeNetworkPolicyHostRule((*rule).*Peers)},
    });
  }
  return out;
}

}  // namespace

base::Result<im::V1NetworkPolicy> convertComputeNetworkPolicy(const sdk::ResourceData& d) {
  // Checked before the record exists, so a refused value returns just its error and never a partly
  // filled policy: 2147483647 passes, 2147483648 does not.
  auto priority = ConvertInt32(d, "priority", d.Get("priority").Int());
  if (!priority.ok()) return priority.error();
  im::V1NetworkPolicy out;
  out.Name = d.Get("name").String();
  out.Slug = d.Get("slug").String();
  out.Description = d.Get("description").String();
  auto& metadata = out.Metadata.emplace();
  metadata.Labels = convertWorkloadToIPAMStringMapEntry(convertToStringMap(d.Get("labels").Map()));
  metadata.Annotations =
      convertWorkloadToIPAMStringMapEntry(convertToStringMap(d.Get("annotations").Map()));
  metadata.Version = d.Get("version").String();
  auto& spec = out.Spec.emplace();
  spec.Priority = *priority;
  spec.PolicyTypes = convertComputeNetworkPolicyTypes(d.Get("policy_types").List());
  spec.InstanceSelectors = Selectors(d.Get("instance_selector"));
  spec.NetworkSelectors = Selectors(d.Get("network_selector"));
  // The path is passed instead of the list because ConvertRules reads both the count and the
  // blocks from it.
  spec.Ingress = convertComputeNetworkPolicyIngress("ingress", d);
  spec.Egress = convertComputeNetworkPolicyEgress("egress", d);
  return out;
}

// Types are not filtered or validated: a value such as "whatever" reaches the request unchanged.
std::vector<std::optional<im::NetworkPolicySpecPolicyType>> convertComputeNetworkPolicyTypes(
    const sdk::AnyList& in) {
  std::vector<std::optional<im::NetworkPolicySpecPolicyType>> out;
  out.reserve(in.size());
  for (const sdk::Any& v : in) out.emplace_back(im::NetworkPolicySpecPolicyType(v.String()));
  return out;
}

std::vector<std::optional<im::V1Ingress>> convertComputeNetworkPolicyIngress(
    const std::string& path, const sdk::ResourceData& d) {
  return ConvertRules<im::V1Ingress, &im::V1Ingress::From>(path, d, "from");
}

std::vector<std::optional<im::V1Egress>> convertComputeNetworkPolicyEgress(
    const std::string& path, const sdk::ResourceData& d) {
  return ConvertRules<im::V1Egress, &im::V1Egress::To>(path, d, "to");
}

// A `from {}` block gives an engaged rule whose three lists are empty, which is not the same
// request as leaving `from` out.
std::optional<im::V1HostRule> convertComputeNetworkPolicyHostRule(const sdk::AnyList& in) {
  const sdk::AnyMap* block = First(in);
  if (block == nullptr) return std::nullopt;
  im::V1HostRule out;
  out.InstanceSelectors = Selectors(Field(*block, "instance_selector"));
  out.NetworkSelectors = Selectors(Field(*block, "network_selector"));
  out.IPBlock = convertComputeNetworkPolicyIPBlock(Field(*block, "ip_block").List());
  return out;
}

std::vector<std::optional<im::V1IPBlock>> convertComputeNetworkPolicyIPBlock(
    const sdk::AnyList& in) {
  std::vector<std::optional<im::V1IPBlock>> out;
  out.reserve(in.size());
  for (const sdk::Any& item : in) {
    const sdk::AnyMap& block = item.Map();
    // The first call appends an absent element and the second engages it. `b` is used only until
    // the next append.
    im::V1IPBlock& b = out.emplace_back().emplace();
    b.Cidr = Field(block, "cidr").String();
    b.Except = convertToStringArray(Field(block, "except").List());
  }
  return out;
}

// No block and an empty `protocol {}` give the same memberless record. The difference is lost
// here, which is why KeepHeldEmptyProtocols has to consult the held data.
im::V1Protocols convertComputeNetworkPolicyProtocols(const sdk::AnyList& in) {
  im::V1Protocols out;
  const sdk::AnyMap* block = First(in);
  if (block == nullptr) return out;
  out.Ah = convertComputeNetworkPolicyProtocolAH(Field(*block, "ah").List());
  out.Esp = convertComputeNetworkPolicyProtocolESP(Field(*block, "esp").List());
  out.Gre = convertComputeNetworkPolicyProtocolGRE(Field(*block, "gre").List());
  out.Icmp = convertComputeNetworkPolicyProtocolICMP(Field(*block, "icmp").List());
  out.TCP = convertComputeNetworkPolicyProtocolTCP(Field(*block, "tcp").List());
  out.TCPUDP = convertComputeNetworkPolicyProtocolTCPUDP(Field(*block, "tcp_udp").List());
  out.UDP = convertComputeNetworkPolicyProtocolUDP(Field(*block, "udp").List());
  return out;
}

std::optional<im::V1ProtocolAh> convertComputeNetworkPolicyProtocolAH(const sdk::AnyList& in) {
  return EmptyProtocol<im::V1ProtocolAh>(in);
}
std::optional<im::V1ProtocolEsp> convertComputeNetworkPolicyProtocolESP(const sdk::AnyList& in) {
  return EmptyProtocol<im::V1ProtocolEsp>(in);
}
std::optional<im::V1ProtocolGre> convertComputeNetworkPolicyProtocolGRE(const sdk::AnyList& in) {
  return EmptyProtocol<im::V1ProtocolGre>(in);
}
std::optional<im::V1ProtocolIcmp> convertComputeNetworkPolicyProtocolICMP(const sdk::AnyList& in) {
  return EmptyProtocol<im::V1ProtocolIcmp>(in);
}
std::optional<im::V1ProtocolTCP> convertComputeNetworkPolicyProtocolTCP(const sdk::AnyList& in) {
  return PortProtocol<im::V1ProtocolTCP>(in);
}
std::optional<im::V1ProtocolTCPUDP> convertComputeNetworkPolicyProtocolTCPUDP(
    const sdk::AnyList& in) {
  return PortProtocol<im::V1ProtocolTCPUDP>(in);
}
std::optional<im::V1ProtocolUDP> convertComputeNetworkPolicyProtocolUDP(const sdk::AnyList& in) {
  return PortProtocol<im::V1ProtocolUDP>(in);
}

sdk::AnyList flattenComputeNetworkPolicyTypes(
    const RecordList<im::NetworkPolicySpecPolicyType>& in) {
  sdk::AnyList out;
  if (!in) return out;
  out.reserve(in->size());
  for (const auto& type : *in) {
    if (type) out.emplace_back(std::string(*type));
  }
  return out;
}

sdk::AnyList flattenComputeNetworkPolicyIngress(const RecordList<im::V1Ingress>& in) {
  return FlattenRules<im::V1Ingress, &im::V1Ingress::From>(in, "from");
}

sdk::AnyList flattenComputeNetworkPolicyEgress(const RecordList<im::V1Egress>& in) {
  return FlattenRules<im::V1Egress, &im::V1Egress::To>(in, "to");
}

// Looks at presence, not content: a TCP member without ports counts as not empty. A member added
// to V1Protocols has to be added here too, or a set holding only that member would flatten to no
// block.
bool isProtocolEmpty(const im::V1Protocols& p) {
  return !p.Ah && !p.Esp && !p.Gre && !p.Icmp && !p.TCP && !p.TCPUDP && !p.UDP;
}

sdk::AnyList flattenComputeNetworkPolicyProtocols(const std::optional<im::V1Protocols>& in) {
  if (!in || isProtocolEmpty(*in)) return {};
  sdk::AnyMap block;
  // One block without attributes, shared by the four protocols that carry no ports. Absent
  // protocols get no key in the map at all.
  const sdk::AnyList present{sdk::AnyMap{}};
  if (in->Ah) block.emplace("ah", present);
  if (in->Esp) block.emplace("esp", present);
  if (in->Gre) block.emplace("gre", present);
  if (in->Icmp) block.emplace("icmp", present);
  if (in->TCP) block.emplace("tcp", FlattenPorts(*in->TCP));
  if (in->TCPUDP) block.emplace("tcp_udp", FlattenPorts(*in->TCPUDP));
  if (in->UDP) block.emplace("udp", FlattenPorts(*in->UDP));
  return {std::move(block)};
}

sdk::AnyList flattenComputeNetworkPolicyHostRule(const std::optional<im::V1HostRule>& in) {
  if (!in) return {};
  return {sdk::AnyMap{{"instance_selector", FlattenSelectors(in->InstanceSelectors)},
                      {"network_selector", FlattenSelectors(in->NetworkSelectors)},
                      {"ip_block", flattenComputeNetworkPolicyIPBlock(in->IPBlock)}}};
}

sdk::AnyList flattenComputeNetworkPolicyIPBlock(const RecordList<im::V1IPBlock>& in) {
  sdk::AnyList out;
  if (!in) return out;
  out.reserve(in->size());
  for (const auto& block : *in) {
    if (!block) continue;
    out.emplace_back(
        sdk::AnyMap{{"cidr", block->Cidr}, {"except", flattenStringArray(block->Except)}});
  }
  return out;
}

// Pairs by index up to the shorter list, so rules beyond the held ones come back unchanged.
sdk::AnyList KeepHeldEmptyProtocols(sdk::AnyList rules, const sdk::AnyList& held) {
  for (size_t i = 0; i < rules.size() && i < held.size(); ++i) {
    sdk::AnyMap rule = rules[i].Map();
    const sdk::AnyList& held_protocol = Field(held[i].Map(), "protocol").List();
    // The rule stays as flattened if the API named a protocol, if there is not exactly one held
    // block, or if the held block selects something. With `tcp {}` held and {} answered, the loss
    // of tcp thus stays visible.
    if (!Field(rule, "protocol").List().empty() || held_protocol.size() != 1 ||
        !isProtocolEmpty(convertComputeNetworkPolicyProtocols(held_protocol))) {
      continue;
    }
    // `rule` is a copy, so the change takes effect only once it is stored back into the list.
    rule["protocol"] = held_protocol;
    rules[i] = std::move(rule);
  }
  return rules;
}

}  // namespace veltorune::provider
