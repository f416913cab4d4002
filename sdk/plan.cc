// Planning: the planned new state from the prior state and Terraform's proposed new state, as
// pure functions of (schema, prior, proposed), so that the plan made at apply time with a more
// known configuration agrees with the first one.
#include <algorithm>
#include <set>

#include "sdk/internal.h"

namespace veltorune::sdk::internal {
namespace {

// Computes the planned state of a resource by walking the schema's block tree with the prior and
// the proposed value side by side. Plan is the entry: it settles destroy and rejected input first,
// then hands the top-level objects to Planner, where PlanBlock, PlanAttr and the methods for each
// kind of attribute recurse through nested blocks. These return a Planned triple of value, changed
// flag and replacement paths, which the parent folds into its own. An attribute judged unchanged
// yields the prior value itself, so null against zero does not show up as a difference. Plan
// finally chooses between no-op, update and replacement, and fills in unknowns on create.
struct Planned {
  Value value;
  bool changed = false;
  std::vector<Path> replace;
};

// Joins the steps with dots and writes an index as a bare number, so disk, index 0, size becomes
// "disk.0.size". DiffSuppressFunc receives its keys in this form.
std::string FlatKey(const Path& p) {
  std::string out;
  for (const auto& s : p.steps()) {
    if (!out.empty()) out += '.';
    out += s.kind == PathStep::Kind::kIndex ? std::to_string(s.index) : s.name;
  }
  return out;
}

// Turns the proposed value into the form that is stored, so that PlanPrimitive compares like with
// like: with a lower-casing function, "MIXED" equals a stored "mixed". The function returns a
// string, which is read back into the attribute's own type. A value that is not known has nothing
// to convert and passes through.
Value ApplyStateFunc(const Attr& a, const Value& n) {
  if (!a.s->StateFunc || !n.is_known()) return n;
  const std::string s = a.s->StateFunc(ToAny(a, n));
  switch (a.s->Type) {
    case TypeString:
      return Value::String(s);
    case TypeBool:
      // Any string other than "true" and "1" gives false.
      return Value::Bool(s == "true" || s == "1");
    default: {
      auto num = Number::Parse(s);
      // Text that does not parse as a number leaves the proposed value as it was.
      return num.ok() ? Value::NumberVal(*num) : n;
    }
  }
}

class Planner {
 public:
  // The planner keeps a reference to the view, so the view must outlive it.
  explicit Planner(const ResourceData& view) : view_(view) {}

  // The object's value list follows the order of b.type.attrs(), and each turn of the loop pushes
  // exactly one value, so attrs.size() doubles as the index of the current attribute. An object
  // that is not known, such as the prior of a new element, counts as having null for every
  // attribute.
  Planned PlanBlock(const Block& b, const Value& o_obj, const Value& n_obj, bool new_pos,
                    const Path& path) {
    Planned out;
    ValueList attrs;
    attrs.reserve(b.type.attrs().size());
    size_t ai = 0;
    for (const auto& [name, t] : b.type.attrs()) {
      const Value o = o_obj.is_known() ? o_obj.attrs()[attrs.size()] : Value::Null(t);
      const Value n = n_obj.is_known() ? n_obj.attrs()[attrs.size()] : Value::Null(t);
      // b.attrs is walked in step with the type's attributes through ai, so it has to list its
      // members in the same order. Names in the type without an Attr at this point are the id and
      // the timeouts, handled below.
      if (ai < b.attrs.size() && b.attrs[ai].name == name) {
        Planned r = PlanAttr(b.attrs[ai++], o, n, new_pos, path.Attr(name));
        out.changed = out.changed || r.changed;
        out.replace.insert(out.replace.end(), r.replace.begin(), r.replace.end());
        attrs.push_back(std::move(r.value));
      } else if (name == "id") {
        // The id is carried over here; on create Plan replaces the null with unknown.
        attrs.push_back(o_obj.is_known() ? o : Value::Null(t));
      } else {  // timeouts: taken from the proposed value, never a change by itself
        attrs.push_back(n);
      }
    }
    out.value = Value::ObjectFromList(b.type, std::move(attrs));
    return out;
  }

 private:
  Planned PlanAttr(const Attr& a, const Value& o, Value n, bool new_pos, const Path& path) {
    const Schema& s = *a.s;
    // The default goes in before any comparison, so dropping an attribute from the configuration
    // plans a return to its default: prior 3, default 10 and a null proposal plan 10.
    if (a.is_primitive() && n.is_null()) {
      auto d = DefaultValue(a);
      if (d.ok() && !d->is_null()) n = *d;
    }
    // An unknown may turn out to be anything, so it counts as a change, and for a force-new
    // attribute as a replacement. The methods below can therefore take n itself as not unknown,
    // though its elements may be.
    if (n.is_unknown()) {
      return {Value::Unknown(a.type), true,
              s.ForceNew ? std::vector<Path>{path} : std::vector<Path>{}};
    }
    Planned r;
    if (a.is_primitive()) {
      r = PlanPrimitive(a, o, ApplyStateFunc(a, n), new_pos, path);
    } else if (s.Type == TypeSet) {
      r = PlanSet(a, o, n, new_pos, path);
    } else if (a.block && s.Type == TypeList) {
      r = PlanBlockList(a, o, n, new_pos, path);
    } else {
      r = PlanCollection(a, o, n, new_pos, path);
    }
    // Suppression is asked about a detected change only. It is skipped for new positions, which
    // have no prior value to keep, and while any part of n is unknown, since the function compares
    // strings.
    if (r.changed && s.DiffSuppressFunc && !new_pos && n.IsWhollyKnown()) {
      if (s.Type == TypeMap) return SuppressMapKeys(a, o, n, std::move(r), path);
      if (Suppressed(a, o, n, path)) return {o, false, {}};
    }
    return r;
  }

  // A map's keys are judged one by one: a suppressed key keeps what the prior value holds
  // under it (also its absence), every other key takes the proposed value. The count key
  // "x.%" is offered as well when the sizes differ, but the planned map follows from the
  // element keys alone, as the SDK reads a map back from its diff.
  Planned SuppressMapKeys(const Attr& a, const Value& o, const Value& n, Planned r,
                          const Path& path) {
    const std::string key = FlatKey(path);
    const auto ask = [&](const std::string& k, const std::string& ov, const std::string& nv) {
      return a.s->DiffSuppressFunc(k, ov, nv, view_);
    };
    if (o.size() != n.size()) ask(key + ".%", std::to_string(o.size()), std::to_string(n.size()));
    // The ordered set visits the union of both key sets once each and in sorted order, which fixes
    // the order of the calls to the function.
    std::set<std::string> keys;
    for (const auto& [k, v] : o.entries()) keys.insert(k);
    for (const auto& [k, v] : n.entries()) keys.insert(k);
    ValueMap planned;
    bool any_suppressed = false;
    for (const auto& k : keys) {
      const Value* ov = o.FindKey(k);
      const Value* nv = n.FindKey(k);
      const std::string os = ov ? FlatString(*ov) : "", ns = nv ? FlatString(*nv) : "";
      const Value* keep = nv;
      // A key with equal text on both sides is not offered. When a key is suppressed, keep becomes
      // the prior entry, or a null pointer if there was none, and then the key stays out of the
      // planned map. With prior {a=1, sys=x}, proposed {a=2} and sys suppressed, the result is
      // {a=2, sys=x}.
      if (!(ov && nv && os == ns) && ask(key + "." + k, os, ns)) {
        keep = ov;
        any_suppressed = true;
      }
      if (keep) planned.emplace_back(k, *keep);
    }
    if (!any_suppressed) return r;
    const Type& elem = a.type.elem();
    // If suppression removed every added key and the prior map was null, null is kept rather than
    // an empty map.
    const Value map = planned.empty() && o.is_null() ? o : Value::Map(elem, std::move(planned));
    // The replacement paths in r were computed for the whole proposed map, so they must be dropped
    // when suppression leads back to the prior one.
    if (SdkEquivalent(o, map) || map == o) return {o, false, {}};
    if (map == n) return r;
    return {map, true, a.s->ForceNew ? std::vector<Path>{path} : std::vector<Path>{}};
  }

  // Every changed flatmap key under the attribute is offered to the function; the change is
  // suppressed when it answers true for all of them.
  bool Suppressed(const Attr& a, const Value& o, const Value& n, const Path& path) {
    const std::string key = FlatKey(path);
    const auto ask = [&](const std::string& k, const std::string& ov, const std::string& nv) {
      return a.s->DiffSuppressFunc(k, ov, nv, view_);
    };
    if (a.is_primitive()) {
      std::string nv = FlatString(n);
      // Removing a value is presented as a change to the type's zero value. For a computed
      // attribute the next line overrides that with an empty string.
      if (n.is_null() && !o.is_null()) nv = FlatString(ZeroValue(a));
      if (a.s->Computed && n.is_null()) nv = "";
      return ask(key, FlatString(o), nv);
    }
    // Lists and sets: the count key, then each element that differs.
    bool all = ask(key + ".#", std::to_string(o.size()), std::to_string(n.size()));
    // Elements are offered singly for lists with a.elem set; otherwise the count key alone
    // decides. Going from [a, b] to [a, c] asks about ".#" with 2 and 2, then about ".1" with b
    // and c.
    if (a.elem && a.s->Type == TypeList) {
      for (size_t i = 0; i < std::max(o.size(), n.size()); ++i) {
        const std::string os = i < o.size() ? FlatString(o.items()[i]) : "";
        const std::string ns = i < n.size() ? FlatString(n.items()[i]) : "";
        // The call stands left of && so that later elements are still offered after one was
        // refused.
        if (os != ns) all = ask(key + "." + std::to_string(i), os, ns) && all;
      }
    }
    return all;
  }

  Planned PlanPrimitive(const Attr& a, const Value& o, const Value& n, bool new_pos,
                        const Path& path) {
    const bool computed = a.s->Computed;
    const std::vector<Path> fn = a.s->ForceNew ? std::vector<Path>{path} : std::vector<Path>{};
    const bool n_empty_string =
        n.is_known() && n.type().kind() == Type::Kind::kString && n.str().empty();
    if (SdkEquivalent(o, n)) {
      // Equivalent values include null against zero, so a prior null stays null when the
      // configuration says 0. At a new position nothing was stored yet: a computed attribute
      // without a value becomes unknown, and other values are taken as proposed.
      if (!new_pos) return {o, false, {}};
      if (computed && (n.is_null() || n_empty_string)) return {Value::Unknown(a.type), true, {}};
      return {n, true, {}};
    }
    if (!o.is_null() && n.is_null() && computed) return {o, false, {}};
    if (!IsZero(o) && n.is_null() && !computed) return {n, true, fn};
    // An empty string for a computed attribute is treated like an unset one: prior "z1" with a
    // configured "" stays "z1".
    if (computed && n_empty_string && !o.is_null() && !IsZero(o)) return {o, false, {}};
    // A force-new field of an element added on update replaces too (the path is new).
    return {n, true, fn};
  }

  // Lists of primitives and maps, compared as whole values.
  Planned PlanCollection(const Attr& a, const Value& o, const Value& n, bool new_pos,
                         const Path& path) {
    const bool computed = a.s->Computed;
    if (!o.is_null() && n.is_null() && computed) return {o, false, {}};
    // Sizes are compared first, so an empty prior map against a null proposal is equal and stays
    // empty. Elements are then compared by position as text, and an unknown element makes the
    // collections differ.
    bool equal = o.size() == n.size();
    if (equal && a.s->Type == TypeMap) {
      for (size_t i = 0; i < o.entries().size() && equal; ++i) {
        const auto& [ok, ov] = o.entries()[i];
        const auto& [nk, nv] = n.entries()[i];
        equal = ok == nk && nv.is_known() && ov.is_known() == nv.is_known() &&
                FlatString(ov) == FlatString(nv);
      }
    } else if (equal) {
      for (size_t i = 0; i < o.items().size() && equal; ++i) {
        const Value& ov = o.items()[i];
        const Value& nv = n.items()[i];
        equal = nv.is_known() && ov.is_known() == nv.is_known() && FlatString(ov) == FlatString(nv);
      }
    }
    // This precedes the equality result because a new position has to report a change even when
    // both sides are empty. It adds no replacement path.
    if (new_pos) {
      if (computed && o.size() == 0 && n.size() == 0) return {Value::Unknown(a.type), true, {}};
      return {n, true, {}};
    }
    if (equal) return {o, false, {}};
    return {n, true, a.s->ForceNew ? std::vector<Path>{path} : std::vector<Path>{}};
  }

  // Decides whether adding or removing this set element forces replacement. Force-new fields
  // holding their zero value do not count.
  bool HasNonZeroForceNew(const Block& b, const Value& elem) {
    for (const auto& f : b.attrs) {
      if (f.s->ForceNew && elem.is_known() && !IsZero(elem.Attr(f.name))) return true;
    }
    return false;
  }

  Planned PlanSet(const Attr& a, const Value& o, const Value& n, bool new_pos, const Path& path) {
    const Schema& s = *a.s;
    if (!o.is_null() && n.is_null() && s.Computed) return {o, false, {}};
    if (new_pos && s.Computed && o.size() == 0 && n.size() == 0) {
      return {Value::Unknown(a.type), true, {}};
    }
    std::vector<int64_t> oh, nh;
    bool n_known = true;
    for (const auto& e : o.items()) oh.push_back(HashCode(a, e));
    for (const auto& e : n.items()) {
      nh.push_back(HashCode(a, e));
      n_known = n_known && e.IsWhollyKnown();
    }
    // Sorted hashes compare the sets as multisets, so [a, b] against [b, a] is no change, and
    // fields that the hash ignores cannot cause one. A null prior against an empty, non-null
    // proposal is excepted and plans the empty set.
    auto so = oh, sn = nh;
    std::sort(so.begin(), so.end());
    std::sort(sn.begin(), sn.end());
    if (!new_pos && n_known && so == sn && !(o.is_null() && !n.is_null() && n.size() == 0)) {
      return {o, false, {}};
    }
    if (new_pos && !a.block) return {n, true, {}};
    Planned out;
    out.changed = true;
    bool replace = s.ForceNew && !new_pos;
    // Marks prior elements already paired, so that two elements with the same hash need two prior
    // partners.
    std::vector<bool> used(o.items().size(), false);
    ValueList items;
    for (size_t i = 0; i < n.items().size(); ++i) {
      const Value& e = n.items()[i];
      size_t match = o.items().size();
      // An element with unknown parts has no reliable hash and is planned as new.
      if (e.IsWhollyKnown()) {
        for (size_t j = 0; j < o.items().size(); ++j) {
          if (!used[j] && oh[j] == nh[i]) {
            match = j;
            break;
          }
        }
      }
      if (!a.block) {
        items.push_back(e);
        if (match == o.items().size()) replace = replace || (s.ForceNew && !new_pos);
        if (match < o.items().size()) used[match] = true;
        continue;
      }
      if (match < o.items().size()) {
        used[match] = true;
        // Set elements have no stable index, so nested paths use the path of the set, and any
        // replacement inside collapses to that one path.
        Planned r = PlanBlock(*a.block, o.items()[match], e, false, path);
        items.push_back(UnknownForDoublyNullComputed(*a.block, o.items()[match], e, r.value));
        replace = replace || !r.replace.empty();
      } else {
        Planned r =
            e.is_unknown() ? Planned{e, true, {}} : PlanBlock(*a.block, Value(), e, true, path);
        items.push_back(r.value);
        replace = replace || (!new_pos && HasNonZeroForceNew(*a.block, e));
      }
    }
    if (a.block && !new_pos) {
      // Prior elements left unpaired are being removed.
      for (size_t j = 0; j < o.items().size(); ++j) {
        if (!used[j] && HasNonZeroForceNew(*a.block, o.items()[j])) replace = true;
      }
    }
    out.value = n.is_null() ? n : Value::SetOfType(a.type, std::move(items));
    if (replace) out.replace.push_back(path);
    return out;
  }

  // In a set element matched by hash, a computed field null on both sides becomes unknown.
  static Value UnknownForDoublyNullComputed(const Block& b, const Value& o, const Value& n,
                                            const Value& planned) {
    Value out = planned;
    for (const auto& f : b.attrs) {
      if (!f.s->Computed || !f.is_primitive()) continue;
      if (o.Attr(f.name).is_null() && n.Attr(f.name).is_null()) {
        out = out.WithAttr(f.name, Value::Unknown(f.type));
      }
    }
    return out;
  }

  Planned PlanBlockList(const Attr& a, const Value& o, Value n, bool new_pos, const Path& path) {
    const Schema& s = *a.s;
    const bool absent = n.is_null() || n.size() == 0;
    // A computed block left out of the configuration keeps what is stored, even an empty list; at
    // a new position it is unknown.
    if (s.Computed && absent && !o.is_null()) return {o, false, {}};
    if (s.Computed && absent && new_pos) return {Value::Unknown(a.type), true, {}};
    if (n.is_null() && a.nested_block) n = Value::Empty(a.type);
    Planned out;
    ValueList items;
    const size_t on = o.size();
    for (size_t i = 0; i < n.items().size(); ++i) {
      const Value& e = n.items()[i];
      if (e.is_unknown()) {
        items.push_back(e);
        out.changed = true;
        continue;
      }
      // Elements are paired by index. Shrinking [a, b] to [b] therefore compares b with a at index
      // 0 and removes index 1, and elements past the prior count are new.
      const bool elem_new = new_pos || i >= on;
      Planned r = PlanBlock(*a.block, i < on ? o.items()[i] : Value(), e, elem_new,
                            path.Index(static_cast<int64_t>(i)));
      out.changed = out.changed || r.changed || elem_new;
      out.replace.insert(out.replace.end(), r.replace.begin(), r.replace.end());
      items.push_back(std::move(r.value));
    }
    if (!new_pos) {
      // Removed elements at the tail contribute a path for each non-zero force-new field, such as
      // disk[0].size, which exists in the prior value only.
      for (size_t i = n.items().size(); i < on; ++i) {
        out.changed = true;
        for (const auto& f : a.block->attrs) {
          if (f.s->ForceNew && !IsZero(o.items()[i].Attr(f.name))) {
            out.replace.push_back(path.Index(static_cast<int64_t>(i)).Attr(f.name));
          }
        }
      }
      if (on != n.items().size()) {
        out.changed = true;
        if (s.ForceNew) out.replace.push_back(path);
      }
      if (o.is_null() != n.is_null()) out.changed = true;
    }
    if (!out.changed) return {o, false, {}};
    out.value = n.is_null() ? n : Value::ListOfType(a.type, std::move(items));
    return out;
  }

  const ResourceData& view_;
};

// Rebuilds obj with `leaf` applied to each of its attributes, and to those of the known elements
// of its nested blocks where `leaf` leaves the attribute alone (returns false).
template <class Leaf>
Value MapAttributes(const Block& b, const Value& obj, const Leaf& leaf) {
  if (!obj.is_known()) return obj;
  ValueList attrs = obj.attrs();
  for (size_t i = 0; i < attrs.size(); ++i) {
    const Attr* a = b.Find(b.type.attrs()[i].first);
    if (a == nullptr) continue;
    Value& v = attrs[i];
    // When the leaf returns true it has settled the attribute, so nested elements are not visited.
    if (leaf(*a, v)) continue;
    if (a->block && v.is_known() && a->s->Type != TypeMap) {
      ValueList items;
      for (const auto& e : v.items()) items.push_back(MapAttributes(*a->block, e, leaf));
      v = a->s->Type == TypeSet ? Value::SetOfType(a->type, std::move(items))
                                : Value::ListOfType(a->type, std::move(items));
    }
  }
  return Value::ObjectFromList(b.type, std::move(attrs));
}

// On create every computed attribute still null is unknown, also inside known block elements.
Value UnknownForNullComputed(const Block& b, const Value& obj) {
  return MapAttributes(b, obj, [](const Attr& a, Value& v) {
    if (!a.s->Computed || !v.is_null()) return false;
    v = Value::Unknown(a.type);
    return true;
  });
}

}  // namespace

diag::Diagnostics RejectNullElements(const Block& b, const Value& obj, const Path& path) {
  diag::Diagnostics out;
  if (!obj.is_known()) return out;
  for (const auto& a : b.attrs) {
    const Value v = obj.Attr(a.name);
    if (!v.is_known() || (a.s->Type != TypeList && a.s->Type != TypeSet)) continue;
    for (size_t i = 0; i < v.items().size(); ++i) {
      const Value& e = v.items()[i];
      // A set element cannot be addressed by index, so the error points at the set itself.
      const Path at = a.s->Type == TypeList ? path.Attr(a.name).Index(static_cast<int64_t>(i))
                                            : path.Attr(a.name);
      if (e.is_null()) {
        out.push_back({diag::Error, "Null value found in list",
                       "Null values are not allowed for this attribute value.", at});
      } else if (a.block) {
        out.Append(RejectNullElements(*a.block, e, at));
      }
    }
  }
  return out;
}

// A null prior means create and a null proposal means destroy. Destroy returns before the
// null-element check and keeps the private data unchanged.
PlanOutput Plan(const Resource& res, const std::shared_ptr<const Block>& block, const Value& prior,
                const Value& proposed, const Value& config, const std::string& prior_private) {
  PlanOutput out;
  out.legacy_type_system = !res.EnableLegacyTypeSystemPlanErrors;
  const Block& b = *block;
  const bool create = prior.is_null();
  if (proposed.is_null()) {
    out.planned = proposed;
    out.planned_private = prior_private;
    return out;
  }
  out.diags = RejectNullElements(b, proposed, Path());
  if (out.diags.HasError()) return out;

  ResourceData view = DataAccess::New(block, res.Timeouts);
  DataAccess::SetState(view, prior);
  // DiffSuppressFunc reads this view, so it gets the top-level defaults that PlanAttr also applies
  // to the values it compares.
  DataAccess::SetConfig(view, WithTopLevelDefaults(b, proposed), config);
  Planner planner(view);
  Planned r = planner.PlanBlock(b, prior, proposed, create, Path());
  Value planned = r.value;
  if (!create) {
    Value same_timeouts = planned;
    // The prior timeouts are put back for the comparison alone, so going from 30m to 1h with
    // nothing else changed is a no-op. An attribute of the block's own called timeouts is compared
    // as usual.
    if (b.type.AttrIndex("timeouts") >= 0 && !b.Find("timeouts")) {
      same_timeouts = planned.WithAttr("timeouts", prior.Attr("timeouts"));
    }
    if (!r.changed || SdkEquivalent(prior, same_timeouts)) {
      out.planned = prior;
      out.planned_private = prior_private;
      out.no_op = true;
      return out;
    }
  } else {
    if (b.has_id) planned = planned.WithAttr("id", Value::Unknown(Type::String()));
    // This follows the id assignment and works on the finished plan, so that values from defaults
    // and configuration are not overwritten.
    planned = UnknownForNullComputed(b, planned);
  }
  out.planned = BlocksNeverNull(b, planned);
  if (!create) {
    std::set<Path> seen;
    for (const auto& p : r.replace) {
      const Path t = p.TrimToAttribute();
      Value tmp;
      // Terraform refuses a path that exists on neither side.
      if (!t.Apply(prior, &tmp) && !t.Apply(out.planned, &tmp)) continue;
      // Several fields can trim to the same path; the first occurrence is kept, in the order
      // found.
      if (seen.insert(t).second) out.requires_replace.push_back(t);
    }
    if (!out.requires_replace.empty() && b.has_id) {
      // A replacement gets a new id, so the id joins the list once, at the end.
      out.requires_replace.push_back(Path().Attr("id"));
    }
  }
  out.planned_private = PrivateWithTimeouts(prior_private, TimeoutsFromConfig(b, config), res);
  return out;
}

// Fills null primitives at the top level only, whereas WithDefaults also enters nested blocks. A
// default that fails or is null leaves the attribute null, and the object is rebuilt only if
// something was filled.
Value WithTopLevelDefaults(const Block& b, const Value& obj) {
  if (!obj.is_known()) return obj;
  ValueList attrs = obj.attrs();
  bool changed = false;
  for (size_t i = 0; i < attrs.size(); ++i) {
    const Attr* a = b.Find(b.type.attrs()[i].first);
    if (a == nullptr || !a->is_primitive() || !attrs[i].is_null()) continue;
    auto d = DefaultValue(*a);
    if (d.ok() && !d->is_null()) {
      attrs[i] = *d;
      changed = true;
    }
  }
  return changed ? Value::ObjectFromList(b.type, std::move(attrs)) : obj;
}

Value WithDefaults(const Block& b, const Value& obj) {
  return MapAttributes(b, obj, [](const Attr& a, Value& v) {
    if (!a.is_primitive() || !v.is_null()) return false;
    if (auto d = DefaultValue(a); d.ok() && !d->is_null()) v = *d;
    return true;
  });
}

}  // namespace veltorune::sdk::internal
