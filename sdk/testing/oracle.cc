#include "sdk/testing/oracle.h"

#include <algorithm>

#include "base/format.h"

namespace veltorune::sdk::testing {
namespace {

using Nesting = rpc::SchemaNestedBlock::Nesting;

Type AttrType(const rpc::SchemaAttribute& a) {
  auto t = Type::FromJson(a.type);
  return t.ok() ? *t : Type::Dynamic();
}

Type BlockTypeOf(const rpc::SchemaNestedBlock& nb) {
  const Type elem = ImpliedType(*nb.block);
  switch (nb.nesting) {
    case Nesting::kList:
      return Type::List(elem);
    case Nesting::kSet:
      return Type::Set(elem);
    case Nesting::kMap:
      return Type::Map(elem);
    default:
      return elem;
  }
}

Value AttrOf(const Value& obj, const std::string& name, const Type& t) {
  if (!obj.is_known()) return obj.is_unknown() ? Value::Unknown(t) : Value::Null(t);
  return obj.Attr(name);
}

// Could the planned set element `p` have come from the config element `c`? Every
// non-computed leaf equal; computed leaves may differ where the config is null.
bool CouldHaveComeFrom(const rpc::SchemaBlock& b, const Value& prior, const Value& config) {
  for (const auto& a : b.attributes) {
    const Value pv = AttrOf(prior, a.name, AttrType(a));
    const Value cv = AttrOf(config, a.name, AttrType(a));
    if (a.computed && cv.is_null()) continue;
    if (!(pv == cv)) return false;
  }
  for (const auto& nb : b.block_types) {
    const Value pv = AttrOf(prior, nb.type_name, BlockTypeOf(nb));
    const Value cv = AttrOf(config, nb.type_name, BlockTypeOf(nb));
    if (pv.size() != cv.size()) return false;
    for (size_t i = 0; i < pv.items().size(); ++i) {
      if (!CouldHaveComeFrom(*nb.block, pv.items()[i], cv.items()[i])) return false;
    }
  }
  return true;
}

Value ProposedNested(const rpc::SchemaNestedBlock& nb, const Value& prior, const Value& config) {
  if (config.is_unknown() || config.is_null()) return config;
  switch (nb.nesting) {
    case Nesting::kSingle:
    case Nesting::kGroup:
      return ProposedNew(*nb.block, prior, config);
    case Nesting::kList: {
      ValueList out;
      for (size_t i = 0; i < config.items().size(); ++i) {
        const Value& c = config.items()[i];
        out.push_back(prior.is_known() && i < prior.items().size()
                          ? ProposedNew(*nb.block, prior.items()[i], c)
                          : ProposedNew(*nb.block, Value(), c));
      }
      return Value::List(config.type().elem(), std::move(out));
    }
    case Nesting::kSet: {
      ValueList out;
      std::vector<bool> used(prior.items().size(), false);
      for (const auto& c : config.items()) {
        size_t match = used.size();
        for (size_t j = 0; j < used.size(); ++j) {
          if (!used[j] && CouldHaveComeFrom(*nb.block, prior.items()[j], c)) {
            match = j;
            break;
          }
        }
        if (match < used.size()) used[match] = true;
        out.push_back(
            ProposedNew(*nb.block, match < used.size() ? prior.items()[match] : Value(), c));
      }
      return Value::Set(config.type().elem(), std::move(out));
    }
    case Nesting::kMap: {
      ValueMap out;
      for (const auto& [k, c] : config.entries()) {
        const Value* p = prior.FindKey(k);
        out.emplace_back(k, ProposedNew(*nb.block, p ? *p : Value(), c));
      }
      return Value::Map(config.type().elem(), std::move(out));
    }
    default:
      return config;
  }
}

void Add(std::vector<std::string>& out, const Path& p, const std::string& msg) {
  out.push_back(p.String() + ": " + msg);
}

void PlanValidAttr(const rpc::SchemaAttribute& a, const Value& prior, const Value& config,
                   const Value& planned, const Path& path, std::vector<std::string>& out) {
  if (planned == config) return;
  if (!prior.is_null() && !config.is_null() && planned == prior) return;
  if (a.computed && (!a.optional || config.is_null())) return;
  if (config.is_null()) {
    Add(out, path,
        base::Sprintf("planned value %s for a non-computed attribute", planned.GoString()));
    return;
  }
  if (prior.is_null()) {
    Add(out, path,
        base::Sprintf("planned value %s does not match config value %s", planned.GoString(),
                      config.GoString()));
    return;
  }
  Add(out, path,
      base::Sprintf("planned value %s does not match config value %s nor prior value %s",
                    planned.GoString(), config.GoString(), prior.GoString()));
}

void PlanValidBlock(const rpc::SchemaBlock& b, const Value& prior, const Value& config,
                    const Value& planned, const Path& path, std::vector<std::string>& out) {
  if (config.is_null() && !planned.is_null()) {
    Add(out, path, "planned for existence but config wants absence");
    return;
  }
  if (!config.is_null() && planned.is_null()) {
    Add(out, path, "planned for absence but config wants existence");
    return;
  }
  if (planned.is_null() || !planned.is_known()) return;
  for (const auto& a : b.attributes) {
    const Type t = AttrType(a);
    PlanValidAttr(a, AttrOf(prior, a.name, t), AttrOf(config, a.name, t),
                  AttrOf(planned, a.name, t), path.Attr(a.name), out);
  }
  for (const auto& nb : b.block_types) {
    const Type t = BlockTypeOf(nb);
    const Value pv = AttrOf(prior, nb.type_name, t);
    const Value cv = AttrOf(config, nb.type_name, t);
    const Value nv = AttrOf(planned, nb.type_name, t);
    const Path at = path.Attr(nb.type_name);
    if (nb.nesting == Nesting::kSingle) {
      if (!nv.is_known() && !nv.is_null()) {
        Add(out, at,
            "attribute representing nested block must not be unknown itself; set nested attribute "
            "values to unknown instead");
      } else {
        PlanValidBlock(*nb.block, pv, cv, nv, at, out);
      }
      continue;
    }
    if (nv.is_unknown()) {
      Add(out, at,
          "attribute representing nested block must not be unknown itself; set nested attribute "
          "values to unknown instead");
      continue;
    }
    if (nv.is_null()) {
      Add(out, at,
          std::string("attribute representing a ") +
              (nb.nesting == Nesting::kSet ? "set" : "list") +
              " of nested blocks must be empty to indicate no blocks, not null");
      continue;
    }
    if (nb.nesting != Nesting::kList) continue;
    if (cv.is_known() && nv.size() != cv.size()) {
      Add(out, at,
          base::Sprintf("block count in plan (%d) disagrees with count in config (%d)", nv.size(),
                        cv.size()));
      continue;
    }
    for (size_t i = 0; i < nv.items().size(); ++i) {
      const Value& e = nv.items()[i];
      const Path ep = at.Index(static_cast<int64_t>(i));
      if (e.is_unknown()) {
        Add(out, ep,
            "element representing nested block must not be unknown itself; set nested attribute "
            "values to unknown instead");
        continue;
      }
      const Value pe = pv.is_known() && i < pv.items().size() ? pv.items()[i] : Value();
      const Value ce = cv.is_known() && i < cv.items().size() ? cv.items()[i] : Value();
      PlanValidBlock(*nb.block, pe, ce, e, ep, out);
    }
  }
}

void CompatValue(const Value& planned, const Value& actual, const Path& path,
                 std::vector<std::string>& out);

bool Correlates(const Value& p, const Value& a) {
  std::vector<std::string> errs;
  CompatValue(p, a, Path(), errs);
  return errs.empty();
}

void CompatValue(const Value& planned, const Value& actual, const Path& path,
                 std::vector<std::string>& out) {
  if (planned.is_unknown()) return;
  if (actual.is_unknown()) {
    Add(out, path, "was known, but now unknown");
    return;
  }
  if (planned.is_null() || actual.is_null()) {
    if (planned.is_null() && actual.is_null()) return;
    if (planned.is_null()) Add(out, path, "was null, but now " + actual.GoString());
    if (actual.is_null()) Add(out, path, "was " + planned.GoString() + ", but now null");
    return;
  }
  switch (planned.type().kind()) {
    case Type::Kind::kObject:
      for (size_t i = 0; i < planned.attrs().size(); ++i) {
        CompatValue(planned.attrs()[i], actual.attrs()[i],
                    path.Attr(planned.type().attrs()[i].first), out);
      }
      return;
    case Type::Kind::kList: {
      const auto& p = planned.items();
      const auto& a = actual.items();
      for (size_t i = 0; i < std::max(p.size(), a.size()); ++i) {
        const Path ep = path.Index(static_cast<int64_t>(i));
        if (i >= a.size()) {
          Add(out, ep, "element has vanished");
        } else if (i >= p.size()) {
          Add(out, ep, "new element has appeared");
        } else {
          CompatValue(p[i], a[i], ep, out);
        }
      }
      return;
    }
    case Type::Kind::kMap: {
      for (const auto& [k, pe] : planned.entries()) {
        const Value* ae = actual.FindKey(k);
        if (ae == nullptr) {
          Add(out, path.Key(k), "element has vanished");
        } else {
          CompatValue(pe, *ae, path.Key(k), out);
        }
      }
      for (const auto& [k, ae] : actual.entries()) {
        if (!planned.FindKey(k)) Add(out, path.Key(k), "new element has appeared");
      }
      return;
    }
    case Type::Kind::kSet: {
      for (const auto& pe : planned.items()) {
        if (!std::any_of(actual.items().begin(), actual.items().end(),
                         [&](const Value& ae) { return Correlates(pe, ae); })) {
          Add(out, path,
              "planned set element " + pe.GoString() +
                  " does not correlate with any element in actual");
        }
      }
      for (const auto& ae : actual.items()) {
        if (!std::any_of(planned.items().begin(), planned.items().end(),
                         [&](const Value& pe) { return Correlates(pe, ae); })) {
          Add(out, path,
              "actual set element " + ae.GoString() +
                  " does not correlate with any element in plan");
        }
      }
      if (planned.IsWhollyKnown() && planned.items().size() != actual.items().size()) {
        Add(out, path,
            base::Sprintf("length changed from %d to %d", planned.items().size(),
                          actual.items().size()));
      }
      return;
    }
    default:
      if (!(planned == actual)) {
        Add(out, path, "was " + planned.GoString() + ", but now " + actual.GoString());
      }
  }
}

}  // namespace

Type ImpliedType(const rpc::SchemaBlock& b) {
  AttributeTypes attrs;
  for (const auto& a : b.attributes) attrs.emplace_back(a.name, AttrType(a));
  for (const auto& nb : b.block_types) attrs.emplace_back(nb.type_name, BlockTypeOf(nb));
  return Type::Object(std::move(attrs));
}

Value ProposedNew(const rpc::SchemaBlock& b, const Value& prior, const Value& config) {
  if (config.is_null() || config.is_unknown()) return config;
  const Type t = ImpliedType(b);
  std::vector<std::pair<std::string, Value>> out;
  for (const auto& a : b.attributes) {
    const Type at = AttrType(a);
    const Value cv = config.Attr(a.name);
    out.emplace_back(a.name, a.computed && cv.is_null() ? AttrOf(prior, a.name, at) : cv);
  }
  for (const auto& nb : b.block_types) {
    const Type bt = BlockTypeOf(nb);
    out.emplace_back(nb.type_name, ProposedNested(nb, AttrOf(prior, nb.type_name, bt),
                                                  config.Attr(nb.type_name)));
  }
  return Value::Object(t, std::move(out));
}

std::vector<std::string> AssertPlanValid(const rpc::SchemaBlock& b, const Value& prior,
                                         const Value& config, const Value& planned) {
  std::vector<std::string> out;
  PlanValidBlock(b, prior, config, planned, Path(), out);
  return out;
}

std::vector<std::string> AssertObjectCompatible(const rpc::SchemaBlock&, const Value& planned,
                                                const Value& actual) {
  std::vector<std::string> out;
  if (planned.is_null() && !actual.is_null()) {
    out.push_back("Root object was absent, but now present");
  } else if (!planned.is_null() && actual.is_null()) {
    out.push_back("Root object was present, but now absent");
  } else {
    CompatValue(planned, actual, Path(), out);
  }
  return out;
}

const char* ActionName(Action a) {
  switch (a) {
    case Action::kNoOp:
      return "NoOp";
    case Action::kCreate:
      return "Create";
    case Action::kUpdate:
      return "Update";
    case Action::kReplace:
      return "Replace";
  }
  return "?";
}

std::vector<Path> RequiredReplaces(const Value& prior, const Value& planned,
                                   const std::vector<Path>& paths, std::string* error) {
  std::vector<Path> out;
  if (prior.is_null()) return out;
  for (const auto& p : paths) {
    Value pv, nv;
    const bool in_prior = p.Apply(prior, &pv);
    const bool in_planned = p.Apply(planned, &nv);
    if (!in_prior && !in_planned) {
      if (error) *error = "requires replacement on a non-existent attribute path " + p.String();
      continue;
    }
    if (!in_prior) pv = Value();
    if (!in_planned) nv = Value();
    const bool same =
        (pv.is_null() && nv.is_null()) || (pv.IsWhollyKnown() && nv.IsWhollyKnown() && pv == nv);
    if (!same) out.push_back(p);
  }
  return out;
}

Action GetAction(const Value& prior, const Value& planned, const std::vector<Path>& replaces) {
  if (prior.is_null()) return Action::kCreate;
  if (!replaces.empty()) return Action::kReplace;
  if (planned == prior) return Action::kNoOp;
  return Action::kUpdate;
}

}  // namespace veltorune::sdk::testing
