/*
 * Defines the VPC network resource and its callbacks against the networking API. Create sends the
 * full set of configured attributes, while update sends just the name and the metadata and warns
 * about planned changes to attributes the platform fixes at creation. Create, read and update all
 * finish in ReadNetwork, which fetches the network by the id in the resource data and overwrites
 * the attributes with the answer. The id therefore has to be set before ReadNetwork runs, and an
 * error after that point leaves it in place unless the network is gone.
 */
#include "provider/resource_veltorune_compute_vpc_network.h"

#include <string>
#include <utility>

#include "api/ipam/ipam_client/quorlane_networking_client.h"
#include "provider/config.h"
#include "provider/errors.h"
#include "provider/resource_veltorune_core.h"
#include "provider/structure_compute_vpc_network.h"
#include "provider/structure_core.h"

namespace veltorune::provider {

std::shared_ptr<const sdk::Resource> resourceComputeVPCNetwork() {
  auto r = std::make_shared<sdk::Resource>();
  // root_subnet, ip_families and ipv6_subnet are not marked ForceNew although they are fixed after
  // create: a change is planned as an update, which reports it as a warning instead of replacing
  // the network. ip_families is optional and computed, so leaving it out accepts the API's choice
  // without showing a difference.
  r->Schema = {
      {"name", RequiredString()},
      {"slug", {.Type = sdk::TypeString, .Required = true, .ForceNew = true}},
      {"root_subnet", RequiredString()},
      {"virtual_network_identifier", {.Type = sdk::TypeInt, .Computed = true}},
      {"version", {.Type = sdk::TypeString, .Computed = true}},
      {"labels", {.Type = sdk::TypeMap, .Optional = true, .Elem = sdk::TypeString}},
      {"annotations", {.Type = sdk::TypeMap, .Optional = true, .Elem = sdk::TypeString}},
      {"ip_families",
       {.Type = sdk::TypeList,
        .Optional = true,
        .Computed = true,
        .Elem = sdk::TypeString,
        .MaxItems = 2}},
      {"ipv6_subnet", OptionalString()},
  };
  r->CreateContext = resourceComputeVPCNetworkCreate;
  r->ReadContext = resourceComputeVPCNetworkRead;
  r->UpdateContext = resourceComputeVPCNetworkUpdate;
  r->DeleteContext = resourceComputeVPCNetworkDelete;
  r->Importer = std::make_shared<sdk::ResourceImporter>(
      sdk::ResourceImporter{resourceComputeVPCNetworkImportState});
  return r;
}

namespace {

namespace vpc = ipam_client::virtual_private_cloud;
using sdk::diag::Diagnostics;

// With %w the argument has to be an error, so plain messages below are wrapped in base::Errorf
// first.
constexpr const char* kCreateFailed = "failed to create network: %w";
constexpr const char* kReadFailed = "failed to read network: %w";
constexpr const char* kUpdateFailed = "failed to update network: %w";
constexpr const char* kDeleteFailed = "failed to delete network: %w";

// The attributes that create sends and update cannot change.
constexpr const char* kFixedAfterCreate[] = {"root_subnet", "ip_families", "ipv6_subnet"};

// "a", "a and b", "a, b and c".
std::string JoinNames(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    // No separator precedes the first name. With three names, i = 1 adds ", " and i = 2 adds " and
    // " because 2 + 1 equals the size; with two names, i = 1 is already the last.
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

// The warning that a planned change of an attribute fixed after create was not made.
Diagnostics UnsentChanges(const sdk::ResourceData& d) {
  std::vector<std::string> changed;
  // Names are gathered in table order. If root_subnet and ipv6_subnet differ, the warning says
  // "the change to root_subnet and ipv6_subnet was not sent"; if none differ, the result is empty
  // and the update stays quiet.
  for (const char* name : kFixedAfterCreate) {
    if (d.HasChange(name)) changed.emplace_back(name);
  }
  if (changed.empty()) return {};
  return {{sdk::diag::Warning,
           "Changes not applied",
           "The platform does not change root_subnet, ip_families or ipv6_subnet once a network "
           "exists; the change to " +
               JoinNames(changed) + " was not sent. Replace the network to apply it.",
           {}}};
}

template <class Params>
Params NetworkParams(const base::ContextPtr& ctx, const Config& config, const std::string& id) {
  Params p;
  p.StackID = config.StackID;
  // Parameter types without a NetworkID member compile without this assignment, and the id
  // argument is then ignored.
  if constexpr (requires { p.NetworkID; }) p.NetworkID = id;
  p.Context = ctx;
  return p;
}

// Takes the resolved Config instead of meta, so create and update can reuse the one they already
// hold. Failures carry the read text even when another callback made the call.
Diagnostics ReadNetwork(const base::ContextPtr& ctx, sdk::ResourceData& d, const Config& config) {
  auto resp = config.quorlaneNetworking->VirtualPrivateCloud->GetNetwork(
      NetworkParams<vpc::GetNetworkParams>(ctx, config, d.Id()));
  // A network that is not found is dropped from state here instead of being reported as a failure.
  if (!resp.ok()) return GoneOrFailed(d, resp.error(), kReadFailed);
  const auto& payload = (*resp)->Payload;
  if (!payload || !payload->Network) {
    return sdk::diag::Errorf(kReadFailed, base::Errorf("the API answered without the network"));
  }
  const ipam_models::NetworkNetwork& n = *payload->Network;
  std::vector<AttributeValue> values = {
      {"name", n.Name},
      {"slug", n.Slug},
      {"root_subnet", n.RootSubnet},
      {"virtual_network_identifier", n.VirtualNetworkIdentifier},
  };
  // Without metadata, labels, annotations and version keep what state holds.
  if (n.Metadata) {
    for (auto& v : flattenNetworkMetadata(*n.Metadata)) values.push_back(std::move(v));
  }
  // Written whether or not there is metadata, so a subnet that the API no longer reports does not
  // linger in state.
  values.push_back({"ipv6_subnet", n.IPV6Subnet});
  values.push_back({"ip_families", flattenStringArray(n.IPFamilies)});
  return sdk::diag::FromErr(setAttributes(d, values));
}

}  // namespace

Diagnostics resourceComputeVPCNetworkCreate(const base::ContextPtr& ctx, sdk::ResourceData& d,
                                            const sdk::Meta& meta) {
  auto config = ConfigFromMeta(meta);
  if (!config.ok()) return sdk::diag::Errorf(kCreateFailed, config.error());
  // The converted network serves as a source of parts: its fields are moved one by one into the
  // request, and a moved field must not be read again.
  ipam_models::NetworkNetwork n = convertComputeNetwork(d);
  auto body = std::make_shared<ipam_models::NetworkCreateNetworkRequest>();
  body->Name = std::move(n.Name);
  body->Slug = std::move(n.Slug);
  body->RootSubnet = std::move(n.RootSubnet);
  body->Metadata = std::move(n.Metadata);
  body->IPV6Subnet = std::move(n.IPV6Subnet);
  // Each family exactly as configured: the API judges it.
  if (n.IPFamilies && !n.IPFamilies->empty()) {
    auto& families = body->IPFamilies.emplace();
    for (auto& text : *n.IPFamilies) families.emplace_back(ipam_models::V1IPFamily(text));
  }
  auto p = NetworkParams<vpc::CreateNetworkParams>(ctx, **config, "");
  p.Body = std::move(body);
  auto resp = (*config)->quorlaneNetworking->VirtualPrivateCloud->CreateNetwork(p);
  if (!resp.ok()) return sdk::diag::Errorf(kCreateFailed, NewVeltoRuneCreateError(resp.error()));
  const auto& payload = (*resp)->Payload;
  // Without an identifier the network could not be read, updated or deleted later, so the answer
  // counts as a failed create.
  if (!payload || !payload->Network || payload->Network->ID.empty()) {
    return sdk::diag::Errorf(kCreateFailed,
                             base::Errorf("the API answered without the network's identifier"));
  }
  // Recorded before the read, which uses it to find the network. If that read fails, state still
  // knows the network that was created.
  d.SetId(payload->Network->ID);
  return ReadNetwork(ctx, d, **config);
}

Diagnostics resourceComputeVPCNetworkRead(const base::ContextPtr& ctx, sdk::ResourceData& d,
                                          const sdk::Meta& meta) {
  auto config = ConfigFromMeta(meta);
  if (!config.ok()) return sdk::diag::Errorf(kReadFailed, config.error());
  return ReadNetwork(ctx, d, **config);
}

Diagnostics resourceComputeVPCNetworkUpdate(const base::ContextPtr& ctx, sdk::ResourceData& d,
                                            const sdk::Meta& meta) {
  auto config = ConfigFromMeta(meta);
  if (!config.ok()) return sdk::diag::Errorf(kUpdateFailed, config.error());
  ipam_models::NetworkNetwork n = convertComputeNetwork(d);
  n.ID = d.Id();
  auto body = std::make_shared<ipam_models::NetworkUpdateNetworkRequest>();
  // Only these two parts are sent. The other converted values are left behind on purpose, and
  // UnsentChanges tells the user about those that were meant to change.
  body->Name = std::move(n.Name);
  body->Metadata = std::move(n.Metadata);
  auto p = NetworkParams<vpc::UpdateNetworkParams>(ctx, **config, d.Id());
  p.Body = std::move(body);
  auto resp = (*config)->quorlaneNetworking->VirtualPrivateCloud->UpdateNetwork(p);
  // Returns before the warning is built: a failed update, or one for a network that is gone, says
  // nothing about unsent changes.
  if (!resp.ok()) return GoneOrFailed(d, resp.error(), kUpdateFailed);
  Diagnostics diags = UnsentChanges(d);
  // The warning comes first and the read's diagnostics follow. The read also replaces the planned
  // values with the ones the platform reports, so state does not claim a change that was never
  // sent.
  return diags.Append(ReadNetwork(ctx, d, **config));
}

Diagnostics resourceComputeVPCNetworkDelete(const base::ContextPtr& ctx, sdk::ResourceData& d,
                                            const sdk::Meta& meta) {
  auto config = ConfigFromMeta(meta);
  if (!config.ok()) return sdk::diag::Errorf(kDeleteFailed, config.error());
  auto resp = (*config)->quorlaneNetworking->VirtualPrivateCloud->DeleteNetwork(
      NetworkParams<vpc::DeleteNetworkParams>(ctx, **config, d.Id()));
  // Unlike read and update, a missing network is not passed over here: any error is reported and
  // the id is kept.
  if (!resp.ok()) return sdk::diag::Errorf(kDeleteFailed, NewVeltoRuneError(resp.error()));
  d.SetId("");
  return {};
}

base::Result<std::vector<sdk::ResourceData>> resourceComputeVPCNetworkImportState(
    const base::ContextPtr& ctx, sdk::ResourceData& d, const sdk::Meta& meta) {
  (void)ctx, (void)meta;
  // Returns a copy of d with the import identifier as its id; the attributes are filled by the
  // read that follows an import.
  return std::vector<sdk::ResourceData>{d};
}

}  // namespace veltorune::provider
