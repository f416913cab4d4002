/*
 * Answers path reads from up to four stacked layers of typed values and records what a callback
 * writes in the topmost one. Read does the path walking: the getters and HasChange differ in the
 * level they ask for and in which flags of the lookup they use. Writes pass through SetTarget for
 * the key and Store for the value, which lands in a slot per top-level attribute. DataAccess
 * creates an instance from its block and fills in the layers, and BuildState later folds layers
 * and slots back into one state object.
 */
#include "sdk/resource_data.h"

#include <charconv>

#include "sdk/internal.h"

namespace veltorune::sdk {
namespace {

using internal::Attr;
using internal::Block;

// The dot-separated parts of a key, in order, without copies.
class KeyParts {
 public:
  explicit KeyParts(std::string_view key) : rest_(key) {}
  // The end is marked when no dot is left, so AtEnd turns true as the last part is handed out, not
  // one call later. A key of "a." therefore yields "a" and then an empty part. The parts are views
  // into the key, which must outlive them.
  bool Next(std::string_view* part) {
    if (done_) return false;
    const size_t dot = rest_.find('.');
    *part = rest_.substr(0, dot);
    if (dot == std::string_view::npos) {
      done_ = true;
    } else {
      rest_.remove_prefix(dot + 1);
    }
    return true;
  }
  bool AtEnd() const { return done_; }

 private:
  std::string_view rest_;
  bool done_ = false;
};

// The attribute `a` of `obj`, an object of the type of `a`'s block: by position where `obj` is
// known and of that type, else by name (null where absent).
const Value* AttrOf(const Value& obj, const Attr& a, const Type& block_type) {
  // The type test guards the index: an object of another type may keep its attributes at other
  // positions.
  if (a.type_index >= 0 && obj.is_known() && obj.type() == block_type) {
    return &obj.attrs()[static_cast<size_t>(a.type_index)];
  }
  return obj.FindAttr(a.name);
}

bool ParseIndex(std::string_view s, int64_t* out) {
  // Nine digits reach at most 999999999, so the sum cannot overflow; longer text goes to
  // from_chars, which reports a value out of range.
  if (!s.empty() && s.size() <= 9) {  // the usual index: a few digits, read without the library
    int64_t v = 0;
    for (const char c : s) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    *out = v;
    return true;
  }
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && p == s.data() + s.size() && *out >= 0;
}

// A set element's key: the decimal text of its hash code, as std::to_string writes it.
bool ParseHash(std::string_view s, int64_t* out) {
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  // The round trip rejects other spellings of the same number, such as "007" or "-0", so one hash
  // has one key. Negative hashes are accepted.
  return ec == std::errc() && p == s.data() + s.size() && std::to_string(*out) == s;
}

}  // namespace

bool ResourceData::Top(std::string_view name, Level level, Value* out) const {
  if (level >= Level::kSet) {
    if (const Value* s = SetValue(block_->Find(name))) {
      *out = *s;
      return true;
    }
  }
  // Once a diff layer is present its answer is final, even a null one. A null in the config falls
  // through to state instead, so a value the configuration leaves out can still be read.
  if (level >= Level::kDiff && has_diff_) {
    *out = diff_.Attr(name);
    return diff_.is_known();
  }
  if (level >= Level::kConfig && has_config_) {
    Value v = config_.Attr(name);
    if (!v.is_null()) {
      *out = std::move(v);
      return true;
    }
  }
  *out = state_.Attr(name);
  return state_.is_known();
}

// A null pointer means the attribute was not Set, while a pointer to a null Value means it was Set
// to null. Slots follow the block's own attribute order, hence IndexOf and not type_index.
const Value* ResourceData::SetValue(const Attr* a) const {
  if (a == nullptr || set_.empty()) return nullptr;
  const auto& slot = set_[block_->IndexOf(*a)];
  return slot ? &*slot : nullptr;
}

// Walks schema and value in step. For "container.0.port.1.name", "container" picks the layer and
// the list, "0" moves to an element and sets at_block, "port" is looked up in that block and
// clears it, and "1" and "name" repeat the pattern.
ResourceData::Lookup ResourceData::Read(const std::string& key, Level level, bool to_any) const {
  Lookup r;
  KeyParts parts(key);
  std::string_view top;
  parts.Next(&top);
  // An "id" that the block does not declare has no Attr to walk from, so it is answered here. The
  // value from SetId counts at kSet alone, and an unknown id reads as "" and not existing.
  if (parts.AtEnd() && top == "id" && !block_->Find("id")) {
    Value v;
    if (level >= Level::kSet && id_) {
      v = Value::String(*id_);
    } else {
      Top("id", level, &v);
    }
    r.value = v.is_known() ? v.str() : "";
    r.exists = !r.value.String().empty();
    r.zero = !r.exists;
    return r;
  }
  const Attr* cur = block_->Find(top);
  if (cur == nullptr) return r;
  // The walk points into the layers; only a value that no layer holds (a null or unknown of
  // the schema's type) is made, in `made`.
  Value made;
  const Value* v = nullptr;
  const auto attr_of = [&made](const Value& obj, const Attr& attr,
                               const Type& block_type) -> const Value* {
    if (const Value* a = AttrOf(obj, attr, block_type)) return a;
    // obj may be `made` itself, so the attribute is taken out into a local before `made` is
    // overwritten.
    Value a = obj.Attr(attr.name);
    made = std::move(a);
    return &made;
  };
  const auto make = [&made](Value m) -> const Value* {
    made = std::move(m);
    return &made;
  };
  // The layer is chosen once, for the whole top-level attribute. Nothing deeper is merged: an
  // element missing from a configured list is not looked for in state.
  if (const Value* s = level >= Level::kSet ? SetValue(cur) : nullptr) {
    v = s;
    r.exists = true;
  } else if (level >= Level::kDiff && has_diff_) {
    v = attr_of(diff_, *cur, block_->type);
    r.exists = diff_.is_known();
  } else {
    const Value* c =
        level >= Level::kConfig && has_config_ ? attr_of(config_, *cur, block_->type) : nullptr;
    if (c != nullptr && !c->is_null()) {
      v = c;
      r.exists = true;
    } else {
      v = attr_of(state_, *cur, block_->type);
      r.exists = state_.is_known();
    }
  }
  // At apply a StateFunc attribute reads as configured, not as the stored form.
  if (level >= Level::kDiff && has_diff_ && cur->s->StateFunc && SetValue(cur) == nullptr) {
    if (const Value* raw = raw_config_.FindAttr(top); raw != nullptr && raw->is_known()) v = raw;
  }
  const Block* at_block = nullptr;  // set when the path stands on a block element
  for (std::string_view p; parts.Next(&p);) {
    // After a block element the next part is an attribute name. A name outside the schema ends the
    // walk with an empty lookup, while a known name under a null element carries on with a typed
    // null.
    if (at_block != nullptr) {
      cur = at_block->Find(p);
      if (cur == nullptr) return Lookup{};
      v = v->is_known() ? attr_of(*v, *cur, at_block->type) : make(Value::Null(cur->type));
      at_block = nullptr;
      continue;
    }
    const ValueType t = cur->s->Type;
    // Counts return at once with `value` filled and `deferred` false, even without to_any, so
    // HasChange compares them as plain numbers. An empty list has the count 0, which is zero, so
    // GetOk reports false for it.
    if ((t == TypeList || t == TypeSet) && p == "#") {
      r.value = static_cast<int64_t>(v->size());
      r.known = !v->is_unknown();
      r.zero = v->size() == 0;
      r.exists = r.exists && v->is_known();
      return r;
    }
    // Tested before the entry lookup below, so "%" names the size even if the map has an entry
    // with that key.
    if (t == TypeMap && p == "%") {
      r.value = static_cast<int64_t>(v->size());
      r.known = !v->is_unknown();
      r.zero = v->size() == 0;
      r.exists = r.exists && v->is_known();
      return r;
    }
    if (t == TypeList || t == TypeSet) {
      const Value* found = nullptr;
      int64_t idx = 0;
      if (t == TypeList && ParseIndex(p, &idx) && static_cast<size_t>(idx) < v->items().size()) {
        found = &v->items()[static_cast<size_t>(idx)];
      } else if (t == TypeSet && ParseHash(p, &idx)) {
        // Each element is hashed again on every lookup. Should two share a hash, the later one is
        // taken.
        for (const auto& e : v->items()) {
          if (internal::HashCode(*cur, e) == idx) found = &e;
        }
      }
      if (found == nullptr && parts.AtEnd()) {
        // An element that does not exist reads as an empty block, or the element's zero value.
        r.exists = false;
        r.value = cur->block ? Any(AnyMap{}) : internal::ToAny(*cur->elem, Value());
        return r;
      }
      // Below a missing element the walk goes on through the schema over a null element, so
      // the path reads as the zero value of its own type on whichever side lacks the element.
      if (found == nullptr) r.exists = false;
      v = found ? found : make(Value::Null(cur->type.elem()));
      // On a block element `cur` still names the enclosing list or set, so at_block has to take
      // precedence over it when the walk ends.
      if (cur->block) {
        at_block = cur->block.get();
      } else {
        cur = cur->elem.get();
      }
      continue;
    }
    if (t == TypeMap) {
      const Value* e = v->FindKey(p);
      r.exists = r.exists && e != nullptr;
      v = e ? e : make(Value::Null(cur->elem->type));
      cur = cur->elem.get();
      continue;
    }
    return Lookup{};  // a path below a primitive
  }
  r.known = !v->is_unknown();
  r.exists = r.exists && !v->is_null();
  // An unknown counts as zero and not known but may still exist, so both GetOk and GetOkExists
  // turn it down through `known`.
  r.zero = internal::IsZero(*v) || v->is_unknown();
  if (!to_any) {
    r.deferred = true;
    // `made` is local to this call, so a pointer to it would dangle after the return; its value
    // moves into the lookup instead.
    if (v == &made) {
      r.made = std::move(made);  // `at` stays null: the value is the lookup's own
    } else {
      r.at = v;
    }
    r.at_attr = at_block ? nullptr : cur;
    r.at_block = at_block;
    return r;
  }
  r.value = at_block ? internal::BlockToAny(*at_block, *v) : internal::ToAny(*cur, *v);
  return r;
}

// Converts at most once, as `deferred` is cleared afterwards. `at` points into a layer or a Set
// slot, so these must not change between Read and this call.
const Any& ResourceData::Materialize(Lookup& r) {
  if (r.deferred) {
    r.value = r.at_block ? internal::BlockToAny(*r.at_block, r.At())
                         : internal::ToAny(*r.at_attr, r.At());
    r.deferred = false;
  }
  return r.value;
}

Any ResourceData::Get(const std::string& key) const { return Read(key, Level::kSet).value; }

std::pair<Any, bool> ResourceData::GetOk(const std::string& key) const {
  Lookup r = Read(key, Level::kSet);
  return {std::move(r.value), r.exists && r.known && !r.zero};
}

std::pair<Any, bool> ResourceData::GetOkExists(const std::string& key) const {
  Lookup r = Read(key, Level::kSet);
  // An explicit false or 0 passes here, though GetOk would reject it as a zero value.
  return {std::move(r.value), r.exists && r.known};
}

std::pair<Any, Any> ResourceData::GetChange(const std::string& key) const {
  // Without a diff layer the second read falls back to the config and then to state, so an
  // attribute held by state alone gives the same value twice.
  return {Read(key, Level::kState).value, Read(key, Level::kDiff).value};
}

bool ResourceData::HasChange(const std::string& key) const {
  Lookup o = Read(key, Level::kState, /*to_any=*/false);
  Lookup n = Read(key, Level::kDiff, /*to_any=*/false);
  // The untyped form is a function of the value and its schema entry: the same value at the
  // same entry is no change, without building either form.
  if (o.deferred && n.deferred && o.at_attr == n.at_attr && o.at_block == n.at_block &&
      o.At() == n.At()) {
    return false;
  }
  // Reached when the typed values differ or a side was not deferred. A null string in state and a
  // planned "" fail the test above, yet both convert to "" and so count as no change.
  return !(Materialize(o) == Materialize(n));
}

bool ResourceData::HasChanges(std::initializer_list<std::string> keys) const {
  for (const auto& k : keys) {
    if (HasChange(k)) return true;
  }
  return false;
}

base::Result<const Attr*> ResourceData::SetTarget(const std::string& key) const {
  // A dotted key is always refused; its first part just selects the message. "labels.env" on a map
  // gives "labels: can only set full map", while a path below a primitive is an invalid address.
  if (const size_t dot = key.find('.'); dot != std::string::npos) {
    const std::string top = key.substr(0, dot);
    if (const Attr* a = block_->Find(top)) {
      if (a->s->Type == TypeList) return base::Errorf("%s: can only set full list", top);
      if (a->s->Type == TypeSet) return base::Errorf("%s: can only set full set", top);
      if (a->s->Type == TypeMap) return base::Errorf("%s: can only set full map", top);
    }
    return base::Errorf("Invalid address to set: %q", key);
  }
  const Attr* a = block_->Find(key);
  if (a == nullptr) return base::Errorf("Invalid address to set: %q", key);
  return a;
}

void ResourceData::Store(const Attr& a, Value v) {
  // Sized in full on the first Set, so later calls can index directly and an empty vector means
  // nothing was Set.
  if (set_.empty()) set_.resize(block_->attrs.size());
  set_[block_->IndexOf(a)] = std::move(v);
}

base::Status ResourceData::Set(const std::string& key, Any value) {
  const auto a = SetTarget(key);
  if (!a.ok()) return a.error();
  // Conversion finishes before Store runs, so a failure leaves any earlier Set value in place.
  auto v = internal::FromAny(**a, std::move(value));
  if (!v.ok()) return base::Errorf("%s: %v", key, v.error());
  Store(**a, std::move(*v));
  return nullptr;
}

base::Status ResourceData::SetValue(const std::string& key, base::Result<Value> value) {
  const auto a = SetTarget(key);
  // The key is checked before the value, so a bad key is reported even if building the value
  // failed too. The type must then match exactly, as nothing is converted here.
  if (!a.ok()) return a.error();
  if (!value.ok()) return base::Errorf("%s: %v", key, value.error());
  if (!(value->type() == (*a)->type)) {
    return base::Errorf("%s: expected %s, got %s", key, (*a)->type.FriendlyName(),
                        value->type().FriendlyName());
  }
  Store(**a, std::move(*value));
  return nullptr;
}

Slot ResourceData::SlotOf(std::string_view name) const { return Slot::In(block_.get(), name); }

void ResourceData::SetId(std::string id) { id_ = std::move(id); }

std::string ResourceData::Id() const {
  // SetId wins even with "". Otherwise the id comes from state; the planned one is not consulted,
  // unlike in a Get of an undeclared "id".
  if (id_) return *id_;
  const Value id = state_.Attr("id");
  return id.is_known() && id.type().kind() == Type::Kind::kString ? id.str() : "";
}

// A time for the operation itself beats a default, whoever gave it. With a declared update of 20
// minutes and a configured default of 5, "update" gets 20. An unrecognised operation goes straight
// to the defaults.
Duration ResourceData::Timeout(const std::string& op) const {
  const auto pick = [&](const ResourceTimeout& t) -> const std::optional<Duration>* {
    if (op == "create") return &t.Create;
    if (op == "read") return &t.Read;
    if (op == "update") return &t.Update;
    if (op == "delete") return &t.Delete;
    if (op == "default") return &t.Default;
    return nullptr;
  };
  // Kept in a named local because pick returns a pointer into it.
  const ResourceTimeout declared = declared_timeouts_.value_or(ResourceTimeout{});
  if (const auto* c = pick(timeouts_); c && c->has_value()) return **c;
  if (const auto* d = pick(declared); d && d->has_value()) return **d;
  if (timeouts_.Default) return *timeouts_.Default;
  if (declared.Default) return *declared.Default;
  return kDefaultOperationTimeout;
}

namespace internal {

ResourceData DataAccess::New(std::shared_ptr<const Block> block,
                             const std::optional<ResourceTimeout>& declared_timeouts) {
  ResourceData d;
  // The layers start as nulls of the block's type, which must be read before `block` is moved from
  // below.
  d.state_ = Value::Null(block->type);
  d.config_ = d.raw_config_ = d.diff_ = Value::Null(block->type);
  d.block_ = std::move(block);
  d.declared_timeouts_ = declared_timeouts;
  return d;
}

void DataAccess::SetState(ResourceData& d, Value state) { d.state_ = std::move(state); }
void DataAccess::SetConfig(ResourceData& d, Value config, Value raw_config) {
  d.config_ = std::move(config);
  d.raw_config_ = std::move(raw_config);
  d.has_config_ = true;
}
void DataAccess::SetDiff(ResourceData& d, Value planned) {
  d.diff_ = std::move(planned);
  // The flag, not the value, marks the layer as present: with a null plan, reads at kDiff report
  // that nothing exists instead of falling back to state.
  d.has_diff_ = true;
}
void DataAccess::SetTimeouts(ResourceData& d, const ResourceTimeout& configured) {
  d.timeouts_ = configured;
}
bool DataAccess::WasSet(const ResourceData& d, const std::string& name) {
  // Also true for an attribute Set to null. An id given through SetId is not counted.
  return d.SetValue(d.block_->Find(name)) != nullptr;
}
const Block& DataAccess::GetBlock(const ResourceData& d) { return *d.block_; }
bool DataAccess::IsPartial(const ResourceData& d) { return d.partial_; }

namespace {

// Sets *out and returns true when `obj` holds a null block list or set at any depth; the
// parts without one are shared, not rebuilt.
bool FillNullBlocks(const Block& b, const Value& obj, Value* out) {
  if (!obj.is_known()) return false;
  const auto fill = [&](size_t i, Value* filled) {
    const Attr* a = b.AtTypeIndex(i);
    // Maps, plain attributes and type entries without a schema attribute, such as the timeouts,
    // keep their nulls.
    if (a == nullptr || !a->block || a->s->Type == TypeMap) return false;
    const Value& v = obj.attrs()[i];
    if (v.is_null()) {
      *filled = Value::Empty(a->type);
      return true;
    }
    // An unknown collection stays unknown. Where nested_block is set the elements are searched
    // too, so a container whose port list is null comes back with an empty port list.
    if (!v.is_known() || !a->nested_block) return false;
    ValueList items;
    const auto fill_elem = [&](size_t j, Value* e) {
      return FillNullBlocks(*a->block, v.items()[j], e);
    };
    if (!ChangedElements(v.items(), fill_elem, &items)) return false;
    *filled = a->s->Type == TypeSet ? Value::SetOfType(a->type, std::move(items))
                                    : Value::ListOfType(a->type, std::move(items));
    return true;
  };
  ValueList attrs;
  if (!ChangedElements(obj.attrs(), fill, &attrs)) return false;
  *out = Value::ObjectFromList(b.type, std::move(attrs));
  return true;
}

}  // namespace

Value BlocksNeverNull(const Block& b, const Value& obj) {
  Value out;
  return FillNullBlocks(b, obj, &out) ? out : obj;
}

Value DataAccess::BuildState(const ResourceData& d, StateMode mode) {
  const Block& b = *d.block_;
  ValueList attrs;
  attrs.reserve(b.type.attrs().size());
  // Values are matched to the type by position, so each pass must push exactly one, in the order
  // of the type's attributes.
  for (size_t i = 0; i < b.type.attrs().size(); ++i) {
    const auto& [name, t] = b.type.attrs()[i];
    const Attr* a = b.AtTypeIndex(i);
    if (a == nullptr && name == "id") {
      // Taken from Id() in every mode, so a partial state keeps a new id even though its other Set
      // values are dropped.
      attrs.push_back(Value::String(d.Id()));
      continue;
    }
    if (a == nullptr) {  // the timeouts block
      attrs.push_back(mode == StateMode::kApply    ? d.diff_.Attr(name)
                      : mode == StateMode::kImport ? Value::Null(t)
                                                   : d.state_.Attr(name));
      continue;
    }
    const Value* s = d.SetValue(a);
    if (s != nullptr && mode != StateMode::kPartial) {
      attrs.push_back(*s);
    } else if (mode == StateMode::kApply) {
      // A planned unknown that the callback did not Set becomes null, so it is not carried into
      // the state as unknown.
      attrs.push_back(d.diff_.Attr(name).UnknownAsNull());
    } else if (mode == StateMode::kImport) {
      attrs.push_back(Value::Null(t));
    } else {
      attrs.push_back(d.state_.Attr(name).UnknownAsNull());
    }
  }
  // Filling comes last so that it also covers nulls pushed above: an import that Sets nothing
  // still gets empty block lists.
  return BlocksNeverNull(b, Value::ObjectFromList(b.type, std::move(attrs)));
}

}  // namespace internal

base::Result<std::vector<ResourceData>> ImportStatePassthroughContext(const base::ContextPtr&,
                                                                      ResourceData& d,
                                                                      const Meta&) {
  // The single result is a copy of `d` as it stands, including its id, and shares the schema block
  // with it.
  return std::vector<ResourceData>{d};
}

}  // namespace veltorune::sdk
