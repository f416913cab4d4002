// The resource type veltorune_compute_vpc_route: a route of a VPC network, its destination
// prefixes and the gateways it leads to, each chosen by interface selector terms. Its
// identifier is "<network id>/<route id>", taken from the route the API created; network_id
// and slug force a new route. The platform records the network's slug as an annotation of every
// route; that annotation is never a difference. Create (POST) and update (PUT) send the whole
// route; read (GET) writes what the API holds and fills network_id from the identifier when
// state has none (after an import); delete (DELETE). A route the API reports as not found
// leaves state: on read with an error diagnostic, on update silently. Every other API failure
// is one error diagnostic with the error translated by NewVeltoRuneError.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "sdk/diag.h"
#include "sdk/resource_data.h"
#include "sdk/schema.h"

namespace veltorune::provider {

// The annotation under which the platform records the slug of a route's network.
inline constexpr std::string_view kRouteNetworkSlugAnnotation = "veltorune.com/network-slug";

// The resource definition; every call builds a fresh tree.
std::shared_ptr<const sdk::Resource> resourceComputeVPCRoute();

// True for the key of the network-slug annotation and for the annotations' count
// ("annotations.%"); the values and `d` are not consulted.
bool routeAnnotationsDiffSuppress(const std::string& k, const std::string& old_value,
                                  const std::string& new_value, const sdk::ResourceData& d);

sdk::diag::Diagnostics resourceComputeVPCRouteCreate(const base::ContextPtr& ctx,
                                                     sdk::ResourceData& d, const sdk::Meta& meta);
sdk::diag::Diagnostics resourceComputeVPCRouteRead(const base::ContextPtr& ctx,
                                                   sdk::ResourceData& d, const sdk::Meta& meta);
sdk::diag::Diagnostics resourceComputeVPCRouteUpdate(const base::ContextPtr& ctx,
                                                     sdk::ResourceData& d, const sdk::Meta& meta);
sdk::diag::Diagnostics resourceComputeVPCRouteDelete(const base::ContextPtr& ctx,
                                                     sdk::ResourceData& d, const sdk::Meta& meta);
// The given resource data unchanged: the import identifier is the composite one, which the
// read that follows splits, taking network_id from it.
base::Result<std::vector<sdk::ResourceData>> resourceComputeVPCRouteImportState(
    const base::ContextPtr& ctx, sdk::ResourceData& d, const sdk::Meta& meta);

}  // namespace veltorune::provider
