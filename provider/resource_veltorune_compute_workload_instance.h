// The instances of a compute workload as its computed `instances` attribute holds them: the
// instance block and its metadata and location blocks, and the read step that pages through
// a workload's instances (fifty at a time) and sets `instances` once, after the last page.
#pragma once

#include <memory>

#include "base/context.h"
#include "sdk/diag.h"
#include "sdk/resource_data.h"
#include "sdk/schema.h"

namespace veltorune::provider {

// The page size of the instance paging.
inline constexpr const char* kWorkloadInstancesPageSize = "50";

// The block of one instance (name, metadata, location, addresses, network_interface,
// virtual_machine or container, reason, message, phase).
std::shared_ptr<const sdk::Resource> resourceComputeWorkloadInstance();
// labels and annotations, maps of string.
std::shared_ptr<const sdk::Resource> resourceComputeMetadata();
// name, city, city_code, subdivision, subdivision_code, country, country_code, region,
// region_code, continent, continent_code (strings), latitude and longitude (floats).
std::shared_ptr<const sdk::Resource> resourceComputeLocation();

// Reads every page of the workload's instances and sets `instances` to all of them in page
// order. On any failure `instances` keeps its value. A page that claims a next page without a
// new end cursor ends the paging with an error instead of asking for the same page again.
sdk::diag::Diagnostics resourceComputeWorkloadReadInstances(const base::ContextPtr& ctx,
                                                            sdk::ResourceData& d,
                                                            const sdk::Meta& meta);

}  // namespace veltorune::provider
