// Typed values built in the shape of a resource's schema, for ResourceData::SetValue: what Set
// makes of an untyped value (attributes not given at their zero values, sets de-duplicated by
// hash code with the first element winning, ints where floats are declared), built straight
// from what the resource code reads, without an untyped tree on the way.
//
//   Slot s = d.SlotOf("container");          // a top-level attribute
//   ObjectBuilder c(s);                      // an element of its block
//   c.Add("name", name).Put("port", ports.Build());
//   ListBuilder list(s);
//   list.Add(std::move(c).Build());
//   d.SetValue("container", std::move(list).Build());
//
// A wrong name or a value of another type is an error that Build (and SetValue) returns, never
// a crash; the texts name the path as Set's do ("container: 0: port: ...").
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "sdk/any.h"
#include "sdk/value.h"

namespace veltorune::sdk {

namespace internal {
struct Attr;
struct Block;
}  // namespace internal

// An attribute of a resource's schema or of a block inside it, or the error of naming one that
// does not exist.
class Slot {
 public:
  Slot() = default;
  explicit Slot(const internal::Attr* a) : a_(a) {}
  static Slot Missing(std::string_view name);
  // The attribute `name` of the block `b` (none: missing).
  static Slot In(const internal::Block* b, std::string_view name);

  // The attribute `name` of this attribute's element block.
  Slot operator[](std::string_view name) const;
  // Valid while the resource data it came from is.
  const internal::Attr* attr() const { return a_; }
  const base::ErrorPtr& error() const { return err_; }

 private:
  const internal::Attr* a_ = nullptr;
  base::ErrorPtr err_;
};

// One element of a list or set of blocks.
class ObjectBuilder {
 public:
  explicit ObjectBuilder(const Slot& list);

  // `v` converted as Set converts it: a primitive, or a list, set or map of primitives. The
  // overloads for primitives make the typed value without an untyped one on the way.
  ObjectBuilder& Add(std::string_view name, Any v);
  ObjectBuilder& Add(std::string_view name, const std::string& v);
  ObjectBuilder& Add(std::string_view name, std::string&& v);
  ObjectBuilder& Add(std::string_view name, const char* v) { return Add(name, std::string(v)); }
  ObjectBuilder& Add(std::string_view name, bool v);
  ObjectBuilder& Add(std::string_view name, double v);
  template <std::integral T>
  requires(!std::same_as<T, bool> &&
           !std::same_as<T, char>) ObjectBuilder& Add(std::string_view name, T v) {
    return AddInt(name, static_cast<int64_t>(v));
  }
  // A value built for the attribute, of its type (a list from a ListBuilder).
  ObjectBuilder& Put(std::string_view name, base::Result<Value> v);
  Slot operator[](std::string_view name) const;

  // Takes what was built: the builder is spent.
  base::Result<Value> Build();

 private:
  const internal::Attr* Find(std::string_view name);
  ObjectBuilder& AddInt(std::string_view name, int64_t v);
  // Stores `v` as the attribute's typed value where the schema declares its type (else it is
  // converted from its untyped form, which reports a mismatch as Set does).
  template <class T>
  ObjectBuilder& AddPrimitive(std::string_view name, T&& v);

  const internal::Block* b_ = nullptr;
  ValueList attrs_;  // in the order of the block's type; a dynamic null is not given
  base::ErrorPtr err_;
};

// A list or set of blocks, element by element.
class ListBuilder {
 public:
  explicit ListBuilder(const Slot& list);

  // An element of the block's type; a dynamic null (Value()) is an element at its zero value.
  ListBuilder& Add(base::Result<Value> element);

  // Takes what was built: the builder is spent.
  base::Result<Value> Build();

 private:
  const internal::Attr* a_ = nullptr;
  ValueList items_;
  std::vector<int64_t> hashes_;  // of a set's elements
  size_t added_ = 0;
  base::ErrorPtr err_;
};

}  // namespace veltorune::sdk
