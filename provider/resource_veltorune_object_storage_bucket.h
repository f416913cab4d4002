// The resource type veltorune_object_storage_bucket: one object storage bucket of the stack.
// label and region are fixed at creation (a change replaces the bucket); visibility ("PRIVATE"
// by default, or "PUBLIC") changes in place by PUT; endpoint_url comes from the API. Create
// posts label and region, then, for any visibility but "PRIVATE", runs the update, then the
// read. A bucket the API reports as not found leaves state on read and update; a delete answered
// 404 is an error and the bucket stays in state. Import reads the bucket and fails when no
// bucket has the identifier. Every API failure is one error diagnostic "failed to <action>
// object storage bucket: <error>" with the error translated by NewVeltoRuneError.
#pragma once

#include <memory>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "sdk/diag.h"
#include "sdk/resource_data.h"
#include "sdk/schema.h"

namespace veltorune::provider {

// The resource definition; every call builds a fresh one.
std::shared_ptr<const sdk::Resource> resourceObjectStorageBucket();

sdk::diag::Diagnostics resourceObjectStorageBucketCreate(const base::ContextPtr& ctx,
                                                         sdk::ResourceData& d,
                                                         const sdk::Meta& meta);
sdk::diag::Diagnostics resourceObjectStorageBucketRead(const base::ContextPtr& ctx,
                                                       sdk::ResourceData& d, const sdk::Meta& meta);
sdk::diag::Diagnostics resourceObjectStorageBucketUpdate(const base::ContextPtr& ctx,
                                                         sdk::ResourceData& d,
                                                         const sdk::Meta& meta);
sdk::diag::Diagnostics resourceObjectStorageBucketDelete(const base::ContextPtr& ctx,
                                                         sdk::ResourceData& d,
                                                         const sdk::Meta& meta);
// The bucket read into the given resource data; an error when the read reports anything or no
// bucket has the identifier.
base::Result<std::vector<sdk::ResourceData>> resourceObjectStorageBucketImportState(
    const base::ContextPtr& ctx, sdk::ResourceData& d, const sdk::Meta& meta);

}  // namespace veltorune::provider
