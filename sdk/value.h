// Typed values as Terraform exchanges them: Type (string, number, bool, list, set, map, object,
// dynamic), Number (exact: int64, binary64 or decimal text), Value (null, unknown or known, with
// a shared immutable payload, so copies are cheap) and Path (attribute names, list indexes and
// map keys). Sets are kept sorted and de-duplicated; elements that hold unknowns stay distinct.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/result.h"

namespace veltorune::sdk {

namespace detail {

// The head of a payload that values (and threads) share: its reference count. Payloads made
// once for the whole process (primitive types, empty collections, small numbers, bools) are
// permanent and never counted, so that copying a value that points at one writes no memory
// other threads read.
struct Shared {
  explicit Shared(bool is_permanent = false) : permanent(is_permanent) {}
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  mutable std::atomic<uint32_t> refs{1};
  const bool permanent;
};

// An owning pointer to a shared payload; Free destroys the payload when its last owner goes.
template <void (*Free)(const Shared*)>
class SharedRef {
 public:
  SharedRef() = default;
  // Adopts the reference the payload was made with.
  explicit SharedRef(const Shared* p) : p_(p) {}
  SharedRef(const SharedRef& o) : p_(o.p_) { Retain(p_); }
  SharedRef(SharedRef&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  SharedRef& operator=(const SharedRef& o) {
    Retain(o.p_);
    Release(std::exchange(p_, o.p_));
    return *this;
  }
  SharedRef& operator=(SharedRef&& o) noexcept {
    if (this != &o) Release(std::exchange(p_, std::exchange(o.p_, nullptr)));
    return *this;
  }
  ~SharedRef() { Release(p_); }

  const Shared* get() const { return p_; }
  friend bool operator==(const SharedRef& a, const SharedRef& b) { return a.p_ == b.p_; }

 private:
  static void Retain(const Shared* p) {
    if (p != nullptr && !p->permanent) p->refs.fetch_add(1, std::memory_order_relaxed);
  }
  static void Release(const Shared* p) {
    if (p != nullptr && !p->permanent && p->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      Free(p);
    }
  }
  const Shared* p_ = nullptr;
};

void FreeTypeRep(const Shared* p);
void FreeValueRep(const Shared* p);

// The head every value payload starts with; the payloads themselves live in value.cc.
struct ValueRep : Shared {
  enum class Payload : uint8_t { kBool, kNumber, kString, kList, kMap };  // in Compare's order
  ValueRep(Payload p, bool known, bool is_permanent)
      : Shared(is_permanent), payload(p), wholly_known(known) {}
  const Payload payload;
  const bool wholly_known;  // no unknown inside
};

}  // namespace detail

class Type;
using AttributeTypes = std::vector<std::pair<std::string, Type>>;  // sorted by name

class Type {
 public:
  enum class Kind : uint8_t { kString, kNumber, kBool, kList, kSet, kMap, kObject, kDynamic };

  Type();  // dynamic
  static Type String();
  static Type Number();
  static Type Bool();
  static Type Dynamic();
  static Type List(Type elem);
  static Type Set(Type elem);
  static Type Map(Type elem);
  static Type Object(AttributeTypes attrs);  // sorted and de-duplicated here

  Kind kind() const;
  bool is_primitive() const { return kind() <= Kind::kBool; }
  bool is_collection() const { return kind() >= Kind::kList && kind() <= Kind::kMap; }
  // Element type of a list, set or map.
  const Type& elem() const;
  // Attributes of an object, sorted by name.
  const AttributeTypes& attrs() const;
  // Position of an attribute of an object, or -1.
  int AttrIndex(std::string_view name) const;

  // The type JSON of the protocol: "string", ["list","string"], ["object",{...}].
  std::string Json() const;
  static base::Result<Type> FromJson(std::string_view json_text);
  // cty's friendly name ("list of string") for messages.
  std::string FriendlyName() const;

  // Inline for the common case of one shared type on both sides.
  friend bool operator==(const Type& a, const Type& b) {
    return a.rep_ == b.rep_ || SameStructure(a, b);
  }

 private:
  struct Rep;
  friend void detail::FreeTypeRep(const detail::Shared* p);
  using RepRef = detail::SharedRef<&detail::FreeTypeRep>;
  explicit Type(RepRef rep) : rep_(std::move(rep)) {}
  // The permanent types of string, number, bool and dynamic, by kind.
  static const RepRef& Primitive(Kind k);
  static const RepRef* MakePrimitives();
  // A list, set or map of elem; those of primitive elements are made once.
  static Type Collection(Kind k, Type elem);
  static bool SameStructure(const Type& a, const Type& b);
  const Rep* rep() const;
  RepRef rep_;
};

// Defined here so that kind(), asked of every value on every walk, is inlined.
struct Type::Rep : detail::Shared {
  Kind kind;
  Type elem;  // list, set, map (none otherwise)
  AttributeTypes attrs;
  explicit Rep(Kind k, bool is_permanent = false) : Shared(is_permanent), kind(k), elem(RepRef()) {}
  Rep(Kind k, Type e, bool is_permanent = false)
      : Shared(is_permanent), kind(k), elem(std::move(e)) {}
};

inline const Type::Rep* Type::rep() const { return static_cast<const Rep*>(rep_.get()); }
inline Type::Kind Type::kind() const { return rep()->kind; }

// Inline: values name these types on every step of every walk.
inline const Type::RepRef& Type::Primitive(Kind k) {
  static const RepRef* const reps = MakePrimitives();
  return reps[static_cast<int>(k)];
}
inline Type::Type() : rep_(Primitive(Kind::kDynamic)) {}
inline Type Type::String() { return Type(Primitive(Kind::kString)); }
inline Type Type::Number() { return Type(Primitive(Kind::kNumber)); }
inline Type Type::Bool() { return Type(Primitive(Kind::kBool)); }
inline Type Type::Dynamic() { return Type(Primitive(Kind::kDynamic)); }

// An exact number. Each mathematical value has one form: an int64 when it is an integer in
// range, else a binary64 when it is exactly one (or infinite), else its decimal text.
class Number {
 public:
  enum class Form : uint8_t { kInt, kDouble, kDecimal };

  Number() = default;  // 0
  static Number Int(int64_t v);
  static Number Float(double v);  // NaN is not a number Terraform knows: it is stored as 0
  // Decimal text: optional sign, digits, optional fraction and exponent ("0.1", "-2e300").
  static base::Result<Number> Parse(std::string_view text);

  Form form() const { return form_; }
  bool is_int64() const { return form_ == Form::kInt; }
  int64_t int64() const { return i_; }
  bool IsInteger() const;
  // Nearest binary64 (correctly rounded for decimal text).
  double ToDouble() const;
  // Truncated toward zero and clamped to the int64 range.
  int64_t TruncInt64() const;
  // Exact decimal text without exponent; binary64 values are written in their shortest
  // round-trip form unless exact is set (then every digit of the binary value).
  std::string Text(bool exact = false) const;

  friend bool operator==(const Number& a, const Number& b);
  // Order by mathematical value.
  friend int Compare(const Number& a, const Number& b);

 private:
  Form form_ = Form::kInt;
  int64_t i_ = 0;
  double d_ = 0;
  std::string dec_;  // normalised: [-]digits[.digits], no redundant zeros
};

class Value;

namespace detail {
// Element buffers of lists, sets and objects: room for n values, from the same per-thread cache
// of freed blocks as the payloads themselves (small buffers), else from the heap.
void* TakeElements(size_t n);
void GiveElements(void* p, size_t n) noexcept;
}  // namespace detail

}  // namespace veltorune::sdk

// Every vector of values takes its buffer from the value block cache: a payload and its elements
// then cost no trip through malloc, and dropping a tree of them no burst of frees. The allocator
// is stateless and behaves as the standard one otherwise.
template <>
class std::allocator<veltorune::sdk::Value> {
 public:
  using value_type = veltorune::sdk::Value;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using propagate_on_container_move_assignment = std::true_type;
  using is_always_equal = std::true_type;

  constexpr allocator() noexcept = default;
  template <class U>
  constexpr allocator(const allocator<U>&) noexcept {}

  value_type* allocate(size_type n) {
    return static_cast<value_type*>(veltorune::sdk::detail::TakeElements(n));
  }
  void deallocate(value_type* p, size_type n) noexcept {
    veltorune::sdk::detail::GiveElements(p, n);
  }
  friend bool operator==(const allocator&, const allocator&) noexcept { return true; }
};

namespace veltorune::sdk {

using ValueList = std::vector<Value>;
using ValueMap = std::vector<std::pair<std::string, Value>>;  // sorted by key

class Value {
 public:
  Value() = default;  // dynamic null
  static Value Null(Type t);
  static Value Unknown(Type t);
  static Value String(std::string s);
  static Value NumberVal(Number n);
  static Value Int(int64_t v) { return NumberVal(Number::Int(v)); }
  static Value Bool(bool b);
  static Value List(Type elem, ValueList items);
  static Value Set(Type elem, ValueList items);  // sorted and de-duplicated here
  static Value Map(Type elem, ValueMap items);   // sorted here; a later duplicate key wins
  // The same three, given the collection type itself rather than its element type.
  static Value ListOfType(Type list_type, ValueList items);
  static Value SetOfType(Type set_type, ValueList items);
  static Value MapOfType(Type map_type, ValueMap items);
  // Attributes in the order of the type; missing ones become null, extra ones are dropped.
  static Value Object(const Type& t, std::vector<std::pair<std::string, Value>> attrs);
  static Value ObjectFromList(Type t, ValueList attrs_in_type_order);
  // An empty list, set or map, or an object of empty/null members, of type t.
  static Value Empty(const Type& t);

  const Type& type() const { return type_; }
  bool is_null() const { return state_ == State::kNull; }
  bool is_unknown() const { return state_ == State::kUnknown; }
  bool is_known() const { return state_ == State::kKnown; }
  // Known, and every value inside known too.
  bool IsWhollyKnown() const {
    if (state_ == State::kUnknown) return false;
    return state_ == State::kNull || rep()->wholly_known;
  }
  bool ContainsUnknown() const { return !IsWhollyKnown(); }

  // Payload of a known value of the matching kind.
  const std::string& str() const;
  const Number& number() const;
  bool boolean() const;
  const ValueList& items() const;   // list, set
  const ValueMap& entries() const;  // map
  const ValueList& attrs() const;   // object, in type order
  size_t size() const;              // items, entries or attributes; 0 when not known

  // Object attribute by name (null of the right type when the object is null; a dynamic null
  // when there is no such attribute).
  Value Attr(std::string_view name) const;
  const Value* FindAttr(std::string_view name) const;
  const Value* FindKey(std::string_view key) const;  // map entry
  // A copy with one attribute replaced (object must be known).
  Value WithAttr(std::string_view name, Value v) const;

  // Exact equality: same type, same state, same payload (sets as sets).
  friend bool operator==(const Value& a, const Value& b);
  // A total order used for sets.
  friend int Compare(const Value& a, const Value& b);

  // Every unknown inside replaced by a null of its type.
  Value UnknownAsNull() const;

  // cty's Go syntax for messages: cty.StringVal("a"), cty.NullVal(cty.String), ...
  std::string GoString() const;

 private:
  enum class State : uint8_t { kNull, kUnknown, kKnown };
  using RepRef = detail::SharedRef<&detail::FreeValueRep>;
  using Payload = detail::ValueRep::Payload;
  Value(Type t, State s, RepRef rep) : type_(std::move(t)), rep_(std::move(rep)), state_(s) {}
  const detail::ValueRep* rep() const { return static_cast<const detail::ValueRep*>(rep_.get()); }
  Type type_;
  RepRef rep_;
  State state_ = State::kNull;
};

// A path into a value: attribute names, list indexes, map keys. A path through a set stops at
// the set.
struct PathStep {
  enum class Kind : uint8_t { kAttr, kIndex, kKey };
  Kind kind = Kind::kAttr;
  std::string name;  // attribute name or map key
  int64_t index = 0;

  static PathStep Attr(std::string n) { return {Kind::kAttr, std::move(n), 0}; }
  static PathStep Index(int64_t i) { return {Kind::kIndex, {}, i}; }
  static PathStep Key(std::string k) { return {Kind::kKey, std::move(k), 0}; }
  friend bool operator==(const PathStep&, const PathStep&) = default;
  friend auto operator<=>(const PathStep& a, const PathStep& b) {
    if (a.kind != b.kind) return a.kind <=> b.kind;
    if (a.kind == Kind::kIndex) return a.index <=> b.index;
    return a.name.compare(b.name) <=> 0;
  }
};

class Path {
 public:
  Path() = default;
  explicit Path(std::vector<PathStep> steps) : steps_(std::move(steps)) {}
  static Path Root() { return {}; }

  Path Attr(std::string name) const;
  Path Index(int64_t i) const;
  Path Key(std::string k) const;
  const std::vector<PathStep>& steps() const { return steps_; }
  bool empty() const { return steps_.empty(); }
  bool HasPrefix(const Path& prefix) const;
  Path Concat(const Path& tail) const;
  // Drops trailing index and key steps so the path ends on an attribute name.
  Path TrimToAttribute() const;
  // The value at the path, or nullptr-like: returns false when a step does not resolve.
  bool Apply(const Value& root, Value* out) const;
  // Terraform's rendering: .disk[0].size, .tags["a"]
  std::string String() const;

  friend bool operator==(const Path&, const Path&) = default;
  friend auto operator<=>(const Path& a, const Path& b) { return a.steps_ <=> b.steps_; }

 private:
  std::vector<PathStep> steps_;
};

void AppendFormat(std::string& out, const Value& v, const base::FormatSpec& spec);
void AppendFormat(std::string& out, const Type& t, const base::FormatSpec& spec);
void AppendFormat(std::string& out, const Path& p, const base::FormatSpec& spec);

}  // namespace veltorune::sdk
