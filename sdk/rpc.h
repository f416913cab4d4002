// The Provider service of plugin protocol 5 as plain C++ messages: what the gRPC layer
// (sdk/grpc_service.cc) translates to and from the wire, and what the framework answers.
// Values travel as the protocol's DynamicValue bytes; the framework decodes them with the
// schema in hand. Nothing here depends on gRPC or protobuf.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veltorune::sdk {
class Provider;
}

namespace veltorune::sdk::rpc {

struct PathStep {
  enum class Kind { kAttributeName, kElementKeyString, kElementKeyInt };
  Kind kind = Kind::kAttributeName;
  std::string name;   // attribute name or string key
  int64_t index = 0;  // integer key
};
using AttributePath = std::vector<PathStep>;

struct Diagnostic {
  enum class Severity { kInvalid = 0, kError = 1, kWarning = 2 };
  Severity severity = Severity::kError;
  std::string summary;
  std::string detail;
  std::optional<AttributePath> attribute;
};
using Diagnostics = std::vector<Diagnostic>;

// Empty (both fields empty) reads as null. We always answer with msgpack.
struct DynamicValue {
  std::string msgpack;
  std::string json;
};

struct SchemaBlock;

struct SchemaAttribute {
  std::string name;
  std::string type;  // cty type JSON, e.g. "\"string\"" or "[\"list\",\"string\"]"
  std::string description;
  bool required = false;
  bool optional = false;
  bool computed = false;
  bool sensitive = false;
  bool deprecated = false;
};

struct SchemaNestedBlock {
  enum class Nesting { kInvalid = 0, kSingle = 1, kList = 2, kSet = 3, kMap = 4, kGroup = 5 };
  std::string type_name;
  std::shared_ptr<const SchemaBlock> block;
  Nesting nesting = Nesting::kList;
  int64_t min_items = 0;
  int64_t max_items = 0;
};

struct SchemaBlock {
  int64_t version = 0;
  std::vector<SchemaAttribute> attributes;     // sorted by name
  std::vector<SchemaNestedBlock> block_types;  // sorted by type name
  std::string description;
  bool deprecated = false;
};

struct Schema {
  int64_t version = 0;
  SchemaBlock block;
};

struct ServerCapabilities {
  bool plan_destroy = false;
  bool get_provider_schema_optional = false;
  bool move_resource_state = false;
};

struct GetProviderSchemaResponse {
  Schema provider;
  std::map<std::string, Schema> resource_schemas;
  ServerCapabilities server_capabilities;
  Diagnostics diagnostics;
};

struct PrepareProviderConfigRequest {
  DynamicValue config;
};
struct PrepareProviderConfigResponse {
  Diagnostics diagnostics;  // prepared_config is left unset: Terraform ignores it
};

struct ValidateResourceTypeConfigRequest {
  std::string type_name;
  DynamicValue config;
};
struct ValidateResourceTypeConfigResponse {
  Diagnostics diagnostics;
};

struct UpgradeResourceStateRequest {
  std::string type_name;
  int64_t version = 0;
  std::string raw_state_json;
  std::map<std::string, std::string> raw_state_flatmap;
};
struct UpgradeResourceStateResponse {
  std::optional<DynamicValue> upgraded_state;
  Diagnostics diagnostics;
};

struct ConfigureRequest {
  std::string terraform_version;
  DynamicValue config;
};
struct ConfigureResponse {
  Diagnostics diagnostics;
};

struct ReadResourceRequest {
  std::string type_name;
  DynamicValue current_state;
  std::string private_;
};
struct ReadResourceResponse {
  std::optional<DynamicValue> new_state;
  Diagnostics diagnostics;
  std::string private_;
};

struct PlanResourceChangeRequest {
  std::string type_name;
  DynamicValue prior_state;
  DynamicValue proposed_new_state;
  DynamicValue config;
  std::string prior_private;
};
struct PlanResourceChangeResponse {
  std::optional<DynamicValue> planned_state;
  std::vector<AttributePath> requires_replace;
  std::string planned_private;
  Diagnostics diagnostics;
  bool legacy_type_system = false;
};

struct ApplyResourceChangeRequest {
  std::string type_name;
  DynamicValue prior_state;
  DynamicValue planned_state;
  DynamicValue config;
  std::string planned_private;
};
struct ApplyResourceChangeResponse {
  std::optional<DynamicValue> new_state;
  std::string private_;
  Diagnostics diagnostics;
  bool legacy_type_system = false;
};

struct ImportResourceStateRequest {
  std::string type_name;
  std::string id;
};
struct ImportedResource {
  std::string type_name;
  DynamicValue state;
  std::string private_;
};
struct ImportResourceStateResponse {
  std::vector<ImportedResource> imported_resources;
  Diagnostics diagnostics;
};

// One method per RPC that the framework answers. Methods may be called from several threads at
// once. GetProviderSchema is answered from memory; Stop cancels every call in flight and
// returns at once.
class ProviderServer {
 public:
  virtual ~ProviderServer() = default;

  virtual const GetProviderSchemaResponse& GetProviderSchema() = 0;
  virtual PrepareProviderConfigResponse PrepareProviderConfig(
      const PrepareProviderConfigRequest& req) = 0;
  virtual ValidateResourceTypeConfigResponse ValidateResourceTypeConfig(
      const ValidateResourceTypeConfigRequest& req) = 0;
  virtual UpgradeResourceStateResponse UpgradeResourceState(
      const UpgradeResourceStateRequest& req) = 0;
  virtual ConfigureResponse Configure(const ConfigureRequest& req) = 0;
  virtual ReadResourceResponse ReadResource(const ReadResourceRequest& req) = 0;
  virtual PlanResourceChangeResponse PlanResourceChange(const PlanResourceChangeRequest& req) = 0;
  virtual ApplyResourceChangeResponse ApplyResourceChange(
      const ApplyResourceChangeRequest& req) = 0;
  virtual ImportResourceStateResponse ImportResourceState(
      const ImportResourceStateRequest& req) = 0;
  // Returns the text for Stop.Response.Error; empty on success.
  virtual std::string Stop() = 0;
};

// The framework's server for a provider definition (implemented in the framework).
std::unique_ptr<ProviderServer> NewProviderServer(std::shared_ptr<const Provider> provider);

}  // namespace veltorune::sdk::rpc
