/*
 * Describes the subnet resource to the SDK and connects its callbacks to the shared templates of
 * network_child, with a local struct as their Kind. The struct supplies what differs between
 * subnets and routes: conversion of resource data to a record, building and splitting the
 * identifier, the client operations and the failure texts. Create and update send a converted
 * record and then read it back, so the final attribute values come from the API's answer. Import
 * only passes its identifier on to that same read.
 */
#include "provider/resource_veltorune_compute_vpc_network_subnet.h"

#include <string>
#include <utility>

#include "api/ipam/ipam_client/quorlane_networking_client.h"
#include "provider/resource_veltorune_compute_vpc_network_child.h"
#include "provider/resource_veltorune_core.h"
#include "provider/structure_compute_vpc_network.h"
#include "provider/structure_compute_vpc_network_subnet.h"

namespace veltorune::provider {

std::shared_ptr<const sdk::Resource> resourceComputeVPCNetworkSubnet() {
  auto r = std::make_shared<sdk::Resource>();
  // slug is both optional and computed, so one left out of the configuration takes the value that
  // Flatten reports. version is computed only and arrives with the metadata in the read.
  r->Schema = {
      {"name", RequiredString()},
      {"slug", {.Type = sdk::TypeString, .Optional = true, .Computed = true, .ForceNew = true}},
      {"network_id", {.Type = sdk::TypeString, .Required = true, .ForceNew = true}},
      {"prefix", RequiredString()},
      {"version", {.Type = sdk::TypeString, .Computed = true}},
      {"labels", {.Type = sdk::TypeMap, .Optional = true, .Elem = sdk::TypeString}},
      {"annotations", {.Type = sdk::TypeMap, .Optional = true, .Elem = sdk::TypeString}},
  };
  r->CreateContext = resourceComputeVPCNetworkSubnetCreate;
  r->ReadContext = resourceComputeVPCNetworkSubnetRead;
  r->UpdateContext = resourceComputeVPCNetworkSubnetUpdate;
  r->DeleteContext = resourceComputeVPCNetworkSubnetDelete;
  r->Importer = std::make_shared<sdk::ResourceImporter>(
      sdk::ResourceImporter{resourceComputeVPCNetworkSubnetImportState});
  return r;
}

namespace {

namespace vpc = ipam_client::virtual_private_cloud;

// Used only as a type: the templates reach its static members by name, so a renamed member must
// also be renamed in the templates and in the route's struct.
struct Subnet {
  static constexpr const char* kCreateFailed = "failed to create network subnet: %w";
  static constexpr const char* kParseFailed = "failed to parse subnet ID (%s): %w";
  // Takes the whole identifier, its two halves and the error, in that order: "n1/s1" gives "failed
  // to get subnet (n1/s1)n1/s1: ...".
  static constexpr const char* kGetNotFound = "failed to get subnet (%s)%s/%s: %w";
  static constexpr const char* kReadFailed = "failed to read subnet: %w";
  static constexpr const char* kUpdateFailed = "failed to update subnet: %w";
  static constexpr const char* kDeleteFailed = "failed to delete subnet: %w";
  static constexpr const char* kAnsweredWithout = "the API answered without the subnet";
  // Create needs both the subnet's ID and its NetworkID to build the identifier; when either is
  // empty it fails with this text before setting one.
  static constexpr const char* kAnsweredWithoutID =
      "the API answered without the subnet's identifier";

  using CreateParams = vpc::CreateNetworkSubnetParams;
  using GetParams = vpc::GetNetworkSubnetParams;
  using UpdateParams = vpc::UpdateNetworkSubnetParams;
  using DeleteParams = vpc::DeleteNetworkSubnetParams;
  using CreateRequest = ipam_models::NetworkCreateNetworkSubnetRequest;
  using UpdateRequest = ipam_models::NetworkUpdateNetworkSubnetRequest;

  // Create takes the network for its request from this record, while update overwrites the
  // record's NetworkID and ID with the halves of the stored identifier.
  static auto Convert(const sdk::ResourceData& d) { return convertComputeNetworkSubnet(d); }
  static auto Parse(const std::string& id) { return parseNetworkSubnetID(id); }
  // Must stay the inverse of Parse: the read that ends a create splits the identifier that was
  // just built here.
  static auto Format(const std::string& network, const std::string& id) {
    return formatNetworkSubnetID(network, id);
  }
  template <class Params>
  static void SetID(Params& p, const std::string& id) {
    // Parameter types without a SubnetID field compile to an empty function, so ParamsFor can
    // serve every operation; create passes an empty identifier.
    if constexpr (requires { p.SubnetID; }) p.SubnetID = id;
  }
  template <class Envelope>
  static auto& Record(Envelope& e) {
    // Returns a reference because the templates also assign through it to fill the request body;
    // returned by value, the record would be lost.
    return e.Subnet;
  }
  // network_id, version, labels and annotations are absent on purpose: ReadWith adds them itself,
  // under its own conditions.
  static std::vector<AttributeValue> Flatten(const ipam_models::NetworkNetworkSubnet& s) {
    return {{"name", s.Name}, {"slug", s.Slug}, {"prefix", s.Prefix}};
  }

  static auto Create(const vpc::ClientService& c, const CreateParams& p) {
    return c.CreateNetworkSubnet(p);
  }
  static auto Get(const vpc::ClientService& c, const GetParams& p) { return c.GetNetworkSubnet(p); }
  static auto Update(const vpc::ClientService& c, const UpdateParams& p) {
    return c.UpdateNetworkSubnet(p);
  }
  static auto Delete(const vpc::ClientService& c, const DeleteParams& p) {
    return c.DeleteNetworkSubnet(p);
  }
};

}  // namespace

sdk::diag::Diagnostics resourceComputeVPCNetworkSubnetCreate(const base::ContextPtr& ctx,
                                                             sdk::ResourceData& d,
                                                             const sdk::Meta& meta) {
  // The identifier is set before the read-back, so if that read fails for a reason other than not
  // found, d still names the created subnet.
  return network_child::Create<Subnet>(ctx, d, meta);
}

sdk::diag::Diagnostics resourceComputeVPCNetworkSubnetRead(const base::ContextPtr& ctx,
                                                           sdk::ResourceData& d,
                                                           const sdk::Meta& meta) {
  return network_child::Read<Subnet>(ctx, d, meta);
}

sdk::diag::Diagnostics resourceComputeVPCNetworkSubnetUpdate(const base::ContextPtr& ctx,
                                                             sdk::ResourceData& d,
                                                             const sdk::Meta& meta) {
  return network_child::Update<Subnet>(ctx, d, meta);
}

sdk::diag::Diagnostics resourceComputeVPCNetworkSubnetDelete(const base::ContextPtr& ctx,
                                                             sdk::ResourceData& d,
                                                             const sdk::Meta& meta) {
  return network_child::Delete<Subnet>(ctx, d, meta);
}

base::Result<std::vector<sdk::ResourceData>> resourceComputeVPCNetworkSubnetImportState(
    const base::ContextPtr& ctx, sdk::ResourceData& d, const sdk::Meta& meta) {
  (void)ctx, (void)meta;
  return std::vector<sdk::ResourceData>{d};
}

}  // namespace veltorune::provider
