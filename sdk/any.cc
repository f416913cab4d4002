/*
 * Implements the tagged union behind untyped values and the sorted vector behind their maps.
 * Scalars and strings sit in the union itself, while lists, sets and maps are reached through
 * shared pointers, so `kind_` decides which member is alive and has to be consulted before the
 * union is read. Map lookups, insertions and erasures rely on entries staying strictly ascending
 * by key, which both filling constructors establish and `Slot` preserves. Formatting and
 * comparison walk nested values recursively.
 */
#include "sdk/any.h"

#include <array>
#include <stdexcept>

namespace veltorune::sdk {

namespace {
// Allocated once and never destroyed, as are the two below, so a reference returned for a payload
// of the wrong kind stays valid even while other statics are torn down at exit.
const std::string& EmptyString() {
  static const auto* s = new std::string();
  return *s;
}
const AnyList& EmptyList() {
  static const auto* l = new AnyList();
  return *l;
}
const AnyMap& EmptyMap() {
  static const auto* m = new AnyMap();
  return *m;
}
}  // namespace

Any::Any(bool b) : kind_(Kind::kBool), b_(b) {}
// The unused int tells this constructor apart from the integral template, which casts its argument
// and delegates here.
Any::Any(int64_t v, int) : kind_(Kind::kInt), i_(v) {}
Any::Any(double v) : kind_(Kind::kFloat), d_(v) {}
// A null pointer becomes the empty string, not nil.
Any::Any(const char* s) : Any(std::string(s ? s : "")) {}
Any::Any(std::string s) : kind_(Kind::kString), s_(std::move(s)) {}
Any::Any(AnyList items) : kind_(Kind::kList), list_(std::make_shared<AnyList>(std::move(items))) {}
Any::Any(AnyMap entries) : kind_(Kind::kMap), map_(std::make_shared<AnyMap>(std::move(entries))) {}
// Only the tag differs from a list: the items keep the given order and duplicates are not removed.
Any Any::SetOf(AnyList items) {
  Any a(std::move(items));
  a.kind_ = Kind::kSet;
  return a;
}

Any& Any::operator=(const Any& o) {
  // The copy is finished before the old payload is released, so `o` may be an element inside this
  // Any's own list.
  if (this != &o) *this = Any(o);
  return *this;
}
Any& Any::operator=(Any&& o) noexcept {
  if (this != &o) {
    if (Owns()) Release();
    kind_ = o.kind_;
    i_ = o.i_;
    // An owned payload is constructed over the raw bytes and `o` becomes nil; a scalar source
    // keeps its value.
    if (o.Owns()) MoveFrom(std::move(o));
  }
  return *this;
}

// Placement new, because no string or pointer is alive in the union yet; calling this over a live
// payload would leak it. Lists and maps gain a reference, not a copy of their elements.
void Any::CopyFrom(const Any& o) {
  switch (o.kind_) {
    case Kind::kString:
      new (&s_) std::string(o.s_);
      break;
    case Kind::kList:
    case Kind::kSet:
      new (&list_) std::shared_ptr<AnyList>(o.list_);
      break;
    case Kind::kMap:
      new (&map_) std::shared_ptr<AnyMap>(o.map_);
      break;
    default:
      break;
  }
}

bool Any::Bool() const { return kind_ == Kind::kBool && b_; }
// Truncation is toward zero: 2.9 gives 2 and -2.9 gives -2. Text is not parsed, so the string "5"
// gives 0.
int64_t Any::Int() const {
  if (kind_ == Kind::kInt) return i_;
  if (kind_ == Kind::kFloat) return static_cast<int64_t>(d_);
  return 0;
}
double Any::Float() const {
  if (kind_ == Kind::kFloat) return d_;
  if (kind_ == Kind::kInt) return static_cast<double>(i_);
  return 0;
}
const std::string& Any::String() const& { return kind_ == Kind::kString ? s_ : EmptyString(); }
const AnyList& Any::List() const& {
  return kind_ == Kind::kList || kind_ == Kind::kSet ? *list_ : EmptyList();
}
const AnyMap& Any::Map() const& { return kind_ == Kind::kMap ? *map_ : EmptyMap(); }
std::string Any::String() && { return kind_ == Kind::kString ? std::move(s_) : std::string(); }
// A payload that only this Any holds is moved out; a shared one is copied.
AnyList Any::List() && {
  if (kind_ != Kind::kList && kind_ != Kind::kSet) return {};
  // The Any keeps its kind and its pointer, now to a moved-from vector.
  if (list_.use_count() == 1) return std::move(*list_);
  return *list_;
}
AnyMap Any::Map() && {
  if (kind_ != Kind::kMap) return {};
  if (map_.use_count() == 1) return std::move(*map_);
  return *map_;
}
// `*this` is an lvalue here, so the calls pick the overloads that return references and nothing is
// copied.
size_t Any::Len() const {
  switch (kind_) {
    case Kind::kString:
      return String().size();
    case Kind::kList:
    case Kind::kSet:
      return List().size();
    case Kind::kMap:
      return Map().size();
    default:
      return 0;
  }
}

// Kinds must match first: the int 1 differs from the float 1.0, and a list from a set with the
// same elements. Sets are compared in their stored order.
bool operator==(const Any& a, const Any& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Any::Kind::kNil:
      return true;
    case Any::Kind::kBool:
      return a.b_ == b.b_;
    case Any::Kind::kInt:
      return a.i_ == b.i_;
    case Any::Kind::kFloat:
      return a.d_ == b.d_;
    case Any::Kind::kString:
      return a.s_ == b.s_;
    case Any::Kind::kList:
    case Any::Kind::kSet:
      // Copies sharing one payload are equal without a walk, even if it holds a NaN, which would
      // make two separately built lists differ.
      return a.list_ == b.list_ || *a.list_ == *b.list_;
    case Any::Kind::kMap:
      return a.map_ == b.map_ || *a.map_ == *b.map_;
  }
  return false;
}

const AnyMap::value_type* AnyMap::Find(std::string_view key) const {
  const auto it = std::lower_bound(
      entries_.begin(), entries_.end(), key,
      [](const value_type& e, std::string_view k) { return CompareNames(e.first, k) < 0; });
  // The lower bound may be the next larger key, so equality is checked too. A miss is the
  // past-the-end pointer, never null, which lets `find` turn the result into an iterator by
  // subtraction.
  return it != entries_.end() && it->first == key ? &*it : End();
}

const Any& AnyMap::at(std::string_view key) const {
  const value_type* e = Find(key);
  if (e == End()) throw std::out_of_range("AnyMap::at");
  return e->second;
}
// Casting const away is allowed because this overload runs only on a non-const map.
Any& AnyMap::at(std::string_view key) { return const_cast<Any&>(std::as_const(*this).at(key)); }

// With `bare`, a new entry gets an empty key so that `emplace` can move its own string in; the
// caller must set it at once, or the order that the binary search needs is broken.
std::pair<AnyMap::iterator, bool> AnyMap::Slot(std::string_view key, bool bare) {
  // Entries are mostly added in key order: try the end first.
  auto it = !entries_.empty() && CompareNames(entries_.back().first, key) < 0
                ? entries_.end()
                : std::lower_bound(entries_.begin(), entries_.end(), key,
                                   [](const value_type& e, std::string_view k) {
                                     return CompareNames(e.first, k) < 0;
                                   });
  // The appending path arrives here with `end()` and falls through to the insertion.
  if (it != entries_.end() && it->first == key) return {it, false};
  it = entries_.emplace(it, bare ? std::string() : std::string(key), Any());
  return {it, true};
}

size_t AnyMap::erase(std::string_view key) {
  const value_type* e = Find(key);
  if (e == End()) return 0;
  // `Find` gives a pointer, so its distance from `data()` is turned back into an iterator.
  entries_.erase(entries_.begin() + (e - entries_.data()));
  return 1;
}

AnyMap::AnyMap(std::initializer_list<Entry> entries) {
  // Each entry is taken once, in key order: the order is found on positions first.
  const Entry* in = entries.begin();
  const size_t n = entries.size();
  // Up to 32 entries are ordered on the stack, without an allocation for the positions.
  std::array<uint32_t, 32> small;
  std::vector<uint32_t> large;
  uint32_t* order = small.data();
  if (n > small.size()) {
    large.resize(n);
    order = large.data();
  }
  for (uint32_t i = 0; i < n; ++i) {  // a stable insertion sort: equal keys keep their order
    uint32_t j = i;
    // For the keys b, a, b the positions become 1, 0, 2: the second b is not less than the first
    // and stays behind it. Keys already in order cost one comparison each.
    for (; j > 0 && CompareNames(in[i].key, in[order[j - 1]].key) < 0; --j) order[j] = order[j - 1];
    order[j] = i;
  }
  entries_.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    const Entry& e = in[order[k]];
    if (!entries_.empty() && entries_.back().first == e.key) continue;  // the first one stays
    // The value can be moved out of the constant initializer list because `Entry` declares it
    // mutable.
    entries_.emplace_back(std::string(e.key), std::move(e.value));
  }
}

void AnyMap::Normalize() {
  const auto less = [](const value_type& a, const value_type& b) { return a.first < b.first; };
  const auto same = [](const value_type& a, const value_type& b) { return a.first == b.first; };
  // Looks for a neighbour that is not strictly greater, which catches equal keys as well as
  // misplaced ones.
  if (std::adjacent_find(entries_.begin(), entries_.end(),
                         [](const value_type& a, const value_type& b) {
                           return !(a.first < b.first);
                         }) == entries_.end()) {
    return;  // already strictly in key order
  }
  // Stability decides which duplicate survives: b=1, a=2, b=3 sorts to a=2, b=1, b=3, and `unique`
  // then drops b=3.
  std::stable_sort(entries_.begin(), entries_.end(), less);
  entries_.erase(std::unique(entries_.begin(), entries_.end(), same), entries_.end());
}

// `spec` reaches the scalars and strings at each depth, while nil, brackets and map keys are
// written as they are. A set prints like a list.
void AppendFormat(std::string& out, const Any& v, const base::FormatSpec& spec) {
  switch (v.kind()) {
    case Any::Kind::kNil:
      out += "<nil>";
      return;
    case Any::Kind::kBool:
      base::AppendValue(out, v.Bool(), spec);
      return;
    case Any::Kind::kInt:
      base::AppendValue(out, v.Int(), spec);
      return;
    case Any::Kind::kFloat:
      base::AppendValue(out, v.Float(), spec);
      return;
    case Any::Kind::kString:
      base::AppendValue(out, v.String(), spec);
      return;
    case Any::Kind::kList:
    case Any::Kind::kSet: {
      out += '[';
      bool first = true;
      for (const auto& e : v.List()) {
        if (!first) out += ' ';
        first = false;
        AppendFormat(out, e, spec);
      }
      out += ']';
      return;
    }
    case Any::Kind::kMap: {
      out += "map[";
      bool first = true;
      // Entries are stored sorted, so the printed order does not depend on the order of insertion.
      for (const auto& [k, e] : v.Map()) {
        if (!first) out += ' ';
        first = false;
        out += k;
        out += ':';
        AppendFormat(out, e, spec);
      }
      out += ']';
      return;
    }
  }
}

std::string GoTypeName(const Any& v) {
  switch (v.kind()) {
    case Any::Kind::kNil:
      return "<nil>";
    case Any::Kind::kBool:
      return "bool";
    case Any::Kind::kInt:
      return "int";
    case Any::Kind::kFloat:
      return "float64";
    case Any::Kind::kString:
      return "string";
    case Any::Kind::kList:
      return "[]interface {}";
    case Any::Kind::kSet:
      return "set";
    case Any::Kind::kMap:
      return "map[string]interface {}";
  }
  return "<nil>";
}

}  // namespace veltorune::sdk
