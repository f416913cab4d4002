/*
 * Builds a ResourceData from untyped maps by running the framework's plan, with no server in
 * between. Make compiles the schema into a block, turns the stored state into the prior object and
 * the raw map into a configuration, merges the two into a proposed value, plans the change and
 * then loads prior, configuration and planned object into the data. A null state pointer means a
 * create, a non-null one an update. Untyped goes the other way and turns a flattener's result back
 * into untyped form.
 */
#include "sdk/testing/resource_data.h"

#include "sdk/internal.h"

namespace veltorune::sdk::testing {
namespace {

using internal::Attr;
using internal::Block;

// A configuration value: what is not written is null (blocks: none).
Value ConfigFromAny(const Block& b, const AnyMap& raw) {
  std::vector<std::pair<std::string, Value>> attrs;
  for (const auto& a : b.attrs) {
    const auto it = raw.find(a.name);
    if (it == raw.end()) {
      attrs.emplace_back(a.name, a.nested_block ? Value::Empty(a.type) : Value::Null(a.type));
      continue;
    }
    // Items recurse with the block's own attributes, so an attribute left out of one item is null
    // in that item alone. A map attribute goes on to FromAny even when it has a block.
    if (a.block && a.s->Type != TypeMap) {
      ValueList items;
      for (const auto& e : it->second.List()) items.push_back(ConfigFromAny(*a.block, e.Map()));
      attrs.emplace_back(a.name, a.s->Type == TypeSet
                                     ? Value::Set(a.type.elem(), std::move(items))
                                     : Value::List(a.type.elem(), std::move(items)));
      continue;
    }
    // A number given as text stays as written, as Terraform sends one that neither a 64-bit
    // integer nor a double holds.
    if ((a.s->Type == TypeInt || a.s->Type == TypeFloat) &&
        it->second.kind() == Any::Kind::kString) {
      // Text that does not parse gives null, which the later steps see as not configured.
      auto n = Number::Parse(it->second.String());
      attrs.emplace_back(a.name, n.ok() ? Value::NumberVal(*n) : Value::Null(a.type));
      continue;
    }
    auto v = internal::FromAny(a, it->second);
    attrs.emplace_back(a.name, v.ok() ? *v : Value::Null(a.type));
  }
  return Value::Object(b.type, std::move(attrs));
}

// Terraform's proposed value at the top level: computed attributes left null take the prior.
Value Proposed(const Block& b, const Value& prior, const Value& config) {
  // A create has nothing to carry over, so computed attributes stay null in the proposed value.
  if (prior.is_null()) return config;
  Value out = config;
  for (const auto& a : b.attrs) {
    // With zone "a" in the state and no zone in the configuration the result is "a"; a written or
    // unknown zone is not null and stays.
    if (a.s->Computed && config.Attr(a.name).is_null())
      out = out.WithAttr(a.name, prior.Attr(a.name));
  }
  if (b.has_id) out = out.WithAttr("id", prior.Attr("id"));
  return out;
}

ResourceData Make(const SchemaMap& schema, const AnyMap* state, const AnyMap& raw) {
  auto res = std::make_shared<Resource>();
  res->Schema = schema;
  // Compile hands back a const block; the cast is there to record the owner, and the block is
  // const again from then on. It is compiled from the schema copy inside res, not from the
  // caller's map.
  auto compiled =
      std::const_pointer_cast<Block>(internal::Compile(res->Schema, true, std::nullopt));
  compiled->owner = res;
  std::shared_ptr<const Block> block = compiled;
  Value prior = Value::Null(block->type);
  if (state != nullptr) {
    AnyMap fields = *state;
    const auto id = fields.find("id");
    // The id is taken out before the fields are converted and put back afterwards as a string. A
    // state without an id gets an empty one.
    const std::string id_text = id == fields.end() ? "" : id->second.String();
    if (id != fields.end() && block->has_id) fields.erase(id);
    auto v = internal::BlockFromAny(*block, fields);
    prior = v.ok() ? *v : internal::ZeroObject(*block);
    if (block->has_id) prior = prior.WithAttr("id", Value::String(id_text));
  }
  const Value config = ConfigFromAny(*block, raw);
  const internal::PlanOutput plan =
      internal::Plan(*res, block, prior, Proposed(*block, prior, config), config, "");
  ResourceData d = internal::DataAccess::New(block, std::nullopt);
  internal::DataAccess::SetState(d, prior);
  internal::DataAccess::SetConfig(d, config, config);
  // A plan that yields a null object leaves the prior as the target.
  internal::DataAccess::SetDiff(d, plan.planned.is_null() ? prior : plan.planned);
  if (state == nullptr) d.MarkNewResource();
  return d;
}

}  // namespace

ResourceData TestResourceDataRaw(const SchemaMap& schema, const AnyMap& raw) {
  return Make(schema, nullptr, raw);
}

ResourceData TestResourceDataUpdate(const SchemaMap& schema, const AnyMap& state,
                                    const AnyMap& raw) {
  return Make(schema, &state, raw);
}

Any Untyped(const Slot& slot, const base::Result<Value>& built, bool element) {
  // The build's own error comes first, then a slot that found no attribute. With element set, the
  // slot's attribute must have a block, since it is dereferenced here.
  if (!built.ok()) return "error: " + built.error()->Message();
  if (slot.attr() == nullptr) return "error: " + slot.error()->Message();
  if (element) return internal::BlockToAny(*slot.attr()->block, *built);
  return internal::ToAny(*slot.attr(), *built);
}

}  // namespace veltorune::sdk::testing
