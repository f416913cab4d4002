/*
 * Describes the route resource to the SDK and runs its callbacks through the shared templates of
 * network_child, with a local struct as their Kind. Resource data is converted to a route record,
 * sent inside a request envelope, and read back into attributes by Flatten after a create or an
 * update. Routes add two things to that common path: nested gateway selectors in the schema, and a
 * diff suppression that hides an annotation the platform writes itself.
 */
#include "provider/resource_veltorune_compute_vpc_route.h"

#include <utility>

#include "api/ipam/ipam_client/quorlane_networking_client.h"
#include "provider/resource_veltorune_compute_vpc_network_child.h"
#include "provider/resource_veltorune_core.h"
#include "provider/structure_compute_vpc_network.h"
#include "provider/structure_compute_vpc_route.h"

namespace veltorune::provider {

// Decides by key alone, one flattened key at a time. "annotations.veltorune.com/network-slug" and
// "annotations.%" give true; "annotations.team" gives false, so a user's own annotation still
// shows as a difference under its own key even though the count is hidden.
bool routeAnnotationsDiffSuppress(const std::string& k, const std::string& old_value,
                                  const std::string& new_value, const sdk::ResourceData& d) {
  (void)old_value, (void)new_value, (void)d;
  // The count has to be hidden together with the annotation: with one configured annotation and
  // the platform's added, state counts 2 against 1 in the configuration, which would otherwise be
  // a lasting difference.
  constexpr std::string_view kPrefix = "annotations.";
  // The prefix test comes first for two reasons: it keeps keys of other maps, such as "labels.%",
  // from matching, and it guarantees that k is long enough for substr, which throws when the start
  // lies past the end.
  return k.starts_with(kPrefix) &&
         (std::string_view(k).substr(kPrefix.size()) == kRouteNetworkSlugAnnotation ||
          std::string_view(k).substr(kPrefix.size()) == "%");
}

std::shared_ptr<const sdk::Resource> resourceComputeVPCRoute() {
  auto r = std::make_shared<sdk::Resource>();
  // gateway_selectors may be left out, but each block given must hold interface_selectors, whose
  // terms need a key, an operator and at least one value. destination_prefixes needs at least one
  // entry.
  r->Schema = {
      {"name", RequiredString()},
      {"slug", {.Type = sdk::TypeString, .Optional = true, .Computed = true, .ForceNew = true}},
      {"network_id", {.Type = sdk::TypeString, .Required = true, .ForceNew = true}},
      {"destination_prefixes",
       {.Type = sdk::TypeList, .Required = true, .Elem = sdk::TypeString, .MinItems = 1}},
      {"gateway_selectors", OptionalBlockList({
                                {"interface_selectors",
                                 {.Type = sdk::TypeList,
                                  .Required = true,
                                  .Elem = NestedBlock({
                                      {"key", RequiredString()},
                                      {"operator", RequiredString()},
                                      {"values",
                                       {.Type = sdk::TypeList,
                                        .Required = true,
                                        .Elem = sdk::TypeString,
                                        .MinItems = 1}},
                                  })}},
                            })},
      {"version", {.Type = sdk::TypeString, .Computed = true}},
      {"labels", {.Type = sdk::TypeMap, .Optional = true, .Elem = sdk::TypeString}},
      {"annotations",
       {.Type = sdk::TypeMap,
        .Optional = true,
        .DiffSuppressFunc = routeAnnotationsDiffSuppress,
        .Elem = sdk::TypeString}},
  };
  r->CreateContext = resourceComputeVPCRouteCreate;
  r->ReadContext = resourceComputeVPCRouteRead;
  r->UpdateContext = resourceComputeVPCRouteUpdate;
  r->DeleteContext = resourceComputeVPCRouteDelete;
  r->Importer = std::make_shared<sdk::ResourceImporter>(
      sdk::ResourceImporter{resourceComputeVPCRouteImportState});
  return r;
}

namespace {

namespace vpc = ipam_client::virtual_private_cloud;

// Has the same member names as the subnet's struct, because the same templates use both; a member
// added to the templates is needed in each.
struct Route {
  static constexpr const char* kCreateFailed = "failed to create route: %w";
  static constexpr const char* kParseFailed = "failed to parse route ID (%s): %w";
  // The placeholders must match the arguments ReadWith passes: the whole identifier, the network,
  // the route and the error.
  static constexpr const char* kGetNotFound = "failed to get route (%s)%s/%s: %w";
  static constexpr const char* kReadFailed = "failed to read route: %w";
  static constexpr const char* kUpdateFailed = "failed to update route: %w";
  static constexpr const char* kDeleteFailed = "failed to delete route: %w";
  // Wrapped in kReadFailed, giving "failed to read route: the API answered without the route". It
  // is itself passed as a format string, so a percent sign in it would be read as a placeholder.
  static constexpr const char* kAnsweredWithout = "the API answered without the route";
  static constexpr const char* kAnsweredWithoutID =
      "the API answered without the route's identifier";

  using CreateParams = vpc::CreateRouteParams;
  using GetParams = vpc::GetRouteParams;
  using UpdateParams = vpc::UpdateRouteParams;
  using DeleteParams = vpc::DeleteRouteParams;
  using CreateRequest = ipam_models::NetworkCreateRouteRequest;
  using UpdateRequest = ipam_models::NetworkUpdateRouteRequest;

  static auto Convert(const sdk::ResourceData& d) { return convertComputeRoute(d); }
  static auto Parse(const std::string& id) { return parseRouteID(id); }
  // The network comes first and the route second, the order in which ReadWith and Update take the
  // parsed pair apart.
  static auto Format(const std::string& network, const std::string& id) {
    return formatRouteID(network, id);
  }
  template <class Params>
  static void SetID(Params& p, const std::string& id) {
    // The test is made at compile time for each parameter type, so one without a RouteID field is
    // accepted and simply left alone.
    if constexpr (requires { p.RouteID; }) p.RouteID = id;
  }
  template <class Envelope>
  static auto& Record(Envelope& e) {
    // The envelope type is deduced, so this serves the request bodies of create and update as well
    // as the answers that are read.
    return e.Route;
  }
  // The attribute names must match the schema's keys. The two list attributes go through helpers
  // that turn the record's arrays into attribute values.
  static std::vector<AttributeValue> Flatten(const ipam_models::NetworkRoute& r) {
    return {{"name", r.Name},
            {"slug", r.Slug},
            {"destination_prefixes", flattenStringArray(r.DestinationPrefixes)},
            {"gateway_selectors", flattenGatewaySelectors(r.GatewaySelectors)}};
  }

  static auto Create(const vpc::ClientService& c, const CreateParams& p) {
    return c.CreateRoute(p);
  }
  static auto Get(const vpc::ClientService& c, const GetParams& p) { return c.GetRoute(p); }
  static auto Update(const vpc::ClientService& c, const UpdateParams& p) {
    return c.UpdateRoute(p);
  }
  static auto Delete(const vpc::ClientService& c, const DeleteParams& p) {
    return c.DeleteRoute(p);
  }
};

}  // namespace

sdk::diag::Diagnostics resourceComputeVPCRouteCreate(const base::ContextPtr& ctx,
                                                     sdk::ResourceData& d, const sdk::Meta& meta) {
  return network_child::Create<Route>(ctx, d, meta);
}

sdk::diag::Diagnostics resourceComputeVPCRouteRead(const base::ContextPtr& ctx,
                                                   sdk::ResourceData& d, const sdk::Meta& meta) {
  return network_child::Read<Route>(ctx, d, meta);
}

sdk::diag::Diagnostics resourceComputeVPCRouteUpdate(const base::ContextPtr& ctx,
                                                     sdk::ResourceData& d, const sdk::Meta& meta) {
  // The network and route in the request come from the stored identifier, not from the configured
  // attributes.
  return network_child::Update<Route>(ctx, d, meta);
}

sdk::diag::Diagnostics resourceComputeVPCRouteDelete(const base::ContextPtr& ctx,
                                                     sdk::ResourceData& d, const sdk::Meta& meta) {
  return network_child::Delete<Route>(ctx, d, meta);
}

base::Result<std::vector<sdk::ResourceData>> resourceComputeVPCRouteImportState(
    const base::ContextPtr& ctx, sdk::ResourceData& d, const sdk::Meta& meta) {
  (void)ctx, (void)meta;
  // The copy still has no network_id of its own; ReadWith tests for exactly that before filling it
  // in.
  return std::vector<sdk::ResourceData>{d};
}

}  // namespace veltorune::provider
