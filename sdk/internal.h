// Framework-internal: a schema map compiled once into a tree that carries each entry's value
// type, whether Terraform sees it as a nested block, and the element's compiled form, so that
// planning, resource data and validation walk typed values without re-deriving types.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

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

  const Attr* Find(std::string_view name) const;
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

// Converts an untyped value to the entry's type: the rules of Set.
base::Result<Value> FromAny(const Attr& a, const Any& v);
base::Result<Value> BlockFromAny(const Block& b, const Any& v);
// Typed value to untyped, zero-filled (Get's form).
Any ToAny(const Attr& a, const Value& v);
Any BlockToAny(const Block& b, const Value& v);

// Set identity: the hash code of a set element (default or the schema's Set function).
int HashCode(const Attr& set_attr, const Value& elem);
// Elements in the order the provider sees a set (ascending hash text).
std::vector<Value> SetOrder(const Attr& set_attr, const Value& set);

}  // namespace veltorune::sdk::internal
