/*
 * Checks declared schemas, compiles them into blocks for lookup, and turns those blocks into the
 * messages the protocol serves. Compile walks a schema map recursively, builds the attributes with
 * their types and a name index, and LowerBlock then walks the result to produce sorted attributes
 * and nested blocks. Compiled attributes point into the schema map they came from, so that map
 * must outlive them. Validation works on the declared maps alone and compiling does not run it, so
 * callers have to validate first. The Terraform version is the one thing changed through a const
 * Provider, and a mutex guards it.
 */
#include "sdk/schema.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>

#include "sdk/internal.h"

namespace veltorune::sdk {

// The schema or resource is copied into shared, immutable storage, so the caller's object may go
// away afterwards.
SchemaElem::SchemaElem(const sdk::Schema& s) : schema_(std::make_shared<const sdk::Schema>(s)) {}
SchemaElem::SchemaElem(const sdk::Resource& r)
    : resource_(std::make_shared<const sdk::Resource>(r)) {}
// A bare type becomes a schema with nothing but Type set, which is the form ValidateEntry demands
// of a list element.
SchemaElem::SchemaElem(ValueType t)
    : schema_(std::make_shared<const sdk::Schema>(sdk::Schema{.Type = t})) {}

SchemaDefaultFunc EnvDefaultFunc(std::string key, Any fallback) {
  return MultiEnvDefaultFunc({std::move(key)}, std::move(fallback));
}

// The environment is read each time the returned function runs, not when it is made. The first
// variable that is set and not empty wins: with the first set to "" and the second to "x", the
// result is "x".
SchemaDefaultFunc MultiEnvDefaultFunc(std::vector<std::string> keys, Any fallback) {
  return [keys = std::move(keys), fallback = std::move(fallback)]() -> base::Result<Any> {
    for (const auto& k : keys) {
      const char* v = std::getenv(k.c_str());
      // The text is copied at once, because the pointer from getenv may stop being valid when the
      // environment changes.
      if (v != nullptr && *v != '\0') return Any(std::string(v));
    }
    // A nil fallback is a valid result. LowerAttribute takes it to mean that no value is available
    // and keeps the attribute required.
    return fallback;
  };
}

namespace internal {

namespace {

// Names of one block differ in length or at their ends or middle: a few bytes make a hash good
// enough for a table of a few dozen names, at a fraction of the cost of hashing every byte.
uint32_t NameHash(std::string_view name) {
  const size_t n = name.size();
  // Without this check, the reads of the first and last byte would fall outside an empty name.
  if (n == 0) return 0;
  const auto at = [&](size_t i) {
    // Going through unsigned char keeps bytes above 127 from being sign-extended where char is
    // signed.
    return static_cast<uint32_t>(static_cast<unsigned char>(name[i]));
  };
  // Mixes the length with the first, last and middle bytes; unsigned products simply wrap. "abcde"
  // and "axcye" get the same hash, so whoever uses it must still compare full names.
  return static_cast<uint32_t>(n) * 0x9E3779B1u ^ at(0) * 0x85EBCA77u ^ at(n - 1) * 0xC2B2AE3Du ^
         at(n / 2) * 0x27D4EB2Fu;
}

}  // namespace

// Returns a pointer into attrs, or null for an unknown name. The pointer goes stale if attrs
// grows.
const Attr* Block::Find(std::string_view name) const {
  // There is no table when Index found too many attributes or has not run. The binary search then
  // needs attrs to be in CompareNames order.
  if (slots.empty()) {
    const auto it = std::lower_bound(
        attrs.begin(), attrs.end(), name,
        [](const Attr& a, std::string_view n) { return CompareNames(a.name, n) < 0; });
    // lower_bound stops at the first name that is not less, which may be a different name.
    if (it == attrs.end() || it->name != name) return nullptr;
    return &*it;
  }
  // The table size is a power of two, so masking does the work of a modulo.
  const size_t mask = slots.size() - 1;
  // Probes one slot after another until the name or a free slot turns up. The loop has no other
  // exit and relies on Index leaving at least half of the table free.
  for (size_t i = NameHash(name) & mask;; i = (i + 1) & mask) {
    const int k = slots[i];
    if (k < 0) return nullptr;
    const Attr& a = attrs[static_cast<size_t>(k)];
    if (a.name == name) return &a;
  }
}

// Has to run again whenever attrs changes, since the slots hold positions in that vector.
void Block::Index() {
  slots.clear();
  // Slots are int16_t and could not hold larger positions. Returning with the table empty is what
  // sends Find to the binary search.
  if (attrs.size() > static_cast<size_t>(INT16_MAX)) return;  // searched by name instead
  // Picks the smallest power of two that is at least 4 and at least twice the number of
  // attributes: 5 attributes need 10 and get 16. Even an empty block gets four free slots, so a
  // lookup in it ends.
  size_t n = 4;
  while (n < 2 * attrs.size()) n *= 2;
  slots.assign(n, -1);
  for (size_t k = 0; k < attrs.size(); ++k) {
    size_t i = NameHash(attrs[k].name) & (n - 1);
    while (slots[i] >= 0) i = (i + 1) & (n - 1);
    slots[i] = static_cast<int16_t>(k);
  }
}

// No keys give an object type without attributes.
Type TimeoutsType(const std::vector<std::string>& keys) {
  AttributeTypes t;
  for (const auto& k : keys) t.emplace_back(k, Type::String());
  return Type::Object(std::move(t));
}

namespace {

// Integers and floats share one number type, so the difference between them is not visible in the
// compiled type. Anything unlisted becomes a string, including a type that was never set, which
// only validation rejects.
Type PrimitiveType(ValueType t) {
  switch (t) {
    case TypeBool:
      return Type::Bool();
    case TypeInt:
    case TypeFloat:
      return Type::Number();
    default:
      return Type::String();
  }
}

Attr CompileAttr(std::string name, const Schema& s) {
  Attr a;
  a.name = std::move(name);
  // A plain pointer into the caller's map, not a copy; LowerBlock reads flags and limits through
  // it later.
  a.s = &s;
  switch (s.Type) {
    case TypeList:
    case TypeSet: {
      Type elem;
      if (const Resource* r = s.Elem.resource()) {
        // Compiled as a nested block rather than as a resource, so it gets no implied id or
        // timeouts.
        a.block = Compile(r->Schema, false, std::nullopt);
        elem = a.block->type;
        // A computed-only list, or one in attribute mode, is served as an attribute with an object
        // type. Other lists and sets of resources become blocks.
        a.nested_block = !(s.Computed && !s.Optional) && s.ConfigMode != SchemaConfigModeAttr;
      } else {
        // Static because the element's Attr keeps a pointer to it, which would dangle with a
        // local.
        static const Schema kString{.Type = TypeString};
        const Schema* es = s.Elem.schema() ? s.Elem.schema() : &kString;
        // Compiling the element recursively is what makes lists of lists or of maps work. It has
        // no name of its own.
        a.elem = std::make_shared<const Attr>(CompileAttr("", *es));
        elem = a.elem->type;
      }
      a.type = s.Type == TypeList ? Type::List(elem) : Type::Set(elem);
      break;
    }
    case TypeMap: {
      static const Schema kString{.Type = TypeString};
      // A resource element is served as a map of strings.
      const Schema* es = s.Elem.schema() ? s.Elem.schema() : &kString;
      a.elem = std::make_shared<const Attr>(CompileAttr("", *es));
      a.type = Type::Map(a.elem->type);
      break;
    }
    default:
      a.type = PrimitiveType(s.Type);
  }
  return a;
}

}  // namespace

// Attributes are collected first, then indexed, then the object type is built, and last the two
// orders are linked. The last step calls Find and so needs the finished index.
std::shared_ptr<const Block> Compile(const SchemaMap& schema, bool resource,
                                     const std::optional<ResourceTimeout>& timeouts) {
  auto b = std::make_shared<Block>();
  for (const auto& [name, s] : schema) b->attrs.push_back(CompileAttr(name, s));
  b->Index();
  AttributeTypes types;
  for (const auto& a : b->attrs) types.emplace_back(a.name, a.type);
  // The implied id exists only in the type, with no Attr behind it; has_id tells LowerBlock to
  // serve it. A schema that declares its own id keeps that one.
  if (resource && schema.count("id") == 0) {
    b->has_id = true;
    types.emplace_back("id", Type::String());
  }
  if (resource && timeouts && schema.count("timeouts") == 0) {
    const auto& t = *timeouts;
    const std::pair<const char*, const std::optional<Duration>*> keys[] = {{"create", &t.Create},
                                                                           {"default", &t.Default},
                                                                           {"delete", &t.Delete},
                                                                           {"read", &t.Read},
                                                                           {"update", &t.Update}};
    // Only operations with a timeout set become keys. With Create and Delete set, the keys are
    // "create" and "delete".
    for (const auto& [k, v] : keys) {
      if (v->has_value()) b->timeout_keys.emplace_back(k);
    }
    // Added even if no operation has a timeout; the type is then an empty object.
    types.emplace_back("timeouts", TimeoutsType(b->timeout_keys));
  }
  b->type = Type::Object(std::move(types));
  // The object type may order names differently from attrs, so both directions are recorded:
  // type_order leads from type position to attrs index, type_index leads back. If the type lists
  // id, name, version and attrs holds name, version, then type_order is -1, 0, 1 and name has
  // type_index 1.
  for (const auto& [name, t] : b->type.attrs()) {
    const Attr* a = b->Find(name);
    if (a == nullptr) {
      b->type_order.push_back(-1);
      continue;
    }
    const size_t i = b->IndexOf(*a);
    // Taken before the push, while the size of type_order still equals the current position.
    b->attrs[i].type_index = static_cast<int>(b->type_order.size());
    b->type_order.push_back(static_cast<int>(i));
  }
  return b;
}

}  // namespace internal

namespace {

rpc::SchemaAttribute LowerAttribute(const std::string& name, const Schema& s, const Type& t) {
  rpc::SchemaAttribute a;
  a.name = name;
  a.type = t.Json();
  a.description = s.Description;
  a.required = s.Required;
  a.optional = s.Optional;
  a.computed = s.Computed;
  a.sensitive = s.Sensitive;
  a.deprecated = !s.Deprecated.empty();
  // A required attribute whose DefaultFunc yields a value (or fails) is served as optional:
  // this is how an environment variable stands in for a required setting.
  if (s.Required && s.DefaultFunc) {
    // The function is called while the schema is being served, so the answer can depend on the
    // environment at that moment.
    auto dv = s.DefaultFunc();
    if (!dv.ok() || !dv->IsNil()) {
      a.required = false;
      a.optional = true;
    }
  }
  return a;
}

// Nested blocks are lowered recursively into messages of their own. The strings are copied, so the
// result needs neither the compiled block nor the schema map afterwards.
rpc::SchemaBlock LowerBlock(const internal::Block& b) {
  rpc::SchemaBlock out;
  for (const auto& a : b.attrs) {
    const Schema& s = *a.s;
    if (a.nested_block) {
      rpc::SchemaNestedBlock nb;
      nb.type_name = a.name;
      nb.block = std::make_shared<const rpc::SchemaBlock>(LowerBlock(*a.block));
      nb.nesting = s.Type == TypeSet ? rpc::SchemaNestedBlock::Nesting::kSet
                                     : rpc::SchemaNestedBlock::Nesting::kList;
      nb.min_items = s.MinItems;
      nb.max_items = s.MaxItems;
      // A required block must appear at least once even if no minimum was given.
      if (s.Required && s.MinItems == 0) nb.min_items = 1;
      // An optional block may be left out entirely, so a declared minimum of 2, say, is served as
      // 0.
      if (s.Optional && s.MinItems > 0) nb.min_items = 0;
      if (s.Computed && !s.Optional) nb.min_items = nb.max_items = 0;
      out.block_types.push_back(std::move(nb));
    } else {
      out.attributes.push_back(LowerAttribute(a.name, s, a.type));
    }
  }
  if (b.has_id) {
    rpc::SchemaAttribute id;
    id.name = "id";
    id.type = "\"string\"";
    // Both optional and computed: a configuration may give the id, and otherwise it is filled in.
    id.optional = true;
    id.computed = true;
    out.attributes.push_back(std::move(id));
  }
  // The type has timeouts but no Attr does, so it was added by Compile. A timeouts entry declared
  // in the schema was already lowered in the loop above.
  if (b.type.AttrIndex("timeouts") >= 0 && !b.Find("timeouts")) {
    rpc::SchemaNestedBlock nb;
    nb.type_name = "timeouts";
    nb.nesting = rpc::SchemaNestedBlock::Nesting::kSingle;
    rpc::SchemaBlock tb;
    for (const auto& k : b.timeout_keys) {
      rpc::SchemaAttribute ta;
      ta.name = k;
      ta.type = "\"string\"";
      ta.optional = true;
      tb.attributes.push_back(std::move(ta));
    }
    nb.block = std::make_shared<const rpc::SchemaBlock>(std::move(tb));
    out.block_types.push_back(std::move(nb));
  }
  // The implied id and timeouts were appended at the end, and the messages promise order by name,
  // so sorting has to come last.
  std::sort(out.attributes.begin(), out.attributes.end(),
            [](const auto& x, const auto& y) { return x.name < y.name; });
  std::sort(out.block_types.begin(), out.block_types.end(),
            [](const auto& x, const auto& y) { return x.type_name < y.type_name; });
  return out;
}

bool ValidName(const std::string& n) {
  // The separate test for an empty name is needed because all_of is true for an empty range.
  return !n.empty() && std::all_of(n.begin(), n.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// Splits a flatmap key such as "disk.0.size" into its parts.
std::vector<std::string> SplitKey(const std::string& k) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = k.find('.', start);
    // Without a further dot, npos minus start is still at least the length that remains, so substr
    // takes everything to the end. An empty key yields one empty part, and a trailing dot yields
    // an empty last part.
    parts.push_back(k.substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

// A key of ConflictsWith and its kin must name a configurable attribute.
base::Status CheckKeyReference(const SchemaMap& top, const std::string& owner,
                               const std::string& key) {
  // Follows the path from the top-level map, where m is the map the next part is looked up in and
  // is null below a leaf. For "disk.0.size", "disk" is found, "0" is consumed as its index, and
  // "size" is looked up in the disk block.
  const auto parts = SplitKey(key);
  const SchemaMap* m = &top;
  const Schema* target = nullptr;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (m == nullptr) return base::Errorf("%s: %q references unknown attribute", owner, key);
    const auto it = m->find(parts[i]);
    if (it == m->end()) return base::Errorf("%s: %q references unknown attribute", owner, key);
    target = &it->second;
    m = nullptr;
    if (const Resource* r = target->Elem.resource()) {
      // A path may end at the block itself, as "disk" does. If it goes on, the next part must be
      // an index, and the increment here skips it for the outer loop.
      if (i + 1 < parts.size()) {
        const std::string& idx = parts[++i];
        if (idx.empty() || !std::all_of(idx.begin(), idx.end(), ::isdigit)) {
          return base::Errorf("%s: %q has an invalid index", owner, key);
        }
        m = &r->Schema;
      }
    }
  }
  // Reached for ConflictsWith only, since ValidateEntry skips the owner's own name in the other
  // three lists.
  if (key == owner) return base::Errorf("%s: %q cannot reference itself", owner, key);
  if (target && target->Computed && !target->Optional) {
    return base::Errorf("%s: %q references a computed-only attribute", owner, key);
  }
  return nullptr;
}

// Declared ahead because the two functions call each other for nested blocks.
base::Status ValidateSchemaMap(const SchemaMap& m, const SchemaMap& top, bool attrs_only,
                               const std::string& prefix);

base::Status ValidateEntry(const std::string& name, const Schema& s, const SchemaMap& top,
                           bool attrs_only, const std::string& prefix) {
  // The full path, with "0" for each list index, is used in messages and compared with the keys in
  // ConflictsWith and the other lists.
  const std::string k = prefix + name;
  const auto fail = [&](std::string_view what) {
    return base::Errorf("%s: %s", k, std::string(what));
  };
  // Deprecated fields are exempt from the naming rule.
  if (s.Deprecated.empty() && !ValidName(name)) {
    return fail("Field name may only contain lowercase alphanumeric characters & underscores.");
  }
  if (s.Type == TypeInvalid) return fail("Type must be specified");
  if (s.Optional && s.Required) return fail("Optional or Required must be set, not both");
  if (s.Required && s.Computed) return fail("Cannot be both Required and Computed");
  if (!s.Required && !s.Optional && !s.Computed) {
    return fail("One of optional, required, or computed must be set");
  }
  const bool computed_only = s.Computed && !s.Optional;
  const bool collection = s.Type == TypeList || s.Type == TypeSet;
  // Required together with DefaultFunc is allowed, unlike Required with Default: LowerAttribute
  // then serves the attribute as optional when the function yields a value.
  if (!s.Default.IsNil()) {
    if (s.Required) return fail("Default must be nil if required");
    if (s.Computed) return fail("Default must be nil if computed");
    if (collection || s.Type == TypeMap) return fail("Default is not valid for lists or sets");
    if (s.DefaultFunc) return fail("Default and DefaultFunc cannot both be set");
  }
  // Nothing in a configuration can set such a field, so whatever acts on configured values is
  // refused.
  if (computed_only) {
    if (s.DefaultFunc) return fail("DefaultFunc is for configurable attributes");
    if (s.DiffSuppressFunc)
      return fail(
          "DiffSuppressFunc is for suppressing differences between config and state "
          "representation. There is no config for computed-only field, nothing to compare.");
    if (s.StateFunc)
      return fail(
          "StateFunc is extraneous, value should just be changed before setting on computed-only "
          "field");
    if (s.ValidateDiagFunc)
      return fail(
          "ValidateFunc and ValidateDiagFunc are for validating user input, there's nothing to "
          "validate on computed-only field");
    if (s.MinItems > 0 || s.MaxItems > 0)
      return fail(
          "MaxItems and MinItems are for configurable attributes, there's no use for them on "
          "computed-only field");
    if (!s.ConflictsWith.empty() || !s.AtLeastOneOf.empty() || !s.ExactlyOneOf.empty() ||
        !s.RequiredWith.empty()) {
      return fail(
          "ConflictsWith, AtLeastOneOf, ExactlyOneOf and RequiredWith are for configurable "
          "attributes");
    }
  }
  // Pointers to the lists let the loop tell ConflictsWith from the rest. References are resolved
  // from the top-level map, so a nested field must be named by its full path.
  for (const auto* keys : {&s.ConflictsWith, &s.ExactlyOneOf, &s.AtLeastOneOf, &s.RequiredWith}) {
    for (const auto& ref : *keys) {
      if (ref == k && keys != &s.ConflictsWith) continue;  // a group may include its owner
      if (auto st = CheckKeyReference(top, k, ref)) return st;
    }
  }
  if (s.Set && s.Type != TypeSet) return fail("Set is only allowed on TypeSet");
  if ((s.MinItems > 0 || s.MaxItems > 0) && !collection) {
    return fail("MinItems and MaxItems are only supported on lists or sets");
  }
  if (s.ValidateDiagFunc && collection) {
    return fail("ValidateFunc and ValidateDiagFunc are not yet supported on lists or sets.");
  }
  if (s.ConfigMode == SchemaConfigModeBlock) {
    if (!s.Elem.resource())
      return fail("ConfigMode of block is allowed only when Elem is a resource");
    if (computed_only) return fail("ConfigMode of block cannot be used for computed schema");
    if (attrs_only)
      return fail(
          "ConfigMode of block cannot be used in child of schema with ConfigMode of attribute");
  }
  if (collection) {
    if (s.Elem.empty()) return fail("Elem must be set for lists");
    // Element schemas describe a type and nothing else; flags, defaults and limits belong on the
    // list itself.
    if (const Schema* e = s.Elem.schema()) {
      if (e->Required || e->Optional || e->Computed || e->ForceNew || !e->Default.IsNil() ||
          e->DefaultFunc || e->DiffSuppressFunc || e->StateFunc || e->MinItems || e->MaxItems) {
        return fail("Elem must have only Type set");
      }
      if (e->Type == TypeInvalid) return fail("Elem must have a Type");
    }
  }
  // Only lists and sets are descended into. A resource used as a map element is not checked here,
  // and CompileAttr treats such a map as one of strings.
  if (const Resource* r = s.Elem.resource(); r && collection) {
    // Once a level is served as an attribute, everything below it is too, so the flag is handed
    // down and never cleared.
    const bool child_attrs_only =
        attrs_only || computed_only || s.ConfigMode == SchemaConfigModeAttr;
    if (auto st = ValidateSchemaMap(r->Schema, top, child_attrs_only, k + ".0.")) return st;
  }
  return nullptr;
}

// Stops at the first error, so fixing one may bring up the next.
base::Status ValidateSchemaMap(const SchemaMap& m, const SchemaMap& top, bool attrs_only,
                               const std::string& prefix) {
  for (const auto& [name, s] : m) {
    if (auto st = ValidateEntry(name, s, top, attrs_only, prefix)) return st;
  }
  return nullptr;
}

}  // namespace

base::Status Resource::InternalValidate(bool top_level, bool writable) const {
  // Handlers, id and state upgraders are checked for top-level writable resources only. In other
  // cases just the fields are checked.
  if (top_level && writable) {
    static const std::set<std::string> kReserved = {"connection", "count",    "depends_on",
                                                    "lifecycle",  "provider", "provisioner"};
    for (const auto& [name, s] : Schema) {
      if (kReserved.count(name)) return base::Errorf("%s is a reserved field name", name);
    }
    if (!ReadContext) return base::NewError("Read must be implemented");
    if (!DeleteContext) return base::NewError("Delete must be implemented");
    if (!CreateContext) return base::NewError("Create must be implemented");
    std::vector<std::string> not_force_new;
    bool any_updatable = false;
    // Collects the configurable fields that could change in place. Computed-only fields do not
    // count, since no configuration can change them.
    for (const auto& [name, s] : Schema) {
      if (s.Computed && !s.Optional) continue;
      if (s.ForceNew) continue;
      not_force_new.push_back(name);
      any_updatable = true;
    }
    // The two checks mirror each other: fields that can change in place need an Update handler,
    // and a handler without any such field is an error.
    if (!UpdateContext && !not_force_new.empty()) {
      return base::Errorf("No Update defined, must set ForceNew on: %v", not_force_new);
    }
    if (UpdateContext && !any_updatable) {
      return base::NewError(
          "All fields are ForceNew or Computed w/out Optional, Update is superfluous");
    }
    // A declared id must have the same type as the implied one and be filled in by the provider;
    // Optional may be set as well.
    if (const auto it = Schema.find("id"); it != Schema.end()) {
      const auto& id = it->second;
      if (id.Type != TypeString || !id.Computed || id.Required) {
        return base::NewError("id: must be a computed string and not required");
      }
    }
    if (!StateUpgraders.empty()) {
      // Entry i must upgrade from version i. For SchemaVersion 2, that means two entries, for
      // versions 0 and 1.
      for (size_t i = 0; i < StateUpgraders.size(); ++i) {
        if (StateUpgraders[i].Version != static_cast<int>(i) || !StateUpgraders[i].Upgrade) {
          return base::Errorf("state upgraders must be contiguous from version 0 (entry %d)", i);
        }
      }
      if (static_cast<int>(StateUpgraders.size()) != SchemaVersion) {
        return base::Errorf("the last state upgrader must be for version %d", SchemaVersion - 1);
      }
    }
  }
  // The resource's own schema serves as the top-level map, so references cannot reach outside it.
  return ValidateSchemaMap(Schema, Schema, false, "");
}

base::Status Provider::InternalValidate() const {
  for (const auto& [name, s] : Schema) {
    if (name == "alias" || name == "version") {
      return base::Errorf("%s is a reserved field name for a provider", name);
    }
  }
  // The cause is wrapped, so the message names the place first and then the problem.
  if (auto st = ValidateSchemaMap(Schema, Schema, false, "")) {
    return base::Errorf("provider schema: %w", st);
  }
  for (const auto& [name, r] : ResourcesMap) {
    // Must come before the call below, which goes through the pointer.
    if (!r) return base::Errorf("resource %s: definition is missing", name);
    if (auto st = r->InternalValidate(true)) return base::Errorf("resource %s: %w", name, st);
  }
  return nullptr;
}

rpc::SchemaBlock CoreConfigSchema(const std::map<std::string, Schema>& schema, bool is_resource,
                                  const std::optional<ResourceTimeout>& timeouts) {
  // The compiled block is a temporary; that works because the returned message keeps no pointers
  // into it.
  return LowerBlock(*internal::Compile(schema, is_resource, timeouts));
}

std::string Provider::TerraformVersion() const {
  std::lock_guard lock(terraform_version_->mu);
  // The copy is made while the lock is held, so the caller never refers to the guarded string.
  return terraform_version_->version;
}

void Provider::SetTerraformVersion(std::string version) const {
  // The version sits behind a pointer, so a const provider shared between threads can still record
  // it.
  std::lock_guard lock(terraform_version_->mu);
  terraform_version_->version = std::move(version);
}

rpc::GetProviderSchemaResponse Provider::GetSchema() const {
  rpc::GetProviderSchemaResponse out;
  // The provider's own block is not compiled as a resource and so has no implied id or timeouts.
  out.provider.block = CoreConfigSchema(Schema, false);
  for (const auto& [name, r] : ResourcesMap) {
    // Null entries are passed over silently here; InternalValidate is what reports them.
    if (!r) continue;
    rpc::Schema s;
    s.version = r->SchemaVersion;
    s.block = CoreConfigSchema(r->Schema, true, r->Timeouts);
    s.block.description = r->Description;
    s.block.deprecated = !r->DeprecationMessage.empty();
    out.resource_schemas.emplace(name, std::move(s));
  }
  // Tells Terraform that it may skip asking for the schema in processes where it already has it.
  // The other two capabilities stay false.
  out.server_capabilities.get_provider_schema_optional = true;
  return out;
}

}  // namespace veltorune::sdk
