// Conversions between typed values and the untyped values of resource code, zero values, SDK
// equivalence, defaults and set hashing.
#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>
#include <utility>

#include "sdk/internal.h"
#include "sdk/resource_data.h"

namespace veltorune::sdk::internal {

// Table-driven CRC-32 with the reflected polynomial 0xEDB88320, an all-ones start and a final
// inversion; the text "123456789" gives 0xCBF43926. The table is built on the first call, and the
// initialisation of a local static is thread-safe. HashString and the default branch of HashCode
// both return this sum, so a change here changes set codes and with them the order that SetOrder
// gives.
uint32_t Crc32(std::string_view s) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // One step per bit: the low bit is shifted out, and the polynomial is folded in when that
      // bit was 1.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char ch : s) c = table[(c ^ ch) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

namespace {

std::string TypeWord(ValueType t) {
  switch (t) {
    case TypeString:
      return "string";
    case TypeInt:
      return "int";
    case TypeFloat:
      return "float64";
    case TypeBool:
      return "bool";
    default:
      return "collection";
  }
}

base::ErrorPtr Unconvertible(ValueType want, const Any& got) {
  return base::Errorf("expected type '%s', got unconvertible type '%s', value: '%v'",
                      TypeWord(want), GoTypeName(got), got);
}

// `A` is `const Any&` (the value is copied) or `Any` (a value the conversion owns, whose
// payloads it moves into the typed value).
template <class A>
base::Result<Value> PrimitiveFromAny(const Attr& a, A&& v) {
  // Nil becomes the zero value, not null: a nil for a string attribute reads as "".
  if (v.IsNil()) return ZeroValue(a);
  using K = Any::Kind;
  switch (a.s->Type) {
    case TypeString:
      // The forward moves the string out only when A is Any; with const Any& it is copied.
      if (v.kind() == K::kString) return Value::String(std::forward<A>(v).String());
      break;
    case TypeInt:
      // Text is not parsed here: the string "5" for an int attribute ends in the error below.
      // DefaultValue parses its text before it would get this far.
      if (v.kind() == K::kInt) return Value::Int(v.Int());
      if (v.kind() == K::kFloat) {
        // A float that no int64 holds (NaN, infinities, beyond the range) is refused rather than
        // cast, which would be undefined.
        const double f = std::trunc(v.Float());
        // -2^63 is exactly a double and fits, while 2^63 is the first double too large, hence the
        // one inclusive and one strict bound. The test is negated because NaN fails both
        // comparisons and so is refused too. Truncation comes first: 2.9 gives 2 and -2.9 gives
        // -2.
        if (!(f >= -9223372036854775808.0 && f < 9223372036854775808.0)) break;
        return Value::Int(static_cast<int64_t>(f));
      }
      break;
    case TypeFloat:
      if (v.kind() == K::kInt || v.kind() == K::kFloat) {
        return Value::NumberVal(Number::Float(v.Float()));
      }
      break;
    case TypeBool:
      if (v.kind() == K::kBool) return Value::Bool(v.Bool());
      break;
    default:
      break;
  }
  // `v` is still whole here for the message: the one move out of it is in the string case, which
  // returns at once.
  return Unconvertible(a.s->Type, v);
}

void SerializeForHash(std::string& buf, const Attr& a, const Value& v);

// Appends "name:value" for each attribute, so a block whose one attribute note is "a" gives
// "note:a;". Computed-only attributes are left out, so that a value filled in by the provider does
// not change an element's code, unless the block has no other kind. A block without attributes
// appends nothing, so its elements all get the same default code.
void SerializeBlockForHash(std::string& buf, const Block& b, const Value& obj) {
  bool only_computed =
      std::all_of(b.attrs.begin(), b.attrs.end(), [](const Attr& a) { return a.computed_only(); });
  for (const auto& a : b.attrs) {  // sorted by name
    if (a.computed_only() && !only_computed) continue;
    buf += a.name;
    buf += ':';
    // A null or unknown object, or one lacking the attribute, is written as null attributes, which
    // come out as zero values. It therefore hashes like an object whose attributes are all zero.
    const Value* fv = obj.is_known() ? obj.FindAttr(a.name) : nullptr;
    SerializeForHash(buf, a, fv ? *fv : Value::Null(a.type));
  }
}

void SerializeForHash(std::string& buf, const Attr& a, const Value& v) {
  // Null, unknown and zero share one text, in line with the other conversions here, which do not
  // keep null and zero apart.
  const Value z = (v.is_null() || v.is_unknown()) ? ZeroValue(a) : v;
  switch (a.s->Type) {
    case TypeBool:
      buf += z.boolean() ? "1;" : "0;";
      return;
    case TypeInt:
      buf += std::to_string(z.number().TruncInt64()) + ";";
      return;
    case TypeFloat:
      buf += base::FormatFloat(z.number().ToDouble(), 'g') + ";";
      return;
    case TypeString:
      buf += z.str() + ";";
      return;
    case TypeList:
      buf += '(';
      // Elements need no separator of their own, since each one's text ends in ';' or a bracket:
      // the strings "a" and "b" give "(a;b;)". Order counts in a list, unlike in the set case
      // below.
      for (const auto& e : z.items()) {
        if (a.block) {
          buf += '<';
          SerializeBlockForHash(buf, *a.block, e);
          buf += '>';
        } else {
          SerializeForHash(buf, *a.elem, e);
        }
      }
      buf += ')';
      return;
    case TypeMap:
      buf += '[';
      for (const auto& [k, e] : z.entries()) {
        buf += k + ':';
        SerializeForHash(buf, *a.elem, e);
      }
      buf += ']';
      return;
    case TypeSet:
      buf += '{';
      // A nested set is written as its elements' codes in SetOrder, so the order in which the
      // elements are held has little bearing on the outer code.
      for (const auto& e : SetOrder(a, z)) buf += std::to_string(HashCode(a, e)) + ";";
      buf += '}';
      return;
    default:
      return;
  }
}

}  // namespace

// Gives a known value for each type: both number types get the integer 0, and collections are
// empty rather than null. Use Value::Null where "not set" must stay visible, as DefaultValue does.
Value ZeroValue(const Attr& a) {
  switch (a.s->Type) {
    case TypeString:
      return Value::String("");
    case TypeInt:
    case TypeFloat:
      return Value::Int(0);
    case TypeBool:
      return Value::Bool(false);
    default:
      return Value::Empty(a.type);
  }
}

// Walks the type's attributes, not the schema's, because ObjectFromList takes the values by
// position. A type attribute that the schema does not have is null, as there is no schema type to
// take a zero from.
Value ZeroObject(const Block& b) {
  ValueList attrs;
  attrs.reserve(b.type.attrs().size());
  for (const auto& [name, t] : b.type.attrs()) {
    const Attr* a = b.Find(name);
    attrs.push_back(a ? ZeroValue(*a) : Value::Null(t));
  }
  return Value::ObjectFromList(b.type, std::move(attrs));
}

// Null, unknown and collections all give "", so the result alone does not tell them from an empty
// string. Integers and decimals keep their own text; going through a double would lose digits
// above 2^53.
std::string FlatString(const Value& v) {
  if (!v.is_known()) return "";
  switch (v.type().kind()) {
    case Type::Kind::kString:
      return v.str();
    case Type::Kind::kBool:
      return v.boolean() ? "true" : "false";
    case Type::Kind::kNumber: {
      const Number& n = v.number();
      if (n.is_int64() || n.form() == Number::Form::kDecimal) return n.Text();
      return base::FormatFloat(n.ToDouble(), 'g');
    }
    default:
      return "";
  }
}

// Null counts as zero, unknown does not. An object is zero when each attribute is, so one without
// attributes is zero, but a list holding one such object is not, since its size is 1.
bool IsZero(const Value& v) {
  if (v.is_null()) return true;
  if (v.is_unknown()) return false;
  switch (v.type().kind()) {
    case Type::Kind::kString:
      return v.str().empty();
    case Type::Kind::kNumber:
      return v.number() == Number::Int(0);
    case Type::Kind::kBool:
      return !v.boolean();
    case Type::Kind::kObject:
      return std::all_of(v.attrs().begin(), v.attrs().end(), IsZero);
    default:
      return v.size() == 0;
  }
}

// Equality that ignores the difference between null and zero, at each level: null equals "", 0,
// false or an empty list. Unknown equals unknown and nothing else. The switch looks at the kind of
// `a` alone, so both values must be of the same type.
bool SdkEquivalent(const Value& a, const Value& b) {
  if (a.is_unknown() || b.is_unknown()) return a.is_unknown() && b.is_unknown();
  if (a.is_null() || b.is_null()) return IsZero(a) && IsZero(b);
  switch (a.type().kind()) {
    case Type::Kind::kNumber: {
      const Number &x = a.number(), &y = b.number();
      // Two integers are compared exactly, since as doubles 2^53 and 2^53+1 would be equal. Any
      // other pair is compared as doubles, so a decimal 0.1 equals the double nearest to it.
      if (x.is_int64() && y.is_int64()) return x == y;
      return x.ToDouble() == y.ToDouble();
    }
    case Type::Kind::kList:
    case Type::Kind::kObject: {
      if (a.items().size() != b.items().size()) return false;
      for (size_t i = 0; i < a.items().size(); ++i) {
        if (!SdkEquivalent(a.items()[i], b.items()[i])) return false;
      }
      return true;
    }
    case Type::Kind::kSet: {
      if (a.items().size() != b.items().size()) return false;
      // Each element of `b` can be matched once; without the marks {x, x} would equal {x, y}.
      // Elements are compared by equivalence, not by hash code, at a cost that grows with the
      // square of the size.
      std::vector<bool> used(b.items().size(), false);
      for (const auto& x : a.items()) {
        bool found = false;
        for (size_t j = 0; j < b.items().size() && !found; ++j) {
          if (!used[j] && SdkEquivalent(x, b.items()[j])) used[j] = found = true;
        }
        if (!found) return false;
      }
      return true;
    }
    case Type::Kind::kMap: {
      if (a.entries().size() != b.entries().size()) return false;
      // Entries are compared by position, which relies on both maps holding their keys in the same
      // order. A key with a null value is not the same as a missing key, because the sizes differ.
      for (size_t i = 0; i < a.entries().size(); ++i) {
        if (a.entries()[i].first != b.entries()[i].first ||
            !SdkEquivalent(a.entries()[i].second, b.entries()[i].second)) {
          return false;
        }
      }
      return true;
    }
    default:
      return a == b;
  }
}

// A fixed Default wins; DefaultFunc is called only when that is nil, and its error is passed on.
// With neither, the result is null rather than zero, so a caller can tell that there is no
// default.
base::Result<Value> DefaultValue(const Attr& a) {
  Any d = a.s->Default;
  if (d.IsNil() && a.s->DefaultFunc) {
    auto r = a.s->DefaultFunc();
    if (!r.ok()) return r.error();
    d = *r;
  }
  if (d.IsNil()) return Value::Null(a.type);
  // Environment defaults arrive as text; read them as the attribute's type.
  if (d.kind() == Any::Kind::kString && a.s->Type != TypeString && a.is_primitive()) {
    const std::string& s = d.String();
    if (a.s->Type == TypeBool) {
      if (s == "true" || s == "1") return Value::Bool(true);
      // The words are matched exactly: "TRUE" is an error, while empty text reads as false.
      if (s == "false" || s == "0" || s.empty()) return Value::Bool(false);
      return base::Errorf("default %q is not a bool", s);
    }
    auto n = Number::Parse(s);
    if (!n.ok()) return n.error();
    // Stricter than PrimitiveFromAny: the text "1.5" is refused for an int attribute, whereas a
    // float payload of 1.5 is truncated to 1.
    if (a.s->Type == TypeInt && !n->IsInteger()) {
      return base::Errorf("default %q is not a whole number", s);
    }
    return Value::NumberVal(*n);
  }
  return FromAny(a, d);
}

namespace {

// An element of a payload taken by FromAnyAs: moved from where the payload is owned.
template <class A, class T>
decltype(auto) Pass(T& x) {
  if constexpr (std::is_const_v<std::remove_reference_t<A>>) {
    return std::as_const(x);
  } else {
    return std::move(x);
  }
}

template <class A>
base::Result<Value> BlockFromAnyAs(const Block& b, A&& v);

// Whether `v`, handed over, is a payload that another copy shares: it is converted from there
// rather than copied out first.
template <class A>
bool ReadInPlace(const Any& v) {
  if constexpr (std::is_const_v<std::remove_reference_t<A>>) {
    return false;
  } else {
    return v.IsShared();
  }
}

template <class A>
base::Result<Value> FromAnyAs(const Attr& a, A&& v) {
  // Primitives leave before the sharing test, so that test is made for collections alone.
  if (a.is_primitive()) return PrimitiveFromAny(a, std::forward<A>(v));
  // Re-enters with A as const Any&, for which ReadInPlace is false, so this happens once;
  // everything nested below is then copied as well.
  if (ReadInPlace<A>(v)) return FromAnyAs<const Any&>(a, std::as_const(v));
  using K = Any::Kind;
  switch (a.s->Type) {
    case TypeList:
    case TypeSet: {
      if (v.IsNil()) return Value::Empty(a.type);
      // A list and a set payload are each accepted for either attribute type; the schema decides
      // what is built.
      if (v.kind() != K::kList && v.kind() != K::kSet) {
        return base::Errorf("expected a list, got %s", GoTypeName(v));
      }
      decltype(auto) in = std::forward<A>(v).List();
      ValueList items;
      items.reserve(in.size());
      std::vector<int64_t> hashes;
      for (size_t i = 0; i < in.size(); ++i) {
        auto&& e = Pass<A>(in[i]);
        auto ev = a.block ? BlockFromAnyAs<A>(*a.block, std::forward<decltype(e)>(e))
                          : FromAnyAs<A>(*a.elem, std::forward<decltype(e)>(e));
        // Each level puts its index or name in front, so a number in note of the second element
        // reads "1: note: expected type 'string', ...".
        if (!ev.ok()) return base::Errorf("%d: %v", i, ev.error());
        if (a.s->Type == TypeSet) {
          // Equal hash codes are one element: the first wins.
          const int64_t h = HashCode(a, *ev);
          // Codes are compared, not values: two blocks that differ only in computed-only
          // attributes, next to others that count, become one element under the default hash.
          if (std::find(hashes.begin(), hashes.end(), h) != hashes.end()) continue;
          hashes.push_back(h);
        }
        items.push_back(std::move(*ev));
      }
      if (a.s->Type == TypeSet) return Value::SetOfType(a.type, std::move(items));
      return Value::ListOfType(a.type, std::move(items));
    }
    case TypeMap: {
      if (v.IsNil()) return Value::Empty(a.type);
      if (v.kind() != K::kMap) return base::Errorf("expected a map, got %s", GoTypeName(v));
      decltype(auto) in = std::forward<A>(v).Map();
      ValueMap entries;
      entries.reserve(in.size());
      for (auto& [k, e] : in) {
        auto ev = FromAnyAs<A>(*a.elem, Pass<A>(e));
        if (!ev.ok()) return base::Errorf("%s: %v", k, ev.error());
        // The key is moved last because the error above still needs its text.
        entries.emplace_back(Pass<A>(k), std::move(*ev));
      }
      return Value::MapOfType(a.type, std::move(entries));
    }
    default:
      return base::NewError("invalid schema type");
  }
}

template <class A>
base::Result<Value> BlockFromAnyAs(const Block& b, A&& v) {
  if (v.IsNil()) return ZeroObject(b);
  if (ReadInPlace<A>(v)) return BlockFromAnyAs<const Any&>(b, std::as_const(v));
  if (v.kind() != Any::Kind::kMap) {
    return base::Errorf("expected a map of attributes, got %s", GoTypeName(v));
  }
  // The map's keys, the entries and the type's attributes are all sorted by name, so each key
  // is matched to its entry in one pass, before anything is converted (an unknown key is the
  // error even where a value before it would not convert).
  decltype(auto) m = std::forward<A>(v).Map();
  using Elem =
      std::conditional_t<std::is_const_v<std::remove_reference_t<decltype(m)>>, const Any, Any>;
  // Up to 48 attributes need no allocation for the lookup table. A slot is found by IndexOf, and
  // one left null means that the map has no such key.
  constexpr size_t kInline = 48;
  std::array<Elem*, kInline> small{};
  std::vector<Elem*> large;
  Elem** given = small.data();
  if (b.attrs.size() > kInline) {
    large.assign(b.attrs.size(), nullptr);
    given = large.data();
  }
  auto entry = b.attrs.begin();
  for (auto& [k, e] : m) {
    // Stays negative when the attributes have run out, so a leftover key fails the test below.
    // With attributes flag and note, the key "note" skips flag and matches; the key "nope" skips
    // flag, stops at note with a positive result and is refused.
    int c = -1;
    while (entry != b.attrs.end() && (c = CompareNames(entry->name, k)) < 0) ++entry;
    if (c != 0) return base::Errorf("Invalid address to set: %q", k);
    given[b.IndexOf(*entry)] = &e;
    ++entry;
  }
  ValueList attrs;
  attrs.reserve(b.type.attrs().size());
  for (size_t i = 0; i < b.type.attrs().size(); ++i) {
    const Attr* a = b.AtTypeIndex(i);
    if (!a) {
      attrs.push_back(Value::Null(b.type.attrs()[i].second));
      continue;
    }
    Elem* const e = given[b.IndexOf(*a)];
    // A key that was not given gets its zero value, just as a nil block becomes ZeroObject.
    auto fv = e != nullptr ? FromAnyAs<A>(*a, Pass<A>(*e)) : base::Result<Value>(ZeroValue(*a));
    if (!fv.ok()) return base::Errorf("%s: %v", a->name, fv.error());
    attrs.push_back(std::move(*fv));
  }
  return Value::ObjectFromList(b.type, std::move(attrs));
}

}  // namespace

base::Result<Value> FromAny(const Attr& a, const Any& v) { return FromAnyAs<const Any&>(a, v); }
// Takes over the payloads of `v`, so the caller must not count on its contents afterwards; a
// shared payload is read in place instead.
base::Result<Value> FromAny(const Attr& a, Any&& v) { return FromAnyAs<Any>(a, std::move(v)); }
base::Result<Value> BlockFromAny(const Block& b, const Any& v) {
  return BlockFromAnyAs<const Any&>(b, v);
}
base::Result<Value> BlockFromAny(const Block& b, Any&& v) {
  return BlockFromAnyAs<Any>(b, std::move(v));
}

// Null and unknown primitives become "", 0, 0.0 or false, so a value sent through here and back
// through FromAny returns as zero, not null.
Any ToAny(const Attr& a, const Value& v) {
  const bool known = v.is_known();
  switch (a.s->Type) {
    case TypeString:
      return known ? Any(v.str()) : Any(std::string());
    case TypeInt:
      return known ? Any(v.number().TruncInt64()) : Any(int64_t{0});
    case TypeFloat:
      return known ? Any(v.number().ToDouble()) : Any(0.0);
    case TypeBool:
      return known ? Any(v.boolean()) : Any(false);
    case TypeList: {
      AnyList out;
      out.reserve(v.items().size());
      for (const auto& e : v.items())
        out.push_back(a.block ? BlockToAny(*a.block, e) : ToAny(*a.elem, e));
      return out;
    }
    case TypeSet: {
      AnyList out;
      out.reserve(v.size());
      for (const auto& e : SetOrder(a, v)) {
        out.push_back(a.block ? BlockToAny(*a.block, e) : ToAny(*a.elem, e));
      }
      return Any::SetOf(std::move(out));
    }
    case TypeMap: {
      AnyMap out;
      out.reserve(v.size());
      for (const auto& [k, e] : v.entries()) out.emplace_hint(out.end(), k, ToAny(*a.elem, e));
      return out;
    }
    default:
      return nullptr;
  }
}

Any BlockToAny(const Block& b, const Value& v) {
  AnyMap out;
  out.reserve(b.attrs.size());
  const bool known = v.is_known();
  // With identical types the position in the object picks the schema attribute, which saves a
  // search by name. Otherwise each attribute is looked up below, and one that is missing goes in
  // as its zero value.
  if (known && v.type() == b.type) {  // attributes by position, in name order
    for (size_t i = 0; i < v.attrs().size(); ++i) {
      const Attr* a = b.AtTypeIndex(i);
      if (a) out.emplace_hint(out.end(), a->name, ToAny(*a, v.attrs()[i]));
    }
    return out;
  }
  for (const auto& a : b.attrs) {
    const Value* fv = known ? v.FindAttr(a.name) : nullptr;
    out.emplace_hint(out.end(), a.name, ToAny(a, fv ? *fv : Value::Null(a.type)));
  }
  return out;
}

// A schema's own Set function gets the element in untyped form and its result is used as it is.
// Otherwise the code is the checksum of the serialized text, which lies between 0 and 2^32-1.
int64_t HashCode(const Attr& set_attr, const Value& elem) {
  if (set_attr.s->Set) {
    return set_attr.s->Set(set_attr.block ? BlockToAny(*set_attr.block, elem)
                                          : ToAny(*set_attr.elem, elem));
  }
  std::string buf;
  if (set_attr.block) {
    SerializeBlockForHash(buf, *set_attr.block, elem);
  } else {
    SerializeForHash(buf, *set_attr.elem, elem);
  }
  return static_cast<int64_t>(Crc32(buf));
}

// Sorts by the codes' decimal text, not their numeric value, so 10 comes before 9. Elements with
// equal codes keep their order. SerializeForHash writes nested sets in this order, so another sort
// would also change the codes of outer elements.
std::vector<Value> SetOrder(const Attr& set_attr, const Value& set) {
  std::vector<std::pair<std::string, Value>> keyed;
  for (const auto& e : set.items()) keyed.emplace_back(std::to_string(HashCode(set_attr, e)), e);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<Value> out;
  out.reserve(keyed.size());
  for (auto& [k, e] : keyed) out.push_back(std::move(e));
  return out;
}

}  // namespace veltorune::sdk::internal

namespace veltorune::sdk {

// Checksum of the bare string. This differs from the default code of a string element, which is
// taken over the text with its closing ';': "a" here, "a;" there.
int64_t HashString(const Any& v) { return static_cast<int64_t>(internal::Crc32(v.String())); }

}  // namespace veltorune::sdk
