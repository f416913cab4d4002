// Any: the untyped values that resource code reads from and writes into resource data, as Go
// providers use interface{}: nil, bool, int, float, string, a list, a set (a list in the set's
// order) or a map from string. ResourceData converts them to and from the schema's types.
// Reading a payload of the wrong kind gives that kind's zero value, never a crash.
//
// A string is held in the Any itself; a list, set or map is shared between copies, so that a
// copy costs a reference count. Taking the payload out of a temporary (std::move(v).List())
// moves it where no other copy shares it.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/format.h"

namespace veltorune::sdk {

class Any;
class AnyMap;
using AnyList = std::vector<Any>;

// The order of names and keys (byte-wise, as std::string's), three-way: names of a block or a
// map mostly differ in their first byte, which is looked at before the library compares.
inline int CompareNames(std::string_view a, std::string_view b) {
  if (!a.empty() && !b.empty() && a[0] != b[0]) {
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]) ? -1 : 1;
  }
  return a.compare(b);
}

class Any {
 public:
  enum class Kind : uint8_t { kNil, kBool, kInt, kFloat, kString, kList, kSet, kMap };

  Any() : i_(0) {}
  Any(std::nullptr_t) : i_(0) {}  // NOLINT: implicit like Go's nil
  Any(bool b);                    // NOLINT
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
      Any(const std::map<std::string, T>& entries);  // NOLINT
  static Any SetOf(AnyList items);

  Any(const Any& o) : kind_(o.kind_), i_(o.i_) {
    if (o.Owns()) CopyFrom(o);
  }
  Any(Any&& o) noexcept : kind_(o.kind_), i_(o.i_) {
    if (o.Owns()) MoveFrom(std::move(o));
  }
  Any& operator=(const Any& o);
  Any& operator=(Any&& o) noexcept;
  ~Any() {
    if (Owns()) Release();
  }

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
  std::string String() &&;
  AnyList List() &&;
  AnyMap Map() &&;
  size_t Len() const;  // elements of a list, set or map; bytes of a string
  // Whether the payload is a list, set or map that another copy shares (taking it out of a
  // temporary then copies it).
  bool IsShared() const {
    return (kind_ == Kind::kList || kind_ == Kind::kSet) ? list_.use_count() > 1
           : kind_ == Kind::kMap                         ? map_.use_count() > 1
                                                         : false;
  }

  // Go's == on the untyped values (lists and maps compared element by element).
  friend bool operator==(const Any& a, const Any& b);

 private:
  Any(int64_t v, int);
  // Whether the payload is a member with a destructor (a string, list, set or map).
  bool Owns() const { return kind_ >= Kind::kString; }
  void Release() noexcept;  // destroys such a payload
  // Construct such a payload of `o` in *this, whose kind_ is already o's.
  void CopyFrom(const Any& o);
  void MoveFrom(Any&& o) noexcept;

  Kind kind_ = Kind::kNil;
  union {
    bool b_;
    int64_t i_;
    double d_;
    std::string s_;
    std::shared_ptr<AnyList> list_;  // list or set; never changed while shared
    std::shared_ptr<AnyMap> map_;    // never changed while shared
  };
};

// Inline: every Any that is moved or dies on the way into resource data passes here.
inline void Any::Release() noexcept {
  switch (kind_) {
    case Kind::kString:
      s_.~basic_string();
      break;
    case Kind::kList:
    case Kind::kSet:
      list_.~shared_ptr();
      break;
    case Kind::kMap:
      map_.~shared_ptr();
      break;
    default:
      break;
  }
  kind_ = Kind::kNil;
  i_ = 0;
}

// Leaves `o` nil.
inline void Any::MoveFrom(Any&& o) noexcept {
  switch (o.kind_) {
    case Kind::kString:
      new (&s_) std::string(std::move(o.s_));
      break;
    case Kind::kList:
    case Kind::kSet:
      new (&list_) std::shared_ptr<AnyList>(std::move(o.list_));
      break;
    case Kind::kMap:
      new (&map_) std::shared_ptr<AnyMap>(std::move(o.map_));
      break;
    default:
      break;
  }
  o.Release();
}

// A map from string kept as one vector of entries sorted by key: one allocation for all of
// them, iterated in key order, with the part of std::map's interface that resource code uses.
// Construction from a list of entries keeps the first of equal keys, as std::map does.
// Inserting may move the entries: a reference to one stays valid only until the next insert.
class AnyMap {
 public:
  using key_type = std::string;
  using mapped_type = Any;
  using value_type = std::pair<std::string, Any>;
  using size_type = size_t;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;

  // An entry as written in braces, {"name", value}: the map takes the value out of the list,
  // so that building a map from one copies no payload.
  struct Entry {
    std::string_view key;
    mutable Any value;
  };

  AnyMap() = default;
  AnyMap(std::initializer_list<Entry> entries);
  template <class It>
  AnyMap(It first, It last) {
    entries_.reserve(static_cast<size_t>(std::distance(first, last)));
    for (; first != last; ++first) entries_.emplace_back(first->first, first->second);
    Normalize();
  }

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void reserve(size_t n) { entries_.reserve(n); }
  void clear() { entries_.clear(); }

  iterator find(std::string_view key) { return begin() + (Find(key) - entries_.data()); }
  const_iterator find(std::string_view key) const {
    return begin() + (Find(key) - entries_.data());
  }
  size_t count(std::string_view key) const { return Find(key) != End() ? 1 : 0; }
  bool contains(std::string_view key) const { return count(key) != 0; }
  const Any& at(std::string_view key) const;
  Any& at(std::string_view key);
  Any& operator[](std::string_view key) { return Slot(key, false).first->second; }

  template <class K, class... Args>
  std::pair<iterator, bool> emplace(K&& key, Args&&... args) {
    auto [it, fresh] = Slot(std::string_view(key), true);
    if (fresh) {
      it->first = std::string(std::forward<K>(key));
      it->second = Any(std::forward<Args>(args)...);
    }
    return {it, fresh};
  }
  template <class K, class... Args>
  iterator emplace_hint(const_iterator, K&& key, Args&&... args) {
    return emplace(std::forward<K>(key), std::forward<Args>(args)...).first;
  }
  std::pair<iterator, bool> insert(value_type entry) {
    return emplace(std::move(entry.first), std::move(entry.second));
  }
  iterator erase(const_iterator it) { return entries_.erase(it); }
  size_t erase(std::string_view key);

  friend bool operator==(const AnyMap& a, const AnyMap& b) { return a.entries_ == b.entries_; }

 private:
  const value_type* Find(std::string_view key) const;
  const value_type* End() const { return entries_.data() + entries_.size(); }
  // The entry of `key`, inserted (empty; with its key unless `bare`) where missing.
  std::pair<iterator, bool> Slot(std::string_view key, bool bare);
  void Normalize();  // sorts by key, keeping the first of equal keys

  std::vector<value_type> entries_;
};

template <class T>
requires(!std::same_as<T, Any> &&
         std::constructible_from<Any, const T&>) Any::Any(const std::map<std::string, T>& entries)
    : Any(AnyMap(entries.begin(), entries.end())) {}

// %v prints Go's form: a list as [a b], a map as map[k:v], nil as <nil>.
void AppendFormat(std::string& out, const Any& v, const base::FormatSpec& spec);
std::string GoTypeName(const Any& v);

}  // namespace veltorune::sdk
