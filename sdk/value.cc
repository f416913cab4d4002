/*
 * Builds, reads, compares and prints immutable values whose contents sit in reference-counted
 * payloads, and walks paths through them. The factories end in a payload made here, either a
 * permanent shared one or a fresh block from a per-thread cache; when its last reference goes,
 * FreeValueRep hands the block back. Sets and maps are put in order as they are built, and objects
 * follow the order of their type; lookup, comparison and printing rely on that instead of sorting
 * again. Null and unknown values carry no payload, so the state has to be looked at before the
 * payload.
 */
#include "sdk/value.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <new>
#include <utility>
#include <variant>

namespace veltorune::sdk {

namespace {

using Kind = Type::Kind;
using detail::ValueRep;
using Payload = ValueRep::Payload;

// Payloads and their element buffers are made and dropped by the hundred in every call. The
// blocks of each size that a thread frees are kept (up to a bound) for the next ones it makes, so
// that most cost no trip through malloc, and dropping a tree no burst of frees. A block made on one
// thread may end up kept by another: blocks are plain memory. Sanitizer builds keep none, so that
// they still see every use after free.
template <size_t kSize>
class BlockCache {
 public:
  // Hands out the block freed last, or a new one from the heap when none is kept. The memory is
  // raw, with the old link still in its first bytes, so the caller must construct an object in it.
  // Throws std::bad_alloc when the heap does.
  static void* Take() {
    Kept& k = kept;
    if (Node* n = k.head; n != nullptr) {
      k.head = n->next;
      --k.count;
      return n;
    }
    return ::operator new(kSize);
  }
  // Takes a block of exactly kSize bytes whose object is already destroyed. The block may have
  // come from Take() on any thread, since each one starts out as a plain operator new allocation.
  static void Give(void* p) {
    Kept& k = kept;
    if (gone || k.count >= kMaxKept) {
      ::operator delete(p);
      return;
    }
    // The link lives inside the freed block itself, so keeping a block allocates nothing. This
    // needs kSize to be at least the size of a pointer.
    k.head = new (p) Node{k.head};
    ++k.count;
  }

 private:
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  static constexpr uint32_t kMaxKept = 0;
#else
  // Up to 512 blocks, and 32 KiB of the larger ones, per size and thread.
  static constexpr uint32_t kMaxKept = std::min<size_t>(512, 32 * 1024 / kSize);
#endif
  struct Node {
    Node* next;
  };
  struct Kept {
    Node* head = nullptr;
    uint32_t count = 0;
    ~Kept() {
      gone = true;  // payloads freed later on this thread (at its exit) go straight back
      while (head != nullptr) ::operator delete(std::exchange(head, head->next));
    }
  };
  static thread_local Kept kept;
  // Kept apart from `kept` because it must still be readable after the destructor of `kept` has
  // run. A plain bool has no destructor of its own.
  static thread_local bool gone;
};
template <size_t kSize>
thread_local typename BlockCache<kSize>::Kept BlockCache<kSize>::kept;
template <size_t kSize>
thread_local bool BlockCache<kSize>::gone = false;

// Element buffers are kept by size class: room for 1, 2, 4, 8 or 16 values (a buffer for n
// values takes the smallest class that holds them); longer ones come from the heap.
constexpr size_t kMaxCachedElements = 16;

// Calls `f` with the cache of the class that holds n values.
template <size_t kClass = 1, class F>
decltype(auto) WithElementsCache(size_t n, F&& f) {
  if constexpr (kClass < kMaxCachedElements) {
    if (n > kClass) return WithElementsCache<kClass * 2>(n, std::forward<F>(f));
  }
  return f(BlockCache<kClass * sizeof(Value)>());
}

// One payload: the shared head followed by a value that never changes once built, which is what
// lets values and threads read it without a lock. There is no virtual destructor, so it must be
// deleted through its exact type.
template <class T, Payload P>
struct RepOf : ValueRep {
  template <class A>
  explicit RepOf(A&& v, bool known = true, bool is_permanent = false)
      : ValueRep(P, known, is_permanent), value(std::forward<A>(v)) {}
  using Held = T;
  static constexpr Payload kPayload = P;
  const T value;

  // Size of head plus value, rounded up to a multiple of 16: an 8-byte head and a 32-byte T make
  // 40, so 48. Rounding lets payloads of similar size share one cache. sizeof(RepOf) cannot be
  // used here because the class is still incomplete, hence the check after the aliases.
  static constexpr size_t kBlock = (sizeof(T) + sizeof(ValueRep) + 15) / 16 * 16;
  static void* operator new(size_t) { return BlockCache<kBlock>::Take(); }  // see kBlock's check
  static void operator delete(void* p) { BlockCache<kBlock>::Give(p); }
};
using BoolRep = RepOf<bool, Payload::kBool>;
using NumberRep = RepOf<Number, Payload::kNumber>;
using StringRep = RepOf<std::string, Payload::kString>;
using ListRep = RepOf<ValueList, Payload::kList>;  // lists, sets and objects
using MapRep = RepOf<ValueMap, Payload::kMap>;
static_assert(sizeof(BoolRep) <= BoolRep::kBlock && sizeof(NumberRep) <= NumberRep::kBlock &&
              sizeof(StringRep) <= StringRep::kBlock && sizeof(ListRep) <= ListRep::kBlock &&
              sizeof(MapRep) <= MapRep::kBlock);

// The payload of a known value of the matching kind. Asking for another kind is a fault in the
// caller: it throws, as std::get does, so that the call fails instead of reading past a payload.
template <class R>
const R& As(const ValueRep* rep) {
  if (rep == nullptr || rep->payload != R::kPayload) throw std::bad_variant_access();
  return *static_cast<const R*>(rep);
}

// Cheap even for deep trees: each element answers from its state or the flag stored in its own
// payload, so nothing below the first level is walked.
bool AllKnown(const ValueList& items) {
  return std::all_of(items.begin(), items.end(), [](const Value& e) { return e.IsWhollyKnown(); });
}

// Never deleted, so a reference handed out by items() stays good until the process ends, even
// during the destruction of other statics.
const ValueList& EmptyList() {
  static const auto* e = new ValueList();
  return *e;
}

const ValueMap& EmptyMap() {
  static const auto* e = new ValueMap();
  return *e;
}

// Empty payloads are common (absent blocks, unset strings) and immutable: one of each serves
// every value.
template <class R>
const ValueRep* EmptyPayload() {
  // Being permanent, it is never counted, so any number of RepRefs may adopt the same pointer
  // without one of them freeing it.
  static const auto* rep = new R(typename R::Held{}, /*known=*/true, /*is_permanent=*/true);
  return rep;
}

}  // namespace

// Storage for n values, not yet constructed. GiveElements must later get the same n, or one of the
// same size class, because n alone tells it where the block came from.
void* detail::TakeElements(size_t n) {
  if (n > kMaxCachedElements) {
    // Without this test the product below could wrap round and yield a buffer far too small for n
    // values.
    if (n > SIZE_MAX / sizeof(Value)) throw std::bad_array_new_length();
    return ::operator new(n * sizeof(Value));
  }
  // The cache object is empty and passed for its type alone; its static methods do the work.
  return WithElementsCache(n, [](auto cache) { return decltype(cache)::Take(); });
}

void detail::GiveElements(void* p, size_t n) noexcept {
  if (n > kMaxCachedElements) {
    ::operator delete(p);
    return;
  }
  WithElementsCache(n, [p](auto cache) { decltype(cache)::Give(p); });
}

// Called by SharedRef when the last reference to a payload that is not permanent goes. The cast
// back to the exact type picks the right destructor and the right block size. Destroying a list or
// map payload releases its elements, which may lead back here for nested values.
void detail::FreeValueRep(const Shared* p) {
  const auto* rep = static_cast<const ValueRep*>(p);
  switch (rep->payload) {
    case Payload::kBool:
      delete static_cast<const BoolRep*>(rep);
      return;
    case Payload::kNumber:
      delete static_cast<const NumberRep*>(rep);
      return;
    case Payload::kString:
      delete static_cast<const StringRep*>(rep);
      return;
    case Payload::kList:
      delete static_cast<const ListRep*>(rep);
      return;
    case Payload::kMap:
      delete static_cast<const MapRep*>(rep);
      return;
  }
}

Value Value::Null(Type t) { return Value(std::move(t), State::kNull, RepRef()); }
Value Value::Unknown(Type t) { return Value(std::move(t), State::kUnknown, RepRef()); }

Value Value::String(std::string s) {
  if (s.empty()) return Value(Type::String(), State::kKnown, RepRef(EmptyPayload<StringRep>()));
  return Value(Type::String(), State::kKnown, RepRef(new StringRep(std::move(s))));
}

Value Value::NumberVal(Number n) {
  // Small whole numbers (counts, zero values, thresholds) are common and immutable: one payload
  // each serves every value.
  constexpr int64_t kSharedInts = 128;
  // 127 shares a payload and 128 gets its own; negative numbers and numbers not held as int64 do
  // too. The form is tested first because int64() has meaning for that form alone.
  if (n.is_int64() && n.int64() >= 0 && n.int64() < kSharedInts) {
    // The first call builds the whole table; the language makes that initialisation safe between
    // threads. Entry i holds the number i, so the number itself is the index.
    static const auto* reps = [] {
      auto* r = new const NumberRep*[kSharedInts];
      for (int64_t i = 0; i < kSharedInts; ++i) {
        r[i] = new NumberRep(Number::Int(i), /*known=*/true, /*is_permanent=*/true);
      }
      return r;
    }();
    return Value(Type::Number(), State::kKnown, RepRef(reps[n.int64()]));
  }
  return Value(Type::Number(), State::kKnown, RepRef(new NumberRep(std::move(n))));
}

Value Value::Bool(bool b) {
  static const BoolRep* const reps[2] = {new BoolRep(false, true, true),
                                         new BoolRep(true, true, true)};
  return Value(Type::Bool(), State::kKnown, RepRef(reps[b ? 1 : 0]));
}

Value Value::List(Type elem, ValueList items) {
  return ListOfType(Type::List(std::move(elem)), std::move(items));
}
Value Value::Set(Type elem, ValueList items) {
  return SetOfType(Type::Set(std::move(elem)), std::move(items));
}
Value Value::Map(Type elem, ValueMap items) {
  return MapOfType(Type::Map(std::move(elem)), std::move(items));
}

// The element types are taken as given and not compared with the type of the list. Whether the
// elements are wholly known is worked out here once and stored, so that IsWhollyKnown() never has
// to walk them.
Value Value::ListOfType(Type list_type, ValueList items) {
  assert(list_type.kind() == Kind::kList);
  if (items.empty())
    return Value(std::move(list_type), State::kKnown, RepRef(EmptyPayload<ListRep>()));
  const bool known = AllKnown(items);
  return Value(std::move(list_type), State::kKnown, RepRef(new ListRep(std::move(items), known)));
}

// Numbers 3, 1, 3 are sorted to 1, 3, 3 and then cut to 1, 3. Two unknown strings both stay, in
// the order given, although operator== calls them equal.
Value Value::SetOfType(Type set_type, ValueList items) {
  assert(set_type.kind() == Kind::kSet);
  if (items.empty())
    return Value(std::move(set_type), State::kKnown, RepRef(EmptyPayload<ListRep>()));
  // Sets and maps mostly arrive in order already (decoded from what was encoded here): those
  // skip the sort and the buffer it takes.
  const auto less = [](const Value& a, const Value& b) { return Compare(a, b) < 0; };
  // Equal neighbours count as sorted, so input that skips the sort can still hold duplicates and
  // must go through the removal below.
  if (!std::is_sorted(items.begin(), items.end(), less)) {
    std::stable_sort(items.begin(), items.end(), less);
  }
  // Values that hold unknowns may stand for different values: they are never merged.
  items.erase(std::unique(items.begin(), items.end(),
                          [](const Value& a, const Value& b) {
                            return a.IsWhollyKnown() && b.IsWhollyKnown() && a == b;
                          }),
              items.end());
  const bool known = AllKnown(items);
  return Value(std::move(set_type), State::kKnown, RepRef(new ListRep(std::move(items), known)));
}

Value Value::MapOfType(Type map_type, ValueMap items) {
  assert(map_type.kind() == Kind::kMap);
  if (items.empty())
    return Value(std::move(map_type), State::kKnown, RepRef(EmptyPayload<MapRep>()));
  const auto less = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(items.begin(), items.end(), less)) {
    // The sort has to be stable: entries with equal keys keep their input order, and the merge
    // below takes the last of them as the winner.
    std::stable_sort(items.begin(), items.end(), less);
  }
  // A later duplicate wins: keep the last of each run of equal keys, in place.
  auto out = items.begin();
  // `out` is the end of the kept part. With a=2, a=3, b=1 the first entry stays, the second
  // overwrites its value with 3, and b=1 moves down to slot 1, leaving one slot to erase.
  for (auto it = items.begin(); it != items.end(); ++it) {
    if (out != items.begin() && std::prev(out)->first == it->first) {
      std::prev(out)->second = std::move(it->second);
    } else {
      // An entry already in its place is skipped, since moving a string onto itself may lose its
      // contents.
      if (out != it) *out = std::move(*it);
      ++out;
    }
  }
  items.erase(out, items.end());
  const bool known = std::all_of(items.begin(), items.end(),
                                 [](const auto& kv) { return kv.second.IsWhollyKnown(); });
  return Value(std::move(map_type), State::kKnown, RepRef(new MapRep(std::move(items), known)));
}

Value Value::Object(const Type& t, std::vector<std::pair<std::string, Value>> attrs) {
  ValueList list;
  list.reserve(t.attrs().size());
  for (const auto& attr : t.attrs()) {
    // Searching from the back makes the last of several attributes with one name win. For a type
    // with a and b, the input b=1, c=2, b=3 gives a null for a and 3 for b.
    const auto it = std::find_if(attrs.rbegin(), attrs.rend(),
                                 [&](const auto& kv) { return kv.first == attr.first; });
    list.push_back(it == attrs.rend() ? Null(attr.second) : std::move(it->second));
  }
  return ObjectFromList(t, std::move(list));
}

// Position i must hold the value of attribute i of the type: FindAttr, WithAttr and GoString pair
// the two by index. The types of the members are not checked.
Value Value::ObjectFromList(Type t, ValueList attrs_in_type_order) {
  assert(attrs_in_type_order.size() == t.attrs().size());
  const bool known = AllKnown(attrs_in_type_order);
  return Value(std::move(t), State::kKnown,
               RepRef(new ListRep(std::move(attrs_in_type_order), known)));
}

Value Value::Empty(const Type& t) {
  switch (t.kind()) {
    case Kind::kList:
      return ListOfType(t, {});
    case Kind::kSet:
      return SetOfType(t, {});
    case Kind::kMap:
      return MapOfType(t, {});
    case Kind::kObject: {
      ValueList attrs;
      // Members become nulls even when they are collections or objects themselves; nothing is
      // filled in below the first level.
      for (const auto& [name, at] : t.attrs()) attrs.push_back(Null(at));
      return ObjectFromList(t, std::move(attrs));
    }
    default:
      return Null(t);
  }
}

const std::string& Value::str() const { return As<StringRep>(rep()).value; }
const Number& Value::number() const { return As<NumberRep>(rep()).value; }
bool Value::boolean() const { return As<BoolRep>(rep()).value; }
const ValueList& Value::items() const {
  // Null and unknown collections read as empty, so callers can loop without asking first, but must
  // check the state to tell them from a known empty one. str(), number() and boolean() throw in
  // that case instead.
  if (!is_known()) return EmptyList();
  return As<ListRep>(rep()).value;
}
const ValueMap& Value::entries() const {
  if (!is_known()) return EmptyMap();
  return As<MapRep>(rep()).value;
}
const ValueList& Value::attrs() const { return items(); }

// Tests the payload itself rather than going through As, so a known string, number or bool gives 0
// instead of throwing.
size_t Value::size() const {
  if (!is_known()) return 0;
  if (rep()->payload == Payload::kList) return static_cast<const ListRep*>(rep())->value.size();
  if (rep()->payload == Payload::kMap) return static_cast<const MapRep*>(rep())->value.size();
  return 0;
}

// The pointer leads into the shared payload and lasts as long as some value still holds that
// payload. A null or unknown object gives nullptr even for an attribute its type has; Attr covers
// that case.
const Value* Value::FindAttr(std::string_view name) const {
  if (type_.kind() != Kind::kObject || !is_known()) return nullptr;
  const int i = type_.AttrIndex(name);
  if (i < 0) return nullptr;
  return &items()[static_cast<size_t>(i)];
}

Value Value::Attr(std::string_view name) const {
  if (const Value* v = FindAttr(name)) return *v;
  // A known object with this attribute has already returned, so an index found here belongs to a
  // null or unknown object. Its state passes down: an attribute of an unknown object is unknown,
  // with the attribute's own type.
  if (type_.kind() == Kind::kObject) {
    const int i = type_.AttrIndex(name);
    if (i >= 0) {
      const Type& at = type_.attrs()[static_cast<size_t>(i)].second;
      return is_unknown() ? Unknown(at) : Null(at);
    }
  }
  return Value();
}

const Value* Value::FindKey(std::string_view key) const {
  const auto& m = entries();
  // Binary search, which depends on the key order set up by MapOfType. It stops at the first key
  // not less than the one asked for: looking for "b" among "a" and "c" lands on "c", hence the
  // equality test that follows.
  const auto it = std::lower_bound(m.begin(), m.end(), key,
                                   [](const auto& kv, std::string_view k) { return kv.first < k; });
  if (it == m.end() || it->first != key) return nullptr;
  return &it->second;
}

Value Value::WithAttr(std::string_view name, Value v) const {
  const int i = type_.AttrIndex(name);
  assert(i >= 0 && is_known());
  // In builds without asserts, a missing attribute or an object that is not known gives back the
  // value unchanged.
  if (i < 0 || !is_known()) return *this;
  ValueList attrs = items();
  attrs[static_cast<size_t>(i)] = std::move(v);
  // Rebuilding through ObjectFromList also renews the wholly-known flag, as the new member may
  // bring in an unknown or replace the last one.
  return ObjectFromList(type_, std::move(attrs));
}

// Two nulls, or two unknowns, of the same type are equal. Sets and maps can be compared element by
// element because both sides were put in the same order when built.
bool operator==(const Value& a, const Value& b) {
  if (a.state_ != b.state_ || !(a.type_ == b.type_)) return false;
  if (!a.is_known()) return true;
  // Copies share their payload, so this settles the comparison without walking the tree.
  if (a.rep_ == b.rep_) return true;
  if (a.rep()->payload != b.rep()->payload) return false;
  switch (a.rep()->payload) {
    case Payload::kBool:
      return a.boolean() == b.boolean();
    case Payload::kNumber:
      return a.number() == b.number();
    case Payload::kString:
      return a.str() == b.str();
    case Payload::kList:
      return a.items() == b.items();
    case Payload::kMap:
      return a.entries() == b.entries();
  }
  return false;
}

// Nulls sort before unknowns and unknowns before known values, after the order of State. Types
// play no part, so a null string and a null number give 0 although operator== tells them apart;
// SetOfType therefore tests equality itself before it merges.
int Compare(const Value& a, const Value& b) {
  if (a.state_ != b.state_) return a.state_ < b.state_ ? -1 : 1;
  if (!a.is_known()) return 0;
  if (a.rep_ == b.rep_) return 0;
  if (a.rep()->payload != b.rep()->payload) return a.rep()->payload < b.rep()->payload ? -1 : 1;
  // std::string::compare may return any positive or negative int; this brings it to -1, 0 or 1.
  const auto sign = [](auto x) { return x < 0 ? -1 : (x > 0 ? 1 : 0); };
  switch (a.rep()->payload) {
    case Payload::kBool:
      return static_cast<int>(a.boolean()) - static_cast<int>(b.boolean());
    case Payload::kNumber:
      return Compare(a.number(), b.number());
    case Payload::kString:
      return sign(a.str().compare(b.str()));
    case Payload::kList: {
      const auto& x = a.items();
      const auto& y = b.items();
      for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
        if (const int c = Compare(x[i], y[i]); c != 0) return c;
      }
      // A list that is a prefix of the other comes first: [1, 2] before [1, 2, 3]. The casts
      // matter, since 2 - 3 in size_t would wrap to a huge positive number.
      return sign(static_cast<int64_t>(x.size()) - static_cast<int64_t>(y.size()));
    }
    case Payload::kMap: {
      const auto& x = a.entries();
      const auto& y = b.entries();
      for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
        // Key before value at each position, and the size last: {a=2} comes after {a=1, b=0},
        // because the values of a decide before the sizes are looked at.
        if (const int c = sign(x[i].first.compare(y[i].first)); c != 0) return c;
        if (const int c = Compare(x[i].second, y[i].second); c != 0) return c;
      }
      return sign(static_cast<int64_t>(x.size()) - static_cast<int64_t>(y.size()));
    }
  }
  return 0;
}

Value Value::UnknownAsNull() const {
  if (is_unknown()) return Null(type_);
  // A null, or a value with no unknown inside, comes back as a copy on the same payload; only
  // trees that hold an unknown are rebuilt.
  if (IsWhollyKnown()) return *this;
  switch (type_.kind()) {
    case Kind::kList:
    case Kind::kSet:
    case Kind::kObject: {
      ValueList out;
      out.reserve(items().size());
      for (const auto& e : items()) out.push_back(e.UnknownAsNull());
      if (type_.kind() == Kind::kList) return ListOfType(type_, std::move(out));
      // The set must be built anew, as its elements may now sort differently or coincide: two
      // unknown strings become two equal nulls and merge into one.
      if (type_.kind() == Kind::kSet) return SetOfType(type_, std::move(out));
      return ObjectFromList(type_, std::move(out));
    }
    case Kind::kMap: {
      ValueMap out;
      for (const auto& [k, e] : entries()) out.emplace_back(k, e.UnknownAsNull());
      return MapOfType(type_, std::move(out));
    }
    default:
      return *this;
  }
}

namespace {

// Recurses through element and attribute types, so a list of sets of numbers gives
// cty.List(cty.Set(cty.Number)).
std::string GoTypeExpr(const Type& t) {
  switch (t.kind()) {
    case Kind::kString:
      return "cty.String";
    case Kind::kNumber:
      return "cty.Number";
    case Kind::kBool:
      return "cty.Bool";
    case Kind::kDynamic:
      return "cty.DynamicPseudoType";
    case Kind::kList:
      return "cty.List(" + GoTypeExpr(t.elem()) + ")";
    case Kind::kSet:
      return "cty.Set(" + GoTypeExpr(t.elem()) + ")";
    case Kind::kMap:
      return "cty.Map(" + GoTypeExpr(t.elem()) + ")";
    case Kind::kObject: {
      std::string out = "cty.Object(map[string]cty.Type{";
      bool first = true;
      for (const auto& [n, at] : t.attrs()) {
        if (!first) out += ", ";
        first = false;
        out += base::Quote(n) + ":" + GoTypeExpr(at);
      }
      return out + "})";
    }
  }
  return "cty.DynamicPseudoType";
}

}  // namespace

// Null and unknown are dealt with first because str(), number() and boolean() below throw for
// them. Elements print themselves, so an unknown inside a list still shows as one.
std::string Value::GoString() const {
  if (is_null()) return "cty.NullVal(" + GoTypeExpr(type_) + ")";
  if (is_unknown()) return "cty.UnknownVal(" + GoTypeExpr(type_) + ")";
  const auto list = [&](std::string_view fn, std::string_view empty_fn) {
    // With no element to show what the collection holds, the element type is written out instead.
    if (items().empty()) return std::string(empty_fn) + "(" + GoTypeExpr(type_.elem()) + ")";
    std::string out = std::string(fn) + "([]cty.Value{";
    for (size_t i = 0; i < items().size(); ++i) {
      if (i > 0) out += ", ";
      out += items()[i].GoString();
    }
    return out + "})";
  };
  switch (type_.kind()) {
    case Kind::kString:
      return "cty.StringVal(" + base::Quote(str()) + ")";
    case Kind::kNumber:
      // 5 prints as cty.NumberIntVal(5), while 0.5, which is no int64, goes in as quoted text:
      // cty.MustParseNumberVal("0.5").
      if (number().is_int64()) return "cty.NumberIntVal(" + number().Text() + ")";
      return "cty.MustParseNumberVal(" + base::Quote(number().Text()) + ")";
    case Kind::kBool:
      return boolean() ? "cty.True" : "cty.False";
    case Kind::kList:
      return list("cty.ListVal", "cty.ListValEmpty");
    case Kind::kSet:
      return list("cty.SetVal", "cty.SetValEmpty");
    case Kind::kMap: {
      if (entries().empty()) return "cty.MapValEmpty(" + GoTypeExpr(type_.elem()) + ")";
      std::string out = "cty.MapVal(map[string]cty.Value{";
      bool first = true;
      for (const auto& [k, e] : entries()) {
        if (!first) out += ", ";
        first = false;
        out += base::Quote(k) + ":" + e.GoString();
      }
      return out + "})";
    }
    case Kind::kObject: {
      if (attrs().empty()) return "cty.EmptyObjectVal";
      std::string out = "cty.ObjectVal(map[string]cty.Value{";
      for (size_t i = 0; i < attrs().size(); ++i) {
        if (i > 0) out += ", ";
        out += base::Quote(type_.attrs()[i].first) + ":" + attrs()[i].GoString();
      }
      return out + "})";
    }
    default:
      return "cty.DynamicVal";
  }
}

void AppendFormat(std::string& out, const Value& v, const base::FormatSpec&) {
  out += v.GoString();
}

// Like Index, Key and Concat, returns a longer copy and leaves this path as it was, so one parent
// path can be extended to several children.
Path Path::Attr(std::string name) const {
  Path p = *this;
  p.steps_.push_back(PathStep::Attr(std::move(name)));
  return p;
}
Path Path::Index(int64_t i) const {
  Path p = *this;
  p.steps_.push_back(PathStep::Index(i));
  return p;
}
Path Path::Key(std::string k) const {
  Path p = *this;
  p.steps_.push_back(PathStep::Key(std::move(k)));
  return p;
}

// The size test has to come first: std::equal takes no end for the second range and would read
// past a shorter path. The empty path is a prefix of every path, and each path is a prefix of
// itself.
bool Path::HasPrefix(const Path& prefix) const {
  return prefix.steps_.size() <= steps_.size() &&
         std::equal(prefix.steps_.begin(), prefix.steps_.end(), steps_.begin());
}

Path Path::Concat(const Path& tail) const {
  Path p = *this;
  p.steps_.insert(p.steps_.end(), tail.steps_.begin(), tail.steps_.end());
  return p;
}

// .disk[0] becomes .disk, while .disk[0].size is unchanged. A path without an attribute name ends
// up empty, which is the root.
Path Path::TrimToAttribute() const {
  Path p = *this;
  while (!p.steps_.empty() && p.steps_.back().kind != PathStep::Kind::kAttr) p.steps_.pop_back();
  return p;
}

// On failure *out is left untouched. The state is checked before a step and not after the last
// one, so the result itself may be null or unknown, and an empty path yields the root in any
// state.
bool Path::Apply(const Value& root, Value* out) const {
  Value cur = root;
  for (const auto& s : steps_) {
    if (!cur.is_known()) return false;
    switch (s.kind) {
      case PathStep::Kind::kAttr: {
        const Value* a = cur.FindAttr(s.name);
        if (a == nullptr) return false;
        // `a` points into the payload that cur lets go of here. It stays valid because root still
        // owns the whole tree during the walk.
        cur = *a;
        break;
      }
      case PathStep::Kind::kIndex:
        // The type is checked, not just the payload, because sets and objects keep their members
        // in the same kind of payload but must not be indexed.
        if (cur.type().kind() != Kind::kList || s.index < 0 ||
            static_cast<size_t>(s.index) >= cur.items().size()) {
          return false;
        }
        cur = cur.items()[static_cast<size_t>(s.index)];
        break;
      case PathStep::Kind::kKey: {
        const Value* e = cur.FindKey(s.name);
        if (e == nullptr) return false;
        cur = *e;
        break;
      }
    }
  }
  *out = cur;
  return true;
}

// The dot is written before each attribute name, the first one included, and the root gives an
// empty string.
std::string Path::String() const {
  std::string out;
  for (const auto& s : steps_) {
    switch (s.kind) {
      case PathStep::Kind::kAttr:
        out += '.';
        out += s.name;
        break;
      case PathStep::Kind::kIndex:
        out += '[' + std::to_string(s.index) + ']';
        break;
      case PathStep::Kind::kKey:
        out += '[' + base::Quote(s.name) + ']';
        break;
    }
  }
  return out;
}

void AppendFormat(std::string& out, const Path& p, const base::FormatSpec&) { out += p.String(); }

}  // namespace veltorune::sdk
