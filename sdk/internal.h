// Framework-internal: a schema map compiled once into a tree that carries each entry's value
// type, whether Terraform sees it as a nested block, and the element's compiled form, so that
// planning, resource data and validation walk typed values without re-deriving types.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "sdk/resource_data.h"
#include "sdk/schema.h"

namespace veltorune::sdk::internal {

struct Block;

struct Attr {
  std::string name;
  const Schema* s = nullptr;
  Type type;
  bool nested_block = false;           // served as a nested block (list or set of objects)
  std::shared_ptr<const Block> block;  // element block of a list or set of resources
  std::shared_ptr<const Attr> elem;    // element of a list, set or map of primitives
  int type_index = -1;  // position among the attributes of its block's type (-1: an element)
  bool computed_only() const { return s->Computed && !s->Optional; }
  bool is_primitive() const {
    return s->Type == TypeString || s->Type == TypeInt || s->Type == TypeFloat ||
           s->Type == TypeBool;
  }
};

struct Block {
  std::vector<Attr> attrs;  // schema entries, sorted by name
  Type type;                // object type (with id and timeouts at a resource's top level)
  bool has_id = false;      // the implicit id attribute was added
  std::vector<std::string> timeout_keys;  // the timeouts block was added with these keys
  std::shared_ptr<const void> owner;      // keeps the schema alive when the block owns it
  // For each attribute of `type`, in type order, its position in `attrs` (-1 for the implicit
  // id and the timeouts block), so that walks over a value need no search by name.
  std::vector<int> type_order;

  // Positions in `attrs` by the hash of their names (open addressing, -1 empty; a power of two
  // in size), so that a lookup by name hashes the name once and compares it with one entry.
  std::vector<int16_t> slots;

  const Attr* Find(std::string_view name) const;
  // Fills `slots` from `attrs`; done once the attributes are final.
  void Index();
  // The position of `a`, one of this block's entries, in `attrs`.
  size_t IndexOf(const Attr& a) const { return static_cast<size_t>(&a - attrs.data()); }
  // The entry of the i-th attribute of `type`, or null for the implicit id and timeouts.
  const Attr* AtTypeIndex(size_t i) const {
    const int k = type_order[i];
    return k < 0 ? nullptr : &attrs[static_cast<size_t>(k)];
  }
};

// Compiles a schema map; `resource` adds the implicit id and the timeouts block.
std::shared_ptr<const Block> Compile(const SchemaMap& schema, bool resource,
                                     const std::optional<ResourceTimeout>& timeouts);

// The timeouts block type for the declared keys (object of optional strings).
Type TimeoutsType(const std::vector<std::string>& keys);

// The zero value of an entry as a typed value ("" 0 false, empty collections; objects with
// every attribute at its zero value).
Value ZeroValue(const Attr& a);
Value ZeroObject(const Block& b);

// Go's string form of a primitive value for diff suppression and hashing: strings as they are,
// numbers in decimal, bools "true"/"false", null "".
std::string FlatString(const Value& v);

// SDK equivalence: equal, or null against the zero value of the type (empty collections too).
bool SdkEquivalent(const Value& a, const Value& b);
bool IsZero(const Value& v);

// Default of a primitive entry (Default, else DefaultFunc) as a typed value; null when none.
base::Result<Value> DefaultValue(const Attr& a);

// Converts an untyped value to the entry's type: the rules of Set. From a value it owns the
// conversion moves the payloads instead of copying them.
base::Result<Value> FromAny(const Attr& a, const Any& v);
base::Result<Value> FromAny(const Attr& a, Any&& v);
base::Result<Value> BlockFromAny(const Block& b, const Any& v);
base::Result<Value> BlockFromAny(const Block& b, Any&& v);
// Typed value to untyped, zero-filled (Get's form).
Any ToAny(const Attr& a, const Value& v);
Any BlockToAny(const Block& b, const Value& v);

// Set identity: the hash code of a set element (default or the schema's Set function).
int64_t HashCode(const Attr& set_attr, const Value& elem);
uint32_t Crc32(std::string_view s);
// Elements in the order the provider sees a set (ascending hash text).
std::vector<Value> SetOrder(const Attr& set_attr, const Value& set);

// Copy-on-write over the elements of a list, set, object (ValueList) or map (ValueMap):
// `change(i, &e)` says whether element i changes, and to what. True, with a copy of `in` that
// holds the changed elements in *out, when any does; the untouched ones are shared with `in`,
// and nothing is copied when none changes.
template <class Elems, class Change>
bool ChangedElements(const Elems& in, Change&& change, Elems* out) {
  for (size_t i = 0; i < in.size(); ++i) {
    Value e;
    if (!change(i, &e)) continue;
    if (out->empty()) out->assign(in.begin(), in.end());
    if constexpr (std::is_same_v<Elems, ValueMap>) {
      (*out)[i].second = std::move(e);
    } else {
      (*out)[i] = std::move(e);
    }
  }
  return !out->empty();
}

// How a new state is built from resource data after a callback.
enum class StateMode {
  kApply,    // planned values (unknown as null) overlaid with what was Set
  kRead,     // prior values overlaid with what was Set
  kImport,   // only what was Set and the id; blocks empty, timeouts null
  kPartial,  // prior values and the id
};

// The framework's side door into ResourceData.
class DataAccess {
 public:
  static ResourceData New(std::shared_ptr<const Block> block,
                          const std::optional<ResourceTimeout>& declared_timeouts);
  static void SetState(ResourceData& d, Value state);
  static void SetConfig(ResourceData& d, Value config, Value raw_config);
  static void SetDiff(ResourceData& d, Value planned);
  static void SetTimeouts(ResourceData& d, const ResourceTimeout& configured);
  static bool WasSet(const ResourceData& d, const std::string& name);
  static const Block& GetBlock(const ResourceData& d);
  static bool IsPartial(const ResourceData& d);
  static Value BuildState(const ResourceData& d, StateMode mode);
};

// The result of planning one resource change.
struct PlanOutput {
  Value planned;
  std::vector<Path> requires_replace;
  std::string planned_private;
  diag::Diagnostics diags;
  bool legacy_type_system = true;
  bool no_op = false;  // the prior value was returned unchanged
};
PlanOutput Plan(const Resource& res, const std::shared_ptr<const Block>& block, const Value& prior,
                const Value& proposed, const Value& config, const std::string& prior_private);
// "Null value found in list" for null elements of lists and sets.
diag::Diagnostics RejectNullElements(const Block& b, const Value& obj, const Path& path);
// Null top-level primitives take their Default or DefaultFunc value.
Value WithTopLevelDefaults(const Block& b, const Value& obj);
// Defaults applied at every depth (primitives inside known block elements too).
Value WithDefaults(const Block& b, const Value& obj);

// Validation of a configuration that may hold unknowns.
diag::Diagnostics ValidateConfig(const Block& b, const Value& config);

// Private data: a JSON object with the configured timeouts (nanoseconds), the schema version
// and the marker of an import that a read has not followed yet.
base::Result<Duration> ParseDuration(std::string_view text);
ResourceTimeout TimeoutsFromConfig(const Block& b, const Value& obj);
ResourceTimeout TimeoutsFromPrivate(const std::string& priv);
std::string PrivateWithTimeouts(const std::string& prior_private, const ResourceTimeout& t,
                                const Resource& res);
std::string PrivateForApply(const std::string& planned_private, const Resource& res);
std::string PrivateForImport(const ResourceTimeout& t, const Resource& res);
std::string PrivateWithoutImportMarker(const std::string& priv);
// Whether a read follows an import (its prior state is only what the importer set).
bool HasImportMarker(const std::string& priv);

// Replaces null list and set blocks (at any depth) by empty ones.
Value BlocksNeverNull(const Block& b, const Value& obj);

}  // namespace veltorune::sdk::internal
