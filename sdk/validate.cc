// Validation of a configuration (which may hold unknowns) against a schema map: required and
// unconfigurable attributes, conflicts and their kin, item counts, whole numbers, deprecations
// and the resources' own validation callbacks.
#include <algorithm>
#include <cstdlib>

#include "sdk/internal.h"

namespace veltorune::sdk::internal {
namespace {

diag::Diagnostic Error(std::string summary, std::string detail, Path path) {
  return {diag::Error, std::move(summary), std::move(detail), std::move(path)};
}

// The configuration value at an absolute flatmap key ("disk.0.size"); null when absent.
Value AtKey(const Block& root, const Value& config, const std::string& key) {
  // For "disk.0.size" the first pass reads disk, then index 0, and moves to that item and its
  // block; the second pass reads size there and returns it.
  const Block* b = &root;
  Value cur = config;
  size_t start = 0;
  while (start <= key.size()) {
    const size_t dot = key.find('.', start);
    const std::string part =
        key.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // An unknown on the way makes the answer unknown, as the value below it cannot be told yet. A
    // null b means the last attribute had no block, so a key that goes deeper, such as "tags.a",
    // gives null.
    if (b == nullptr || !cur.is_known()) return cur.is_unknown() ? cur : Value();
    const Attr* a = b->Find(part);
    if (a == nullptr) return Value();
    cur = cur.Attr(part);
    b = nullptr;
    // A key that ends at an attribute gives the whole value, for a block its full collection.
    if (dot == std::string::npos) return cur;
    start = dot + 1;
    if (a->block) {
      const size_t next = key.find('.', start);
      const std::string idx =
          key.substr(start, next == std::string::npos ? std::string::npos : next - start);
      if (!cur.is_known()) return cur;
      const size_t i = std::strtoul(idx.c_str(), nullptr, 10);
      // An item that was not written reads as null, so "disk.0.size" without a disk counts as
      // absent.
      if (i >= cur.items().size()) return Value();
      cur = cur.items()[i];
      b = a->block.get();
      if (next == std::string::npos) return cur;
      start = next + 1;
    }
  }
  return cur;
}

bool IsSet(const Attr& a, const Value& v) {
  // An unknown may still turn out to have a value, so it satisfies a required attribute. A nested
  // block with no items counts as not written, whereas an empty list given to a plain attribute
  // counts as set.
  if (v.is_unknown()) return true;
  if (v.is_null()) return false;
  return !(a.nested_block && v.size() == 0);
}

// Walks the configuration depth first: ValidateBlock hands attributes to ValidateAttr, which
// passes lists and sets to ValidateCollection, which comes back to ValidateBlock for block items.
// Findings pile up in diags, so one run reports problems from the whole tree. Keys in conflict and
// group lists are absolute, which is why the root block and full configuration are kept alongside
// the nested ones passed down.
class Validator {
 public:
  Validator(const Block& root, const Value& config) : root_(root), config_(config) {}

  void ValidateBlock(const Block& b, const Value& obj, const Path& path) {
    for (const auto& a : b.attrs)
      ValidateAttr(a, obj.is_known() ? obj.Attr(a.name) : Value(), path.Attr(a.name));
  }

  diag::Diagnostics diags;

 private:
  // The order of checks matters: missing or unconfigurable values end early, group rules run even
  // for an unset attribute, and the rest needs a known value. The last step of path must be the
  // attribute's name.
  void ValidateAttr(const Attr& a, const Value& v, const Path& path) {
    const Schema& s = *a.s;
    const std::string name = path.steps().back().name;
    const bool set = IsSet(a, v);
    if (!set && s.Required) {
      // A required attribute may be left out when its DefaultFunc succeeds with a value that is
      // not nil. It still counts as unset below, so the checks on the value are skipped.
      bool from_default = false;
      if (s.DefaultFunc) {
        auto d = s.DefaultFunc();
        from_default = d.ok() && !d->IsNil();
      }
      if (!from_default) {
        diags.push_back(
            Error("Missing required argument",
                  base::Sprintf("The argument %q is required, but no definition was found.", name),
                  path));
        return;
      }
    }
    if (set && a.computed_only()) {
      diags.push_back(
          Error("Value for unconfigurable attribute",
                base::Sprintf("Can't configure a value for %q: its value will be decided "
                              "automatically based on the result of applying this configuration.",
                              name),
                path));
      return;
    }
    // Must come before the return for unset values: ExactlyOneOf and AtLeastOneOf have to report
    // when nothing was written.
    CheckGroups(a, v, set, path);
    if (!set || v.is_unknown()) return;
    if (!s.Deprecated.empty()) {
      diags.push_back({diag::Warning, "Argument is deprecated", s.Deprecated, path});
    }
    for (const auto& k : s.ConflictsWith) {
      const Value other = AtKey(root_, config_, k);
      // An unknown on the other side may yet become null, so no conflict is reported for it. An
      // empty list is how an absent list block appears, hence the next test.
      if (other.is_null() || other.is_unknown()) continue;
      if (other.type().kind() == Type::Kind::kList && other.size() == 0) continue;
      diags.push_back(Error("Conflicting configuration arguments",
                            base::Sprintf("%q: conflicts with %s", FlatPath(path), k), path));
    }
    switch (s.Type) {
      case TypeInt:
        if (v.is_known() && !v.number().IsInteger()) {
          diags.push_back(Error(
              "Incorrect attribute value type",
              base::Sprintf("Attribute must be a whole number, got %s", v.number().Text()), path));
          return;
        }
        break;
      case TypeList:
      case TypeSet:
        // Lists and sets finish here, so the attribute's own ValidateDiagFunc below is not called
        // for them; element callbacks run inside ValidateCollection.
        ValidateCollection(a, v, path);
        return;
      default:
        break;
    }
    // The callback gets plain untyped data, which has to be complete: a map with one unknown entry
    // is held back as a whole.
    if (s.ValidateDiagFunc && v.IsWhollyKnown()) {
      for (auto d : s.ValidateDiagFunc(ToAny(a, v), path)) {
        // A callback may answer with a full path or one relative to the attribute. For tags, a
        // path of just the key k becomes tags then k, while one that already starts with tags is
        // kept.
        if (!d.AttributePath.HasPrefix(path)) d.AttributePath = path.Concat(d.AttributePath);
        diags.push_back(std::move(d));
      }
    }
  }

  void ValidateCollection(const Attr& a, const Value& v, const Path& path) {
    const Schema& s = *a.s;
    // Counts are judged only when no item is itself unknown. An item that is known but has unknown
    // attributes still counts.
    const bool any_unknown = std::any_of(v.items().begin(), v.items().end(),
                                         [](const Value& e) { return e.is_unknown(); });
    const int64_t n = static_cast<int64_t>(v.items().size());
    if (!any_unknown) {
      // Zero means no limit. With MaxItems 1 and two blocks written, 2 > 1 is reported once, on
      // the collection and not on the extra item.
      if (s.MaxItems > 0 && n > s.MaxItems) {
        diags.push_back(
            Error("Too many list items",
                  base::Sprintf("Attribute supports %d item maximum, but config has %d declared.",
                                s.MaxItems, n),
                  path));
      }
      if (s.MinItems > 0 && n < s.MinItems) {
        diags.push_back(Error(
            "Not enough list items",
            base::Sprintf("Attribute requires %d item minimum, but config has only %d declared.",
                          s.MinItems, n),
            path));
      }
    }
    for (size_t i = 0; i < v.items().size(); ++i) {
      const Value& e = v.items()[i];
      // Set items have no position, so their findings carry the path of the set.
      const Path at = s.Type == TypeList ? path.Index(static_cast<int64_t>(i)) : path;
      if (e.is_null()) {
        diags.push_back(Error("Null value found in list",
                              "Null values are not allowed for this attribute value.", at));
      } else if (a.block) {
        // Required attributes, groups and callbacks of the item are checked by the same walk, one
        // level down.
        ValidateBlock(*a.block, e, at);
      } else if (a.elem && a.elem->s->ValidateDiagFunc && e.is_known()) {
        for (auto d : a.elem->s->ValidateDiagFunc(ToAny(*a.elem, e), at)) {
          if (!d.AttributePath.HasPrefix(at)) d.AttributePath = at.Concat(d.AttributePath);
          diags.push_back(std::move(d));
        }
      } else if (a.elem && a.elem->s->Type == TypeInt && e.is_known() && !e.number().IsInteger()) {
        diags.push_back(Error(
            "Incorrect attribute value type",
            base::Sprintf("Attribute must be a whole number, got %s", e.number().Text()), at));
      }
    }
  }

  // An attribute counts towards its own group only if the group's list names it. The same fault
  // can be reported more than once, by each attribute that declares the group.
  void CheckGroups(const Attr& a, const Value&, bool set, const Path& path) {
    const Schema& s = *a.s;
    // Counts the keys that have a value and writes the quoted names, joined by commas, for the
    // message; listed must start empty. Unlike in the conflict check, an unknown counts as
    // present, so a group is not called empty while one of its values is still open.
    const auto count_set = [&](const std::vector<std::string>& keys, std::string* listed) {
      int n = 0;
      for (const auto& k : keys) {
        if (!listed->empty()) *listed += ",";
        *listed += "`" + k + "`";
        const Value other = AtKey(root_, config_, k);
        if (other.is_unknown() ||
            (!other.is_null() && !(other.type().kind() == Type::Kind::kList && other.size() == 0)))
          ++n;
      }
      return n;
    };
    if (!s.ExactlyOneOf.empty()) {
      std::string listed;
      const int n = count_set(s.ExactlyOneOf, &listed);
      if (n == 0) {
        diags.push_back(
            Error("Invalid combination of arguments",
                  base::Sprintf("%q: one of %s must be specified", FlatPath(path), listed), path));
      } else if (n > 1 && set) {
        // With two of the group written, n is 2 and the written ones report; an unset member stays
        // quiet, since it is not part of the clash.
        diags.push_back(
            Error("Invalid combination of arguments",
                  base::Sprintf("%q: only one of %s can be specified, but %s were specified.",
                                FlatPath(path), listed, listed),
                  path));
      }
    }
    if (!s.AtLeastOneOf.empty()) {
      std::string listed;
      if (count_set(s.AtLeastOneOf, &listed) == 0) {
        diags.push_back(
            Error("Missing required argument",
                  base::Sprintf("%q: one of %s must be specified", FlatPath(path), listed), path));
      }
    }
    if (!s.RequiredWith.empty() && set) {
      for (const auto& k : s.RequiredWith) {
        const Value other = AtKey(root_, config_, k);
        // An unknown companion passes, as it may still get a value.
        if (other.is_null()) {
          diags.push_back(
              Error("Missing required argument",
                    base::Sprintf("%q: all of `%s` must be specified", FlatPath(path), k), path));
        }
      }
    }
  }

  // Gives the form that AtKey reads: the steps disk, index 0 and size become "disk.0.size".
  static std::string FlatPath(const Path& p) {
    std::string out;
    for (const auto& s : p.steps()) {
      if (!out.empty()) out += '.';
      out += s.kind == PathStep::Kind::kIndex ? std::to_string(s.index) : s.name;
    }
    return out;
  }

  // Both are references, so the block and configuration given to the constructor must outlive the
  // validator.
  const Block& root_;
  const Value& config_;
};

}  // namespace

diag::Diagnostics ValidateConfig(const Block& b, const Value& config) {
  Validator v(b, config);
  // A configuration that is not known as a whole is not walked and gives no findings.
  if (config.is_known()) v.ValidateBlock(b, config, Path());
  // Applies when the timeouts attribute is in the type but not in the schema; one the schema
  // declares itself has already gone through ValidateBlock.
  if (config.is_known() && b.type.AttrIndex("timeouts") >= 0 && !b.Find("timeouts")) {
    const Value t = config.Attr("timeouts");
    for (const auto& k : b.timeout_keys) {
      const Value tv = t.is_known() ? t.Attr(k) : Value();
      // A timeout left out, or one not known yet, is skipped; text such as "20m" goes to
      // ParseDuration, and its error is reported at timeouts plus the key.
      if (!tv.is_known() || tv.type().kind() != Type::Kind::kString) continue;
      if (auto d = ParseDuration(tv.str()); !d.ok()) {
        v.diags.push_back(
            Error("Invalid timeout value", d.error()->Message(), Path().Attr("timeouts").Attr(k)));
      }
    }
  }
  return v.diags;
}

}  // namespace veltorune::sdk::internal
