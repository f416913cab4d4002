// The resource type veltorune_compute_vpc_network_subnet: a subnet of a VPC network. Its
// identifier is "<network id>/<subnet id>", taken from the subnet the API created; network_id
// and slug force a new subnet. Create (POST) and update (PUT) send the whole subnet; read
// (GET) writes what the API holds and fills network_id from the identifier when state has none
// (after an import); delete (DELETE). A subnet the API reports as not found leaves state: on
// read with an error diagnostic, on update silently. Every other API failure is one error
// diagnostic with the error translated by NewVeltoRuneError.
#pragma once

#include <memory>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "sdk/diag.h"
#include "sdk/resource_data.h"
#include "sdk/schema.h"

namespace veltorune::provider {

// The resource definition; every call builds a fresh tree.
std::shared_ptr<const sdk::Resource> resourceComputeVPCNetworkSubnet();

sdk::diag::Diagnostics resourceComputeVPCNetworkSubnetCreate(const base::ContextPtr& ctx,
                                                             sdk::ResourceData& d,
                                                             const sdk::Meta& meta);
sdk::diag::Diagnostics resourceComputeVPCNetworkSubnetRead(const base::ContextPtr& ctx,
                                                           sdk::ResourceData& d,
                                                           const sdk::Meta& meta);
sdk::diag::Diagnostics resourceComputeVPCNetworkSubnetUpdate(const base::ContextPtr& ctx,
                                                             sdk::ResourceData& d,
                                                             const sdk::Meta& meta);
sdk::diag::Diagnostics resourceComputeVPCNetworkSubnetDelete(const base::ContextPtr& ctx,
                                                             sdk::ResourceData& d,
                                                             const sdk::Meta& meta);
// The given resource data unchanged: the import identifier is the composite one, which the
// read that follows splits, taking network_id from it.
base::Result<std::vector<sdk::ResourceData>> resourceComputeVPCNetworkSubnetImportState(
    const base::ContextPtr& ctx, sdk::ResourceData& d, const sdk::Meta& meta);

}  // namespace veltorune::provider
