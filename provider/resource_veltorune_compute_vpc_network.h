// The resource type veltorune_compute_vpc_network: a VPC network of the provider's stack. Its
// identifier is the network's; slug forces a new network. Create (POST) sends every attribute;
// update (PATCH) sends only the name and the metadata, as the platform changes nothing else of
// an existing network, and warns when root_subnet, ip_families or ipv6_subnet were changed;
// read (GET) writes what the API holds; delete (DELETE). A network the API reports as not
// found on read or update leaves state; every other API failure is one error diagnostic
// "failed to <action> network: <error>" with the error translated by NewVeltoRuneError.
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
std::shared_ptr<const sdk::Resource> resourceComputeVPCNetwork();

sdk::diag::Diagnostics resourceComputeVPCNetworkCreate(const base::ContextPtr& ctx,
                                                       sdk::ResourceData& d, const sdk::Meta& meta);
sdk::diag::Diagnostics resourceComputeVPCNetworkRead(const base::ContextPtr& ctx,
                                                     sdk::ResourceData& d, const sdk::Meta& meta);
sdk::diag::Diagnostics resourceComputeVPCNetworkUpdate(const base::ContextPtr& ctx,
                                                       sdk::ResourceData& d, const sdk::Meta& meta);
sdk::diag::Diagnostics resourceComputeVPCNetworkDelete(const base::ContextPtr& ctx,
                                                       sdk::ResourceData& d, const sdk::Meta& meta);
// The given resource data unchanged: the import identifier is the network identifier.
base::Result<std::vector<sdk::ResourceData>> resourceComputeVPCNetworkImportState(
    const base::ContextPtr& ctx, sdk::ResourceData& d, const sdk::Meta& meta);

}  // namespace veltorune::provider
