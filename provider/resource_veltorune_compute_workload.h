// The resource type veltorune_compute_workload: its schema (slug the one force-new attribute,
// annotations compared without the platform's own annotation keys), its importer (the
// identifier is the workload's), and its callbacks: create (POST), read (GET, then the
// instances page by page), update (a full replacement by PUT when state holds a version, else
// a partial update by PATCH), delete (DELETE; a workload already gone counts as deleted).
// Every API failure is one error diagnostic "failed to <action> compute workload: <error>"
// with the error translated by NewVeltoRuneError; a workload the API reports as not found
// leaves state (read, update, delete), except on the read that ends a create or an update,
// where it is an error and the identifier stays.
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

// The annotation keys that the platform sets on workloads of its own accord; a difference
// under them alone is no change.
const std::vector<std::string_view>& ignoredWorkloadAnnotations();

// The resource definition; every call builds a fresh tree.
std::shared_ptr<const sdk::Resource> resourceComputeWorkload();

// The block of a container runtime environment (termination_grace_period_seconds,
// share_process_namespace, security_context, dns).
std::shared_ptr<const sdk::Resource> resourceComputeContainerRuntimeEnvironment();
// The block of a runtime environment's DNS settings (host_aliases, resolver_config).
std::shared_ptr<const sdk::Resource> resourceComputeRuntimeEnvironmentDns();

// True when the held and the planned annotations agree on every key outside
// ignoredWorkloadAnnotations(); `k`, `old_value` and `new_value` are not consulted.
bool annotationsDiffSuppress(const std::string& k, const std::string& old_value,
                             const std::string& new_value, const sdk::ResourceData& d);

sdk::diag::Diagnostics resourceComputeWorkloadCreate(const base::ContextPtr& ctx,
                                                     sdk::ResourceData& d, const sdk::Meta& meta);
sdk::diag::Diagnostics resourceComputeWorkloadRead(const base::ContextPtr& ctx,
                                                   sdk::ResourceData& d, const sdk::Meta& meta);
sdk::diag::Diagnostics resourceComputeWorkloadUpdate(const base::ContextPtr& ctx,
                                                     sdk::ResourceData& d, const sdk::Meta& meta);
sdk::diag::Diagnostics resourceComputeWorkloadReplace(const base::ContextPtr& ctx,
                                                      sdk::ResourceData& d, const sdk::Meta& meta);
sdk::diag::Diagnostics resourceComputeWorkloadDelete(const base::ContextPtr& ctx,
                                                     sdk::ResourceData& d, const sdk::Meta& meta);
// The given resource data unchanged: the import identifier is the workload identifier.
base::Result<std::vector<sdk::ResourceData>> resourceComputeWorkloadImportState(
    const base::ContextPtr& ctx, sdk::ResourceData& d, const sdk::Meta& meta);

}  // namespace veltorune::provider
