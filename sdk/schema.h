// Schema definitions in the words Go providers use: Schema (one attribute: Type, Required,
// Optional, Computed, ForceNew, Default, DefaultFunc, Elem, MinItems, MaxItems, ConflictsWith,
// ValidateDiagFunc, DiffSuppressFunc, ...), Resource (a schema map with callbacks; also the
// Elem of a nested block), Provider (settings schema, resource table, configure callback), the
// provider meta value, importers, state upgraders and timeouts. Fields follow the order of the
// Go structs so that designated initialisers read like the Go code they mirror.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "json/json.h"
#include "sdk/any.h"
#include "sdk/diag.h"
#include "sdk/rpc.h"
#include "sdk/value.h"

namespace veltorune::sdk {

class ResourceData;
struct Resource;
struct Schema;

enum ValueType {
  TypeInvalid,
  TypeBool,
  TypeInt,
  TypeFloat,
  TypeString,
  TypeList,
  TypeMap,
  TypeSet
};

enum SchemaConfigMode { SchemaConfigModeAuto, SchemaConfigModeAttr, SchemaConfigModeBlock };

// The element of a list, set or map: nothing, a schema (a primitive element) or a resource (a
// nested block, or for maps a string element).
class SchemaElem {
 public:
  SchemaElem() = default;
  SchemaElem(const sdk::Schema& s);    // NOLINT: implicit, like Go's Elem: &schema.Schema{...}
  SchemaElem(const sdk::Resource& r);  // NOLINT
  SchemaElem(std::shared_ptr<const sdk::Resource> r) : resource_(std::move(r)) {}  // NOLINT
  SchemaElem(ValueType t);  // NOLINT: a bare type, taken as Schema{Type: t}

  const sdk::Schema* schema() const { return schema_.get(); }
  const sdk::Resource* resource() const { return resource_.get(); }
  bool empty() const { return !schema_ && !resource_; }

 private:
  std::shared_ptr<const sdk::Schema> schema_;
  std::shared_ptr<const sdk::Resource> resource_;
};

using SchemaDiffSuppressFunc =
    std::function<bool(const std::string& k, const std::string& old_value,
                       const std::string& new_value, const ResourceData& d)>;
using SchemaDefaultFunc = std::function<base::Result<Any>()>;
using SchemaStateFunc = std::function<std::string(const Any&)>;
using SchemaSetFunc = std::function<int64_t(const Any&)>;
using SchemaValidateDiagFunc = std::function<diag::Diagnostics(const Any& v, const Path& path)>;

struct Schema {
  ValueType Type = TypeInvalid;
  SchemaConfigMode ConfigMode = SchemaConfigModeAuto;
  bool Required = false;
  bool Optional = false;
  bool Computed = false;
  bool ForceNew = false;
  SchemaDiffSuppressFunc DiffSuppressFunc{};
  bool DiffSuppressOnRefresh = false;
  Any Default{};  // nil: none
  SchemaDefaultFunc DefaultFunc{};
  std::string Description{};
  SchemaStateFunc StateFunc{};
  SchemaElem Elem{};
  int MaxItems = 0;
  int MinItems = 0;
  SchemaSetFunc Set{};
  std::vector<std::string> ConflictsWith{};
  std::vector<std::string> ExactlyOneOf{};
  std::vector<std::string> AtLeastOneOf{};
  std::vector<std::string> RequiredWith{};
  std::string Deprecated{};
  SchemaValidateDiagFunc ValidateDiagFunc{};
  bool Sensitive = false;
};

using SchemaMap = std::map<std::string, Schema>;

// The first non-empty environment variable of the list, else the fallback (nil: no default).
SchemaDefaultFunc EnvDefaultFunc(std::string key, Any fallback);
SchemaDefaultFunc MultiEnvDefaultFunc(std::vector<std::string> keys, Any fallback);

// The provider's meta value (what configure returned), handed to every resource callback.
class Meta {
 public:
  Meta() = default;
  template <class T>
  static Meta Of(std::shared_ptr<T> v) {
    Meta m;
    m.type_ = std::type_index(typeid(T));
    m.ptr_ = std::move(v);
    return m;
  }
  // The value when it is a T; null otherwise (also when nothing was configured).
  template <class T>
  std::shared_ptr<T> As() const {
    if (!ptr_ || type_ != std::type_index(typeid(T))) return nullptr;
    return std::static_pointer_cast<T>(ptr_);
  }
  bool empty() const { return !ptr_; }

 private:
  std::type_index type_ = std::type_index(typeid(void));
  std::shared_ptr<void> ptr_;
};

using CreateContextFunc =
    std::function<diag::Diagnostics(const base::ContextPtr&, ResourceData&, const Meta&)>;
using ReadContextFunc = CreateContextFunc;
using UpdateContextFunc = CreateContextFunc;
using DeleteContextFunc = CreateContextFunc;

using StateContextFunc = std::function<base::Result<std::vector<ResourceData>>(
    const base::ContextPtr&, ResourceData&, const Meta&)>;

struct ResourceImporter {
  StateContextFunc StateContext{};
};

// Returns the given resource data unchanged: the import id is the object's id.
base::Result<std::vector<ResourceData>> ImportStatePassthroughContext(const base::ContextPtr& ctx,
                                                                      ResourceData& d,
                                                                      const Meta& meta);

// Rewrites the raw state JSON of schema version Version into that of Version + 1.
struct StateUpgrader {
  int Version = 0;
  std::function<base::Result<json::Value>(const base::ContextPtr&, json::Value raw_state,
                                          const Meta&)>
      Upgrade{};
};

using Duration = std::chrono::nanoseconds;
inline std::optional<Duration> DefaultTimeout(Duration d) { return d; }
inline constexpr Duration kDefaultOperationTimeout = std::chrono::minutes(20);

struct ResourceTimeout {
  std::optional<Duration> Create{}, Read{}, Update{}, Delete{}, Default{};
};

struct Resource {
  std::map<std::string, sdk::Schema> Schema{};
  int SchemaVersion = 0;
  std::vector<StateUpgrader> StateUpgraders{};
  CreateContextFunc CreateContext{};
  ReadContextFunc ReadContext{};
  UpdateContextFunc UpdateContext{};
  DeleteContextFunc DeleteContext{};
  std::shared_ptr<const ResourceImporter> Importer{};
  std::string DeprecationMessage{};
  std::optional<ResourceTimeout> Timeouts{};
  std::string Description{};
  bool EnableLegacyTypeSystemApplyErrors = false;
  bool EnableLegacyTypeSystemPlanErrors = false;

  // The definition checks that the provider runs at start (in debug builds and tests).
  base::Status InternalValidate(bool top_level, bool writable = true) const;
};

using ConfigureContextFunc =
    std::function<std::pair<Meta, diag::Diagnostics>(const base::ContextPtr&, ResourceData&)>;

class Provider {
 public:
  std::map<std::string, sdk::Schema> Schema{};
  std::map<std::string, std::shared_ptr<const Resource>> ResourcesMap{};
  sdk::ConfigureContextFunc ConfigureContextFunc{};

  base::Status InternalValidate() const;
  // The schema Terraform sees, built once per call (the server keeps the result).
  rpc::GetProviderSchemaResponse GetSchema() const;

  // Terraform's version as the last configure request gave it ("" before one). The server
  // records it before it calls ConfigureContextFunc, which may read it from its definition.
  std::string TerraformVersion() const;
  void SetTerraformVersion(std::string version) const;

 private:
  struct RecordedVersion {
    std::mutex mu;
    std::string version;
  };
  std::shared_ptr<RecordedVersion> terraform_version_ = std::make_shared<RecordedVersion>();
};

// The protocol form of a schema map (nested blocks, the implicit id, the timeouts block).
rpc::SchemaBlock CoreConfigSchema(const std::map<std::string, Schema>& schema, bool is_resource,
                                  const std::optional<ResourceTimeout>& timeouts = std::nullopt);

}  // namespace veltorune::sdk
