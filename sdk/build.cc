/*
 * Turns Go-like attribute names and plain values into typed values checked against a schema. A
 * Slot resolves a name to its schema attribute or carries the error, and both builders start from
 * the Slot of a block attribute. ObjectBuilder fills an array laid out like the block's type, and
 * its Build result goes into ListBuilder, which checks and collects elements. A builder keeps its
 * first error: later calls change nothing but the element count, and Build returns that error.
 */
#include "sdk/build.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "base/format.h"
#include "sdk/internal.h"

namespace veltorune::sdk {
namespace {

using internal::Attr;
using internal::Block;

base::ErrorPtr NoSuchAttribute(std::string_view name) {
  return base::Errorf("Invalid address to set: %q", std::string(name));
}

// A value not given: the zero value of its entry.
bool NotGiven(const Value& v) { return v.is_null() && v.type().kind() == Type::Kind::kDynamic; }

base::ErrorPtr WrongType(const Type& want, const Value& got) {
  return base::Errorf("expected %s, got %s", want.FriendlyName(), got.type().FriendlyName());
}

base::ErrorPtr NotABlockList() { return base::NewError("not a list or set of blocks"); }

// Null both for a slot that failed to resolve and for an attribute without a nested block; callers
// tell the two apart by the slot's error.
const Block* ElementBlock(const Slot& list) {
  return list.attr() ? list.attr()->block.get() : nullptr;
}

}  // namespace

Slot Slot::Missing(std::string_view name) {
  Slot s;
  s.err_ = NoSuchAttribute(name);
  return s;
}

Slot Slot::In(const Block* b, std::string_view name) {
  const Attr* a = b ? b->Find(name) : nullptr;
  return a ? Slot(a) : Missing(name);
}

Slot Slot::operator[](std::string_view name) const {
  // An earlier error is passed on unchanged, so a chain of lookups reports the first wrong name
  // and not the last.
  return err_ ? *this : In(ElementBlock(*this), name);
}

// A default Slot has neither attribute nor error, so it ends up as NotABlockList here. Afterwards
// either b_ or err_ is set, which lets the other methods use b_ once they have checked err_.
ObjectBuilder::ObjectBuilder(const Slot& list) : b_(ElementBlock(list)), err_(list.error()) {
  if (b_ == nullptr && !err_) err_ = NotABlockList();
  if (b_ != nullptr) attrs_.resize(b_->type.attrs().size());
}

const Attr* ObjectBuilder::Find(std::string_view name) {
  if (err_) return nullptr;
  const Attr* a = b_->Find(name);
  if (a == nullptr) err_ = NoSuchAttribute(name);
  return a;
}

ObjectBuilder& ObjectBuilder::Add(std::string_view name, Any v) {
  if (const Attr* a = Find(name)) {
    auto typed = internal::FromAny(*a, std::move(v));
    if (!typed.ok()) {
      err_ = base::Errorf("%s: %v", a->name, typed.error());
    } else {
      // Indexed by position in the type, so call order does not matter and a repeated name
      // overwrites the earlier value.
      attrs_[static_cast<size_t>(a->type_index)] = std::move(*typed);
    }
  }
  return *this;
}

template <class T>
ObjectBuilder& ObjectBuilder::AddPrimitive(std::string_view name, T&& v) {
  const Attr* a = Find(name);
  if (a == nullptr) return *this;
  using V = std::decay_t<T>;
  Value& slot = attrs_[static_cast<size_t>(a->type_index)];
  // The direct stores need an exact match with the declared type. An integer for a TypeFloat
  // attribute matches none of them and takes the conversion at the end.
  const ValueType t = a->s->Type;
  if constexpr (std::is_same_v<V, std::string>) {
    if (t == TypeString) {
      slot = Value::String(std::forward<T>(v));
      return *this;
    }
  } else if constexpr (std::is_same_v<V, bool>) {
    if (t == TypeBool) {
      slot = Value::Bool(v);
      return *this;
    }
  } else if constexpr (std::is_same_v<V, int64_t>) {
    if (t == TypeInt) {
      slot = Value::Int(v);
      return *this;
    }
  }
  // `v` is still whole here: the branch that forwards it into a Value returns at once.
  return Add(name, Any(std::forward<T>(v)));  // the rules and texts of Set
}

ObjectBuilder& ObjectBuilder::Add(std::string_view name, const std::string& v) {
  return AddPrimitive(name, v);
}
ObjectBuilder& ObjectBuilder::Add(std::string_view name, std::string&& v) {
  return AddPrimitive(name, std::move(v));
}
ObjectBuilder& ObjectBuilder::Add(std::string_view name, bool v) { return AddPrimitive(name, v); }
ObjectBuilder& ObjectBuilder::Add(std::string_view name, double v) { return Add(name, Any(v)); }
ObjectBuilder& ObjectBuilder::AddInt(std::string_view name, int64_t v) {
  return AddPrimitive(name, v);
}

ObjectBuilder& ObjectBuilder::Put(std::string_view name, base::Result<Value> v) {
  if (const Attr* a = Find(name)) {
    if (!v.ok()) {
      err_ = base::Errorf("%s: %v", a->name, v.error());
    } else if (!(v->type() == a->type)) {
      err_ = base::Errorf("%s: %v", a->name, WrongType(a->type, *v));
    } else {
      attrs_[static_cast<size_t>(a->type_index)] = std::move(*v);
    }
  }
  return *this;
}

// The builder's own error is not handed on: the slot gets a fresh one for the name asked for.
Slot ObjectBuilder::operator[](std::string_view name) const {
  return err_ ? Slot::Missing(name) : Slot::In(b_, name);
}

base::Result<Value> ObjectBuilder::Build() {
  if (err_) return err_;
  // Gaps are filled only now, when it is known which attributes were never set. A type position
  // without a schema attribute gets a null of its declared type.
  for (size_t i = 0; i < attrs_.size(); ++i) {
    if (!NotGiven(attrs_[i])) continue;
    const Attr* a = b_->AtTypeIndex(i);
    attrs_[i] = a ? internal::ZeroValue(*a) : Value::Null(b_->type.attrs()[i].second);
  }
  return Value::ObjectFromList(b_->type, std::move(attrs_));
}

ListBuilder::ListBuilder(const Slot& list) : a_(list.attr()), err_(list.error()) {
  if (!err_ && ElementBlock(list) == nullptr) err_ = NotABlockList();
}

ListBuilder& ListBuilder::Add(base::Result<Value> element) {
  // Counted before any early return, so the number in an error is the position of the call, not an
  // index into items_. With a good element, a set duplicate and a bad element, the text starts
  // with "2: ".
  const size_t i = added_++;
  if (err_) return *this;
  if (!element.ok()) {
    err_ = base::Errorf("%d: %v", i, element.error());
    return *this;
  }
  Value e = NotGiven(*element) ? internal::ZeroObject(*a_->block) : std::move(*element);
  if (!(e.type() == a_->block->type)) {
    err_ = base::Errorf("%d: %v", i, WrongType(a_->block->type, e));
    return *this;
  }
  if (a_->s->Type == TypeSet) {
    // Equal hash codes are one element: the first wins.
    const int64_t h = internal::HashCode(*a_, e);
    if (std::find(hashes_.begin(), hashes_.end(), h) != hashes_.end()) return *this;
    hashes_.push_back(h);
  }
  items_.push_back(std::move(e));
  return *this;
}

base::Result<Value> ListBuilder::Build() {
  if (err_) return err_;
  if (a_->s->Type == TypeSet) return Value::SetOfType(a_->type, std::move(items_));
  return Value::ListOfType(a_->type, std::move(items_));
}

}  // namespace veltorune::sdk
