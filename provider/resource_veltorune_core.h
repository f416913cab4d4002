// Schema pieces of the compute workload that its own blocks and its computed instances share:
// the container and virtual machine blocks and the attributes they are built from (ports,
// probes, resources, volume mounts, the container security context). Every builder returns a
// fresh value, so each place that uses a piece owns its copy.
#pragma once

#include <memory>

#include "sdk/schema.h"

namespace veltorune::provider {

// Plain attributes: an optional string (with a default unless `def` is nil), a required
// string, an optional list of strings.
sdk::Schema OptionalString(sdk::Any def = nullptr);
sdk::Schema RequiredString();
sdk::Schema OptionalStringList();
// A nested block over `schema`.
std::shared_ptr<const sdk::Resource> NestedBlock(sdk::SchemaMap schema);
// An optional list of `schema` blocks; `max_items` 0 sets no limit.
sdk::Schema OptionalBlockList(sdk::SchemaMap schema, int max_items = 0);

// A list of at most one probe: http_get and tcp_socket (at most one each, not conflicting),
// initial_delay_seconds (0), timeout_seconds (10), period_seconds (60), success_threshold and
// failure_threshold (required).
sdk::Schema resourceComputeWorkloadProbeSchema();
// A list of at most one container security context.
sdk::Schema resourceComputeWorkloadSecurityContextSchema();
// A list of named ports: name, port (required), protocol ("tcp"), enable_implicit_network_policy.
sdk::Schema resourceComputeWorkloadPortSchema();
// A required list of one element whose `requests` map of string is required.
sdk::Schema resourceComputeWorkloadResourcesSchema();
// A list of volume mounts: slug and mount_path.
sdk::Schema resourceComputeWorkloadVolumeMountSchema();

// The `virtual_machine` list (at most one) and the `container` list, each conflicting with the
// other.
sdk::SchemaMap ContainerOrVirtualMachine();

// The block of one container (name, image, command, env, port, probes, resources,
// volume_mount, security_context).
std::shared_ptr<const sdk::Resource> resourceComputeWorkloadContainer();
// The block of one virtual machine (name, image, port, probes, resources, volume_mount,
// user_data).
std::shared_ptr<const sdk::Resource> resourceComputeWorkloadVirtualMachine();

}  // namespace veltorune::provider
