#include "provider/resource_veltorune_core.h"

#include <utility>

namespace veltorune::provider {

using sdk::Schema;

Schema optional_string(sdk::Any def) {
  return {.Type = sdk::TypeString, .Optional = true, .Default = std::move(def)};
}
Schema required_string() { return {.Type = sdk::TypeString, .Required = true}; }
Schema optional_string_list() {
  return {.Type = sdk::TypeList, .Optional = true, .Elem = sdk::TypeString};
}

std::shared_ptr<const sdk::Resource> schema_block(sdk::SchemaMap schema) {
  auto r = std::make_shared<sdk::Resource>();
  r->Schema = std::move(schema);
  return r;
}

Schema optional_block_list(sdk::SchemaMap schema, int max_items) {
  return {.Type = sdk::TypeList,
          .Optional = true,
          .Elem = schema_block(std::move(schema)),
          .MaxItems = max_items};
}

Schema resourceComputeWorkloadProbeSchema() {
  return optional_block_list(
      {
          {"http_get",
           optional_block_list(
               {{"path", {.Type = sdk::TypeString, .Optional = true, .Default = "/"}},
                {"port", {.Type = sdk::TypeInt, .Required = true}},
                {"scheme", {.Type = sdk::TypeString, .Optional = true, .Default = "http"}},
                {"http_headers",
                 {.Type = sdk::TypeMap, .Optional = true, .Elem = sdk::TypeString}}},
               1)},
          {"tcp_socket",
           optional_block_list({{"port", {.Type = sdk::TypeInt, .Required = true}}}, 1)},
          {"initial_delay_seconds", {.Type = sdk::TypeInt, .Optional = true, .Default = 0}},
          {"timeout_seconds", {.Type = sdk::TypeInt, .Optional = true, .Default = 10}},
          {"period_seconds", {.Type = sdk::TypeInt, .Optional = true, .Default = 60}},
          {"success_threshold", {.Type = sdk::TypeInt, .Required = true}},
          {"failure_threshold", {.Type = sdk::TypeInt, .Required = true}},
      },
      1);
}

Schema resourceComputeWorkloadSecurityContextSchema() {
  const Schema string_set = {.Type = sdk::TypeSet, .Optional = true, .Elem = sdk::TypeString};
  return optional_block_list(
      {
          {"allow_privilege_escalation",
           {.Type = sdk::TypeBool, .Optional = true, .Default = false}},
          {"read_only_root_filesystem",
           {.Type = sdk::TypeBool, .Optional = true, .Default = false}},
          {"run_as_group", {.Type = sdk::TypeString, .Optional = true, .Default = ""}},
          {"run_as_user", {.Type = sdk::TypeString, .Optional = true, .Default = ""}},
          {"run_as_non_root", {.Type = sdk::TypeBool, .Optional = true, .Default = false}},
          {"capabilities", optional_block_list({{"add", string_set}, {"drop", string_set}}, 1)},
      },
      1);
}

Schema resourceComputeWorkloadPortSchema() {
  return optional_block_list({
      {"name", {.Type = sdk::TypeString, .Required = true}},
      {"enable_implicit_network_policy",
       {.Type = sdk::TypeBool, .Optional = true, .Default = false}},
      {"port", {.Type = sdk::TypeInt, .Required = true}},
      {"protocol", {.Type = sdk::TypeString, .Optional = true, .Default = "tcp"}},
  });
}

Schema resourceComputeWorkloadResourcesSchema() {
  return {.Type = sdk::TypeList,
          .Required = true,
          .Elem = schema_block(
              {{"requests", {.Type = sdk::TypeMap, .Required = true, .Elem = sdk::TypeString}}}),
          .MaxItems = 1};
}

Schema resourceComputeWorkloadVolumeMountSchema() {
  return optional_block_list({
      {"slug", {.Type = sdk::TypeString, .Required = true}},
      {"mount_path", {.Type = sdk::TypeString, .Required = true}},
  });
}

std::shared_ptr<const sdk::Resource> resourceComputeWorkloadContainer() {
  return schema_block({
      {"name", {.Type = sdk::TypeString, .Required = true}},
      {"image", {.Type = sdk::TypeString, .Required = true}},
      {"command", {.Type = sdk::TypeList, .Optional = true, .Elem = sdk::TypeString}},
      {"env", optional_block_list({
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

std::shared_ptr<const sdk::Resource> resourceComputeWorkloadVirtualMachine() {
  return schema_block({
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

sdk::SchemaMap container_or_virtual_machine() {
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
