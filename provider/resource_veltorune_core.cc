/*
 * Builds the schema of a compute workload's container and virtual machine blocks from small value
 * builders. ContainerOrVirtualMachine is the outermost piece: it wraps the two block builders in
 * lists, and those call the port, probe, resources and volume mount builders, which end in
 * OptionalBlockList or NestedBlock. Nothing is cached or shared between calls, so call order is
 * free and a change to a shared builder shows up in both kinds of block.
 */
#include "provider/resource_veltorune_core.h"

#include <utility>

namespace veltorune::provider {

using sdk::Schema;

// `def` is taken by value and moved into the schema, so a temporary passed by the caller is not
// copied again.
Schema OptionalString(sdk::Any def) {
  return {.Type = sdk::TypeString, .Optional = true, .Default = std::move(def)};
}
Schema RequiredString() { return {.Type = sdk::TypeString, .Required = true}; }
Schema OptionalStringList() {
  return {.Type = sdk::TypeList, .Optional = true, .Elem = sdk::TypeString};
}

// The resource is filled through a mutable pointer and handed out as pointer to const, so holders
// of the block can't alter its schema through it.
std::shared_ptr<const sdk::Resource> NestedBlock(sdk::SchemaMap schema) {
  auto r = std::make_shared<sdk::Resource>();
  r->Schema = std::move(schema);
  return r;
}

// With `max_items` 1 the attribute is still a list, of zero or one element, so code reading such a
// block has to handle the empty list and then take element 0.
Schema OptionalBlockList(sdk::SchemaMap schema, int max_items) {
  return {.Type = sdk::TypeList,
          .Optional = true,
          .Elem = NestedBlock(std::move(schema)),
          .MaxItems = max_items};
}

// Both thresholds lack a default, so a probe block has to state them, while an omitted period
// becomes 60 and an omitted timeout 10. The required `port` applies inside an http_get or
// tcp_socket block that is present; leaving that block out is valid.
Schema resourceComputeWorkloadProbeSchema() {
  return OptionalBlockList(
      {
          {"http_get",
           OptionalBlockList(
               {{"path", {.Type = sdk::TypeString, .Optional = true, .Default = "/"}},
                {"port", {.Type = sdk::TypeInt, .Required = true}},
                {"scheme", {.Type = sdk::TypeString, .Optional = true, .Default = "http"}},
                {"http_headers",
                 {.Type = sdk::TypeMap, .Optional = true, .Elem = sdk::TypeString}}},
               1)},
          {"tcp_socket",
           OptionalBlockList({{"port", {.Type = sdk::TypeInt, .Required = true}}}, 1)},
          {"initial_delay_seconds", {.Type = sdk::TypeInt, .Optional = true, .Default = 0}},
          {"timeout_seconds", {.Type = sdk::TypeInt, .Optional = true, .Default = 10}},
          {"period_seconds", {.Type = sdk::TypeInt, .Optional = true, .Default = 60}},
          {"success_threshold", {.Type = sdk::TypeInt, .Required = true}},
          {"failure_threshold", {.Type = sdk::TypeInt, .Required = true}},
      },
      1);
}

Schema resourceComputeWorkloadSecurityContextSchema() {
  // One value serves both `add` and `drop`, copied into each entry. As sets, they ignore the order
  // and repetition of their strings.
  const Schema string_set = {.Type = sdk::TypeSet, .Optional = true, .Elem = sdk::TypeString};
  return OptionalBlockList(
      {
          {"allow_privilege_escalation",
           {.Type = sdk::TypeBool, .Optional = true, .Default = false}},
          {"read_only_root_filesystem",
           {.Type = sdk::TypeBool, .Optional = true, .Default = false}},
          {"run_as_group", {.Type = sdk::TypeString, .Optional = true, .Default = ""}},
          {"run_as_user", {.Type = sdk::TypeString, .Optional = true, .Default = ""}},
          {"run_as_non_root", {.Type = sdk::TypeBool, .Optional = true, .Default = false}},
          {"capabilities", OptionalBlockList({{"add", string_set}, {"drop", string_set}}, 1)},
      },
      1);
}

// No limit is passed, so the port list may have any length. An entry with just a name and a port
// gets protocol "tcp" and no implicit network policy.
Schema resourceComputeWorkloadPortSchema() {
  return OptionalBlockList({
      {"name", {.Type = sdk::TypeString, .Required = true}},
      {"enable_implicit_network_policy",
       {.Type = sdk::TypeBool, .Optional = true, .Default = false}},
      {"port", {.Type = sdk::TypeInt, .Required = true}},
      {"protocol", {.Type = sdk::TypeString, .Optional = true, .Default = "tcp"}},
  });
}

// Spelled out instead of using OptionalBlockList, which would mark the list Optional; here the
// block itself has to be present.
Schema resourceComputeWorkloadResourcesSchema() {
  return {.Type = sdk::TypeList,
          .Required = true,
          .Elem = NestedBlock(
              {{"requests", {.Type = sdk::TypeMap, .Required = true, .Elem = sdk::TypeString}}}),
          .MaxItems = 1};
}

Schema resourceComputeWorkloadVolumeMountSchema() {
  return OptionalBlockList({
      {"slug", {.Type = sdk::TypeString, .Required = true}},
      {"mount_path", {.Type = sdk::TypeString, .Required = true}},
  });
}

// In `env`, just the key is required. `secret_value` is kept apart from `value` because the
// Sensitive mark belongs to a whole attribute, not to single entries.
std::shared_ptr<const sdk::Resource> resourceComputeWorkloadContainer() {
  return NestedBlock({
      {"name", {.Type = sdk::TypeString, .Required = true}},
      {"image", {.Type = sdk::TypeString, .Required = true}},
      {"command", {.Type = sdk::TypeList, .Optional = true, .Elem = sdk::TypeString}},
      {"env", OptionalBlockList({
                  {"key", {.Type = sdk::TypeString, .Required = true}},
                  {"value", {.Type = sdk::TypeString, .Optional = true}},
                  {"secret_value", {.Type = sdk::TypeString, .Optional = true, .Sensitive = true}},
              })},
      {"port", resourceComputeWorkloadPortSchema()},
      {"readiness_probe", resourceComputeWorkloadProbeSchema()},
      {"liveness_probe", resourceComputeWorkloadProbeSchema()},
      {"resources", resourceComputeWorkloadResourcesSchema()},
      {"volume_mount", resourceComputeWorkloadVolumeMountSchema()},
      {"security_context", resourceComputeWorkloadSecurityContextSchema()},
  });
}

// Takes no command, env or security context, unlike a container; `user_data` exists just here.
std::shared_ptr<const sdk::Resource> resourceComputeWorkloadVirtualMachine() {
  return NestedBlock({
      {"name", {.Type = sdk::TypeString, .Required = true}},
      {"image", {.Type = sdk::TypeString, .Required = true}},
      {"port", resourceComputeWorkloadPortSchema()},
      {"liveness_probe", resourceComputeWorkloadProbeSchema()},
      {"readiness_probe", resourceComputeWorkloadProbeSchema()},
      {"resources", resourceComputeWorkloadResourcesSchema()},
      {"volume_mount", resourceComputeWorkloadVolumeMountSchema()},
      {"user_data", {.Type = sdk::TypeString, .Optional = true}},
  });
}

// The conflict is declared on both sides by key name, so renaming either key means changing the
// other entry's ConflictsWith too. Neither list is required, so this map alone accepts a workload
// with neither. Containers have no upper limit.
sdk::SchemaMap ContainerOrVirtualMachine() {
  return {
      {"virtual_machine",
       {.Type = sdk::TypeList,
        .Optional = true,
        .Elem = resourceComputeWorkloadVirtualMachine(),
        .MaxItems = 1,
        .ConflictsWith = {"container"}}},
      {"container",
       {.Type = sdk::TypeList,
        .Optional = true,
        .Elem = resourceComputeWorkloadContainer(),
        .ConflictsWith = {"virtual_machine"}}},
  };
}

}  // namespace veltorune::provider
