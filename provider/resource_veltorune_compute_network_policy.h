// The resource type veltorune_compute_network_policy: rules that allow or block traffic into
// (ingress) and out of (egress) the instances and networks its selectors pick, by peer (a host
// rule of selectors and IP blocks, whose CIDR texts are checked before any request) and by
// protocol (ah, esp, gre and icmp as blocks whose presence selects them; tcp, tcp_udp and udp
// with port lists). slug is the one force-new attribute; the importer takes the policy's
// identifier. Callbacks: create (POST), read (GET), update (PUT of the whole policy with its
// id), delete (DELETE). Every API failure is one error diagnostic "failed to <action> network
// policy: <error>" with the error translated by NewVeltoRuneError; a policy the API reports as
// not found on read or update leaves state without a diagnostic, while delete reports it.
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
std::shared_ptr<const sdk::Resource> resourceComputeNetworkPolicy();
// The `from` or `to` attribute: an optional list of at most one host rule (instance_selector,
// network_selector, ip_block). A new one on each call.
sdk::Schema resourceComputeNetworkPolicyHostRuleSchema();

sdk::diag::Diagnostics resourceComputeNetworkPolicyCreate(const base::ContextPtr& ctx,
                                                          sdk::ResourceData& d,
                                                          const sdk::Meta& meta);
sdk::diag::Diagnostics resourceComputeNetworkPolicyRead(const base::ContextPtr& ctx,
                                                        sdk::ResourceData& d,
                                                        const sdk::Meta& meta);
sdk::diag::Diagnostics resourceComputeNetworkPolicyUpdate(const base::ContextPtr& ctx,
                                                          sdk::ResourceData& d,
                                                          const sdk::Meta& meta);
sdk::diag::Diagnostics resourceComputeNetworkPolicyDelete(const base::ContextPtr& ctx,
                                                          sdk::ResourceData& d,
                                                          const sdk::Meta& meta);
// The given resource data unchanged: the import identifier is the policy identifier.
base::Result<std::vector<sdk::ResourceData>> resourceComputeNetworkPolicyImportState(
    const base::ContextPtr& ctx, sdk::ResourceData& d, const sdk::Meta& meta);

}  // namespace veltorune::provider
