/*
 * Builds, compares and prints the types that values carry, and reads them back from their JSON
 * form. A Type refers to a shared Rep: primitives and collections of them use permanent ones from
 * tables built once, while nested collections and objects get a new Rep per call. Object sorts and
 * dedupes its attributes, and AttrIndex, SameStructure and Json all lean on that order. FromJson
 * parses the text and hands it to TypeFromJson, which recurses and builds through the same
 * constructors, so a parsed type keeps the same rules.
 */
#include <algorithm>

#include "json/json.h"
#include "sdk/value.h"

namespace veltorune::sdk {

// The pointer must refer to a Type::Rep: the cast makes delete run that destructor, which also
// releases the element type and attributes held inside.
void detail::FreeTypeRep(const Shared* p) { delete static_cast<const Type::Rep*>(p); }

const Type::RepRef* Type::MakePrimitives() {
  // Indexed by kind; the places of the other kinds stay empty.
  auto* reps = new RepRef[8];
  // The numeric value of each kind listed here must stay below 8, the size of the table.
  for (const Kind k : {Kind::kString, Kind::kNumber, Kind::kBool, Kind::kDynamic}) {
    reps[static_cast<int>(k)] = RepRef(new Rep(k, /*is_permanent=*/true));
  }
  return reps;
}

Type Type::Collection(Kind k, Type elem) {
  // Collections of primitives (list of string, map of string, ...) are spelled out on every
  // call by code that builds values: one permanent type each serves them all.
  if (elem.rep()->permanent && (elem.is_primitive() || elem.kind() == Kind::kDynamic)) {
    // Slots 0 to 2 of a row are the primitive kinds by their numeric value and slot 3 is dynamic.
    // This needs string, number and bool to be numbered 0 to 2, and list, set and map to follow
    // one another.
    const int e = elem.kind() == Kind::kDynamic ? 3 : static_cast<int>(elem.kind());
    // Built on the first call for all three collection kinds together, since later calls with
    // another kind read the same table. Initialization of a local static is thread-safe.
    static const auto* reps = [] {
      auto* r = new RepRef[12];
      for (int c = 0; c < 3; ++c) {
        const auto ck = static_cast<Kind>(static_cast<int>(Kind::kList) + c);
        for (int i = 0; i < 4; ++i) {
          Type et(Primitive(i == 3 ? Kind::kDynamic : static_cast<Kind>(i)));
          r[c * 4 + i] = RepRef(new Rep(ck, std::move(et), /*is_permanent=*/true));
        }
      }
      return r;
    }();
    // With set numbered right after list, a set of dynamic is at 1 * 4 + 3 = 7.
    return Type(reps[(static_cast<int>(k) - static_cast<int>(Kind::kList)) * 4 + e]);
  }
  // Reached for example by a list of lists: its element is a collection, so it has no slot in the
  // table.
  return Type(RepRef(new Rep(k, std::move(elem))));
}

Type Type::List(Type elem) { return Collection(Kind::kList, std::move(elem)); }
Type Type::Set(Type elem) { return Collection(Kind::kSet, std::move(elem)); }
Type Type::Map(Type elem) { return Collection(Kind::kMap, std::move(elem)); }

Type Type::Object(AttributeTypes attrs) {
  // The sort is stable and unique keeps the first of equal names, so the first entry given wins: b
  // string, a number, a bool becomes a number, b string.
  std::stable_sort(attrs.begin(), attrs.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  attrs.erase(std::unique(attrs.begin(), attrs.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; }),
              attrs.end());
  auto* rep = new Rep(Kind::kObject);
  rep->attrs = std::move(attrs);
  return Type(RepRef(rep));
}

const Type& Type::elem() const {
  if (rep()->kind == Kind::kList || rep()->kind == Kind::kSet || rep()->kind == Kind::kMap) {
    return rep()->elem;
  }
  // Kinds without an element type still need something to refer to. The object is never deleted,
  // so the reference does not dangle.
  static const Type* dynamic = new Type();
  return *dynamic;
}

const AttributeTypes& Type::attrs() const { return rep()->attrs; }

int Type::AttrIndex(std::string_view name) const {
  const auto& a = rep()->attrs;
  // Binary search, valid because Object sorted the names. Among arn, id and name, "id" gives 1,
  // while "ie" lands on name, does not match and gives -1.
  const auto it = std::lower_bound(a.begin(), a.end(), name,
                                   [](const auto& p, std::string_view n) { return p.first < n; });
  if (it == a.end() || it->first != name) return -1;
  return static_cast<int>(it - a.begin());
}

bool Type::SameStructure(const Type& a, const Type& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Type::Kind::kList:
    case Type::Kind::kSet:
    case Type::Kind::kMap:
      return a.elem() == b.elem();
    case Type::Kind::kObject:
      // Both lists are sorted, so the order in which attributes were declared makes no difference.
      return a.attrs() == b.attrs();
    default:
      return true;
  }
}

// Nested types are written recursively: a list of strings gives ["list","string"]. Object
// attributes come out in name order, so the same set of attributes gives the same text however it
// was declared.
std::string Type::Json() const {
  switch (kind()) {
    case Kind::kString:
      return "\"string\"";
    case Kind::kNumber:
      return "\"number\"";
    case Kind::kBool:
      return "\"bool\"";
    case Kind::kDynamic:
      return "\"dynamic\"";
    case Kind::kList:
      return "[\"list\"," + elem().Json() + "]";
    case Kind::kSet:
      return "[\"set\"," + elem().Json() + "]";
    case Kind::kMap:
      return "[\"map\"," + elem().Json() + "]";
    case Kind::kObject: {
      std::string out = "[\"object\",{";
      bool first = true;
      for (const auto& [name, t] : attrs()) {
        if (!first) out += ',';
        first = false;
        json::AppendString(out, name, false);
        out += ':';
        out += t.Json();
      }
      return out + "}]";
    }
  }
  return "\"dynamic\"";
}

namespace {

// Returns the first error met, at whatever depth, and no partial type. The recursion has no limit
// of its own and relies on the depth limit FromJson gives the parser.
base::Result<Type> TypeFromJson(const json::Value& v) {
  if (v.is_string()) {
    const std::string& s = v.string_value();
    if (s == "string") return Type::String();
    if (s == "number") return Type::Number();
    if (s == "bool") return Type::Bool();
    if (s == "dynamic") return Type::Dynamic();
    return base::Errorf("invalid primitive type name %q", s);
  }
  if (!v.is_array() || v.items().size() < 2 || !v.items()[0].is_string()) {
    return base::NewError("invalid complex type description");
  }
  const std::string& kind = v.items()[0].string_value();
  const json::Value& arg = v.items()[1];
  if (kind == "list" || kind == "set" || kind == "map") {
    if (v.items().size() != 2) return base::Errorf("invalid %s type description", kind);
    auto elem = TypeFromJson(arg);
    if (!elem.ok()) return elem.error();
    if (kind == "list") return Type::List(std::move(*elem));
    if (kind == "set") return Type::Set(std::move(*elem));
    return Type::Map(std::move(*elem));
  }
  if (kind == "object") {
    // A third element is accepted after the attributes but not read.
    if (!arg.is_object() || v.items().size() > 3) {
      return base::NewError("invalid object type description");
    }
    AttributeTypes attrs;
    for (const auto& [name, t] : arg.members()) {
      auto at = TypeFromJson(t);
      if (!at.ok()) return at.error();
      attrs.emplace_back(name, std::move(*at));
    }
    return Type::Object(std::move(attrs));
  }
  return base::Errorf("invalid complex type kind name %q", kind);
}

}  // namespace

base::Result<Type> Type::FromJson(std::string_view json_text) {
  json::ParseOptions opts;
  // Bounds the recursion in TypeFromJson and in later walks over the type. A nested list costs one
  // JSON level, a nested object two: the array and its attribute map.
  opts.max_depth = 64;
  auto doc = json::Parse(json_text, opts);
  if (!doc.ok()) return doc.error();
  return TypeFromJson(*doc);
}

std::string Type::FriendlyName() const {
  switch (kind()) {
    case Kind::kString:
      return "string";
    case Kind::kNumber:
      return "number";
    case Kind::kBool:
      return "bool";
    case Kind::kDynamic:
      return "dynamic";
    case Kind::kList:
      return "list of " + elem().FriendlyName();
    case Kind::kSet:
      return "set of " + elem().FriendlyName();
    case Kind::kMap:
      return "map of " + elem().FriendlyName();
    // Attributes are not spelled out, so two different object types read the same here; Json tells
    // them apart.
    case Kind::kObject:
      return "object";
  }
  return "dynamic";
}

void AppendFormat(std::string& out, const Type& t, const base::FormatSpec&) {
  out += t.FriendlyName();
}

}  // namespace veltorune::sdk
