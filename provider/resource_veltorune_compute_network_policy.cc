/*
 * Defines the network policy resource and carries its state between Terraform and the networking
 * API. Small schema helpers are nested into the attribute tree, and the four callbacks share one
 * pattern: take the Config from meta, fill a parameter record with PolicyParams, call the API and
 * turn a failure into a diagnostic. Create and update first convert the resource data into an API
 * policy and end by calling read, so state is filled from the API's answer and not from the
 * request. FlattenPolicy does that filling and relies on read having checked that the policy has a
 * spec.
 */
#include "provider/resource_veltorune_compute_network_policy.h"

#include <string>
#include <utility>

#include "api/ipam/ipam_client/quorlane_networking_client.h"
#include "provider/config.h"
#include "provider/errors.h"
#include "provider/resource_veltorune_core.h"
#include "provider/structure_compute_network_policy.h"
#include "provider/structure_core.h"
#include "provider/validation.h"

namespace veltorune::provider {
namespace {

using sdk::Schema;

// Serves both the policy's own selectors and those inside a host rule. The list has no item limit.
Schema SelectorList() {
  return {.Type = sdk::TypeList, .Optional = true, .Elem = resourceComputeMatchExpressionSchema()};
}

// A list of at most one block without attributes: its presence selects the protocol.
Schema PresenceBlock() {
  return {.Type = sdk::TypeList, .Optional = true, .Elem = NestedBlock({}), .MaxItems = 1};
}

// The trailing 1 is the item limit: one block holds both port lists, so several ports go into the
// lists and not into repeated blocks.
Schema PortBlock() {
  return OptionalBlockList(
      {{"destination_ports", OptionalStringList()}, {"source_ports", OptionalStringList()}}, 1);
}

// A rule takes one protocol block at most, and the protocols are attributes inside it. Two
// protocol blocks in one rule fail validation with "Too many list items".
Schema ProtocolSchema() {
  return OptionalBlockList({{"ah", PresenceBlock()},
                            {"esp", PresenceBlock()},
                            {"gre", PresenceBlock()},
                            {"icmp", PresenceBlock()},
                            {"tcp", PortBlock()},
                            {"tcp_udp", PortBlock()},
                            {"udp", PortBlock()}},
                           1);
}

// The two directions differ only in the name of the peer attribute, which is why it is a
// parameter: "from" for ingress and "to" for egress. The number of rules is not limited here.
Schema RuleSchema(const std::string& peers) {
  return OptionalBlockList({{"action", RequiredString()},
                            {"description", OptionalString()},
                            {"protocol", ProtocolSchema()},
                            {peers, resourceComputeNetworkPolicyHostRuleSchema()}});
}

}  // namespace

Schema resourceComputeNetworkPolicyHostRuleSchema() {
  return OptionalBlockList(
      {{"instance_selector", SelectorList()},
       {"network_selector", SelectorList()},
       {"ip_block",
        OptionalBlockList(
            {{"cidr",
              {.Type = sdk::TypeString, .Required = true, .ValidateDiagFunc = validateSubnet}},
             {"except",
              {.Type = sdk::TypeList,
               .Optional = true,
               .Elem = Schema{.Type = sdk::TypeString, .ValidateDiagFunc = validateSubnet}}}})}},
      1);
}

std::shared_ptr<const sdk::Resource> resourceComputeNetworkPolicy() {
  auto r = std::make_shared<sdk::Resource>();
  // version is computed, so it comes from the API's metadata during read. slug forces replacement,
  // so a changed slug leads to a delete and a create instead of an update.
  r->Schema = {
      {"name", RequiredString()},
      {"slug", {.Type = sdk::TypeString, .Required = true, .ForceNew = true}},
      {"description", OptionalString()},
      {"version", {.Type = sdk::TypeString, .Computed = true}},
      {"labels", {.Type = sdk::TypeMap, .Optional = true, .Elem = sdk::TypeString}},
      {"annotations", {.Type = sdk::TypeMap, .Optional = true, .Elem = sdk::TypeString}},
      {"instance_selector", SelectorList()},
      {"network_selector", SelectorList()},
      {"policy_types", {.Type = sdk::TypeList, .Required = true, .Elem = sdk::TypeString}},
      {"priority", {.Type = sdk::TypeInt, .Required = true}},
      {"ingress", RuleSchema("from")},
      {"egress", RuleSchema("to")},
  };
  r->CreateContext = resourceComputeNetworkPolicyCreate;
  r->ReadContext = resourceComputeNetworkPolicyRead;
  r->UpdateContext = resourceComputeNetworkPolicyUpdate;
  r->DeleteContext = resourceComputeNetworkPolicyDelete;
  r->Importer = std::make_shared<sdk::ResourceImporter>(
      sdk::ResourceImporter{resourceComputeNetworkPolicyImportState});
  return r;
}

namespace {

namespace policies = ipam_client::network_policies;
using sdk::diag::Diagnostics;

// The single %v takes an error or a plain text; the callbacks below pass both kinds.
constexpr const char* kCreateFailed = "failed to create network policy: %v";
constexpr const char* kReadFailed = "failed to read network policy: %v";
constexpr const char* kUpdateFailed = "failed to update network policy: %v";
constexpr const char* kDeleteFailed = "failed to delete network policy: %v";

// A parameter record of a network policies operation for the policy `id` of the stack.
template <class Params>
Params PolicyParams(const base::ContextPtr& ctx, const Config& config, const std::string& id) {
  Params p;
  p.StackID = config.StackID;
  // Decided at compile time for each parameter type: one without a NetworkPolicyID member skips
  // the assignment, so the same template also serves types that have no identifier to fill.
  if constexpr (requires { p.NetworkPolicyID; }) p.NetworkPolicyID = id;
  p.Context = ctx;
  return p;
}

// Takes the policy by value and moves it into the body, so callers hand it over with std::move and
// must not read it afterwards.
template <class Body>
std::shared_ptr<Body> WithPolicy(ipam_models::V1NetworkPolicy policy) {
  auto body = std::make_shared<Body>();
  body->NetworkPolicy = std::move(policy);
  return body;
}

// One attribute write of read, in the order of the table below.
struct Write {
  const char* name;
  sdk::Any value;
};

// Writes the policy into the resource data. Without metadata the held labels, annotations and
// version stay as they are.
Diagnostics FlattenPolicy(sdk::ResourceData& d, const ipam_models::V1NetworkPolicy& policy) {
  // Precondition: Spec is set. Read returns an error for a policy without one before it calls this
  // function.
  const auto& spec = *policy.Spec;
  // All values are collected before the first Set below, because some of them are worked out from
  // what the resource data holds now. Writing while collecting would mix new values into those
  // lookups.
  std::vector<Write> writes = {
      {"name", policy.Name}, {"slug", policy.Slug}, {"description", policy.Description}};
  if (const auto& m = policy.Metadata) {
    writes.push_back({"version", m->Version});
    writes.push_back({"labels", flattenStringMap(convertIPAMToWorkloadStringMapEntry(m->Labels))});
    writes.push_back(
        {"annotations", flattenStringMap(convertIPAMToWorkloadStringMapEntry(m->Annotations))});
  }
  writes.push_back(
      {"instance_selector",
       flattenComputeMatchExpressionsOrdered(
           "instance_selector", d, convertIPAMToWorkloadMatchExpression(spec.InstanceSelectors))});
  writes.push_back(
      {"network_selector",
       flattenComputeMatchExpressionsOrdered(
           "network_selector", d, convertIPAMToWorkloadMatchExpression(spec.NetworkSelectors))});
  writes.push_back({"policy_types", flattenComputeNetworkPolicyTypes(spec.PolicyTypes)});
  writes.push_back({"priority", spec.Priority});
  // The held list is passed along with the API's rules, so it has to be fetched while d still has
  // the ingress value from before this read. The same goes for egress.
  writes.push_back(
      {"ingress", KeepHeldEmptyProtocols(flattenComputeNetworkPolicyIngress(spec.Ingress),
                                         d.Get("ingress").List())});
  writes.push_back({"egress", KeepHeldEmptyProtocols(flattenComputeNetworkPolicyEgress(spec.Egress),
                                                     d.Get("egress").List())});
  for (const Write& w : writes) {
    // Stops at the first attribute that cannot be written; those earlier in the list stay written.
    // A failure on the priority entry reads "error setting priority: ..." and leaves ingress and
    // egress untouched.
    if (auto err = d.Set(w.name, w.value)) {
      return sdk::diag::Errorf(std::string("error setting ") + w.name + ": %v", err);
    }
  }
  return {};
}

}  // namespace

Diagnostics resourceComputeNetworkPolicyCreate(const base::ContextPtr& ctx, sdk::ResourceData& d,
                                               const sdk::Meta& meta) {
  auto config = ConfigFromMeta(meta);
  if (!config.ok()) return sdk::diag::Errorf(kCreateFailed, config.error());
  // Conversion comes before the request, so a configuration that cannot be converted fails without
  // anything having been created.
  auto policy = convertComputeNetworkPolicy(d);
  if (!policy.ok()) return sdk::diag::Errorf(kCreateFailed, policy.error());
  // The policy has no identifier yet, hence the empty id.
  auto p = PolicyParams<policies::CreateNetworkPolicyParams>(ctx, **config, "");
  p.Body = WithPolicy<ipam_models::V1CreateNetworkPolicyRequest>(std::move(*policy));
  auto resp = (*config)->quorlaneNetworking->NetworkPolicies->CreateNetworkPolicy(p);
  if (!resp.ok()) return sdk::diag::Errorf(kCreateFailed, NewVeltoRuneCreateError(resp.error()));
  const auto& payload = (*resp)->Payload;
  // The identifier is the key for all later calls, so an answer without it is an error even though
  // the request itself succeeded.
  if (!payload || !payload->NetworkPolicy || payload->NetworkPolicy->ID.empty()) {
    return sdk::diag::Errorf(kCreateFailed,
                             "the API answered without the network policy's identifier");
  }
  // Set before the read: if the read then fails, the new policy is still recorded in state and
  // Terraform does not lose track of it.
  d.SetId(payload->NetworkPolicy->ID);
  return resourceComputeNetworkPolicyRead(ctx, d, meta);
}

Diagnostics resourceComputeNetworkPolicyRead(const base::ContextPtr& ctx, sdk::ResourceData& d,
                                             const sdk::Meta& meta) {
  auto config = ConfigFromMeta(meta);
  if (!config.ok()) return sdk::diag::Errorf(kReadFailed, config.error());
  auto p = PolicyParams<policies::GetNetworkPolicyParams>(ctx, **config, d.Id());
  auto resp = (*config)->quorlaneNetworking->NetworkPolicies->GetNetworkPolicy(p);
  // A policy that no longer exists ends here too, with its id cleared and no error, so that
  // Terraform can plan to create it again.
  if (!resp.ok()) return GoneOrFailed(d, resp.error(), kReadFailed);
  const auto& payload = (*resp)->Payload;
  if (!payload || !payload->NetworkPolicy) {
    return sdk::diag::Errorf(kReadFailed, "the API answered without the network policy");
  }
  // FlattenPolicy dereferences the spec without a check of its own, so this test has to stay ahead
  // of it.
  if (!payload->NetworkPolicy->Spec) {
    return sdk::diag::Errorf(kReadFailed, "the API answered without the network policy's spec");
  }
  return FlattenPolicy(d, *payload->NetworkPolicy);
}

Diagnostics resourceComputeNetworkPolicyUpdate(const base::ContextPtr& ctx, sdk::ResourceData& d,
                                               const sdk::Meta& meta) {
  auto config = ConfigFromMeta(meta);
  if (!config.ok()) return sdk::diag::Errorf(kUpdateFailed, config.error());
  auto policy = convertComputeNetworkPolicy(d);
  if (!policy.ok()) return sdk::diag::Errorf(kUpdateFailed, policy.error());
  // The converted policy goes out with the identifier in the body as well as in the request
  // parameters below.
  policy->ID = d.Id();
  auto p = PolicyParams<policies::UpdateNetworkPolicyParams>(ctx, **config, d.Id());
  p.Body = WithPolicy<ipam_models::V1UpdateNetworkPolicyRequest>(std::move(*policy));
  auto resp = (*config)->quorlaneNetworking->NetworkPolicies->UpdateNetworkPolicy(p);
  if (!resp.ok()) return GoneOrFailed(d, resp.error(), kUpdateFailed);
  // A failure from here on carries the read text, which tells a failed refresh from a failed
  // update.
  return resourceComputeNetworkPolicyRead(ctx, d, meta);
}

Diagnostics resourceComputeNetworkPolicyDelete(const base::ContextPtr& ctx, sdk::ResourceData& d,
                                               const sdk::Meta& meta) {
  auto config = ConfigFromMeta(meta);
  if (!config.ok()) return sdk::diag::Errorf(kDeleteFailed, config.error());
  auto p = PolicyParams<policies::DeleteNetworkPolicyParams>(ctx, **config, d.Id());
  auto resp = (*config)->quorlaneNetworking->NetworkPolicies->DeleteNetworkPolicy(p);
  if (!resp.ok()) return sdk::diag::Errorf(kDeleteFailed, NewVeltoRuneError(resp.error()));
  // Cleared only after the API confirmed the deletion; on an error the id stays in state, so the
  // destroy can be repeated.
  d.SetId("");
  return {};
}

base::Result<std::vector<sdk::ResourceData>> resourceComputeNetworkPolicyImportState(
    const base::ContextPtr& ctx, sdk::ResourceData& d, const sdk::Meta& meta) {
  (void)ctx, (void)meta;
  // The vector holds a copy of d and no request is made, so a wrong identifier shows up only when
  // the framework reads the imported policy.
  return std::vector<sdk::ResourceData>{d};
}

}  // namespace veltorune::provider
