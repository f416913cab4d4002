// Any: the untyped values that resource code reads from and writes into resource data, as Go
// providers use interface{}: nil, bool, int, float, string, a list, a set (a list in the set's
// order) or a map from string. ResourceData converts them to and from the schema's types.
// Reading a payload of the wrong kind gives that kind's zero value, never a crash.
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/format.h"

namespace veltorune::sdk {

class Any;
using AnyList = std::vector<Any>;
using AnyMap = std::map<std::string, Any>;

class Any {
 public:
  enum class Kind : uint8_t { kNil, kBool, kInt, kFloat, kString, kList, kSet, kMap };

  Any() = default;
  Any(std::nullptr_t) {}  // NOLINT: implicit like Go's nil
  Any(bool b);            // NOLINT
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) Any(T v)
      : Any(static_cast<int64_t>(v), 0) {}          // NOLINT
  Any(double v);                                    // NOLINT
  Any(const char* s);                               // NOLINT
  Any(std::string s);                               // NOLINT
  Any(std::string_view s) : Any(std::string(s)) {}  // NOLINT
  Any(AnyList items);                               // NOLINT
  Any(AnyMap entries);                              // NOLINT
  // Lists and string-keyed maps of anything an Any can hold ([]string, map[string]string).
  template <class T>
  requires(!std::same_as<T, Any> && std::constructible_from<Any, const T&>)
      Any(const std::vector<T>& items)
      : Any(AnyList(items.begin(), items.end())) {}  // NOLINT
  template <class T>
  requires(!std::same_as<T, Any> && std::constructible_from<Any, const T&>)
      Any(const std::map<std::string, T>& entries)  // NOLINT
      : Any(AnyMap(entries.begin(), entries.end())) {}
  static Any SetOf(AnyList items);

  Kind kind() const { return kind_; }
  bool IsNil() const { return kind_ == Kind::kNil; }

  bool Bool() const;
  int64_t Int() const;   // a float is truncated
  double Float() const;  // an int is converted
  // The payloads; on a temporary (d.Get("x").List()) they are returned by value, so that a
  // reference bound to the result stays valid.
  const std::string& String() const&;
  const AnyList& List() const&;  // list or set
  const AnyMap& Map() const&;
  std::string String() && { return static_cast<const Any&>(*this).String(); }
  AnyList List() && { return static_cast<const Any&>(*this).List(); }
  AnyMap Map() && { return static_cast<const Any&>(*this).Map(); }
  size_t Len() const;  // elements of a list, set or map; bytes of a string

  // Go's == on the untyped values (lists and maps compared element by element).
  friend bool operator==(const Any& a, const Any& b);

 private:
  Any(int64_t v, int);
  struct Rep;
  Kind kind_ = Kind::kNil;
  union {
    bool b_;
    int64_t i_ = 0;
    double d_;
  };
  std::shared_ptr<const Rep> rep_;  // string, list, set, map
};

// %v prints Go's form: a list as [a b], a map as map[k:v], nil as <nil>.
void AppendFormat(std::string& out, const Any& v, const base::FormatSpec& spec);
std::string GoTypeName(const Any& v);

}  // namespace veltorune::sdk
