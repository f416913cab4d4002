// Helpers that the workload's conversion (structure_compute_workload_convert.cc) and its
// flattening (structure_compute_workload_flatten.cc) share: fields of the framework's element
// maps, and the rules by which API records are merged back into the lists that the resource
// data holds (the ordered merge of keyed collections, removed blocks, held letter case).
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/format.h"
#include "http/http.h"
#include "provider/structure_core.h"
#include "sdk/any.h"
#include "sdk/build.h"
#include "sdk/resource_data.h"

namespace veltorune::provider::internal {

// The field `name` of an element map, or nil.
inline const sdk::Any& Field(const sdk::AnyMap& m, const char* name) {
  static const sdk::Any* const kNil = new sdk::Any();
  const auto it = m.find(name);
  return it == m.end() ? *kNil : it->second;
}

inline bool IsList(const sdk::Any& v) {
  return v.kind() == sdk::Any::Kind::kList || v.kind() == sdk::Any::Kind::kSet;
}

// Whether an API value carries nothing: the empty text, 0, false, absent, no entries, and a
// record every field of which carries nothing.
template <class T>
bool Blank(const T& v) {
  if constexpr (requires { v.has_value(); }) {
    return !v || Blank(*v);
  } else if constexpr (requires { T::kFields; }) {
    return std::apply([&](const auto&... f) { return (Blank(v.*(f.member)) && ...); }, T::kFields);
  } else if constexpr (requires { v.empty(); }) {
    return v.empty();
  } else {
    return v == T{};
  }
}

// The conversion sends a removed block as an empty record, and the platform answers with that
// record from then on. Where the resource data holds no element of the block at `path` (empty:
// an element that state does not hold), such a record is the removal and is not written back;
// where it holds one, a configured empty block, it is.
template <class Record>
bool RemovedBlock(const std::optional<Record>& record, const sdk::ResourceData& d,
                  const std::string& path) {
  return record && Blank(*record) && (path.empty() || d.Get(path + ".#").Int() == 0);
}

inline std::string Below(const std::string& held, const char* path) {
  return held.empty() ? held : held + path;
}

// The path of the element at `index` of the list at `path`.
inline std::string ElementPath(const std::string& path, size_t index) {
  std::string out;
  const std::string i = std::to_string(index);
  out.reserve(path.size() + 1 + i.size());
  out.append(path).append(1, '.').append(i);
  return out;
}

// The held list at `path` (of the schema's `list`), merged with the API items (key and record,
// in walk order): `build(key, record, held)` makes an element, `held` being the path of the
// held element it replaces or empty for a new key. A held element's key is the text at
// `key_path` below it (only the keys are read, not the whole list). Held keys index their
// positions, the later position winning, and an item whose key is held takes that position (a
// later item of the key replacing an earlier one); a held position that no item takes is an
// element at its zero value. For a key that `by_position` accepts, the k-th item of the key
// goes to the k-th held position of that key instead and surplus items are appended, so that
// held elements sharing such a key keep their own positions.
template <class Record, class Build>
base::Result<sdk::Value> OrderedMerge(
    const sdk::ResourceData& d, const sdk::Slot& list, const std::string& path,
    const char* key_path, const std::vector<std::pair<std::string, const Record*>>& items,
    Build build, const std::function<bool(const std::string&)>& by_position = {}) {
  const auto kth = [&](const std::string& key) { return by_position && by_position(key); };
  const auto held = static_cast<size_t>(d.Get(path + ".#").Int());
  // The held keys with their positions, sorted by key (a key's positions in list order): an
  // item's key finds its run by a binary search; `taken` counts a run's positions handed out.
  std::vector<std::pair<std::string, size_t>> index;
  index.reserve(held);
  for (size_t i = 0; i < held; ++i) {
    index.emplace_back(d.Get(ElementPath(path, i).append(1, '.').append(key_path)).String(), i);
  }
  std::stable_sort(index.begin(), index.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<size_t> taken(index.size());
  std::vector<std::optional<base::Result<sdk::Value>>> out(held);
  for (const auto& [key, record] : items) {
    const auto [lo, hi] =
        std::equal_range(index.begin(), index.end(), key, [](const auto& a, const auto& b) {
          if constexpr (std::is_same_v<std::decay_t<decltype(a)>, std::string>) {
            return a < b.first;
          } else {
            return a.first < b;
          }
        });
    if (lo != hi) {
      size_t pos = (hi - 1)->second;  // the later position of a key wins
      bool place = true;
      if (kth(key)) {
        size_t& n = taken[static_cast<size_t>(lo - index.begin())];
        place = n < static_cast<size_t>(hi - lo);
        if (place) pos = (lo + static_cast<std::ptrdiff_t>(n++))->second;
      }
      if (place) {
        out[pos] = build(key, *record, ElementPath(path, pos));
        continue;
      }
    }
    out.emplace_back(build(key, *record, std::string()));
  }
  sdk::ListBuilder merged(list);
  for (auto& element : out) merged.Add(element ? std::move(*element) : sdk::Value());
  return std::move(merged).Build();
}

template <class Map>
std::vector<std::pair<std::string, const typename Map::mapped_type*>> MapItems(const Map& m) {
  std::vector<std::pair<std::string, const typename Map::mapped_type*>> out;
  out.reserve(m.size());
  for (const auto& [key, value] : m) out.emplace_back(key, &value);
  return out;
}

// Present elements of an API list, keyed by `key_of`.
template <class Record, class KeyOf>
std::vector<std::pair<std::string, const Record*>> ListItems(const RecordList<Record>& in,
                                                             KeyOf key_of) {
  std::vector<std::pair<std::string, const Record*>> out;
  if (!in) return out;
  out.reserve(in->size());
  for (const auto& item : *in) {
    if (item) out.emplace_back(key_of(*item), &*item);
  }
  return out;
}

// One element per map entry of the schema's `list`, in the map's walk order.
template <class Map, class Element>
base::Result<sdk::Value> InMapOrder(const sdk::Slot& list, const Map& m, Element element) {
  sdk::ListBuilder out(list);
  for (const auto& [key, value] : m) out.Add(element(list, key, value));
  return std::move(out).Build();
}

// The held text when the API's differs from it only in letter case.
inline std::string HeldCase(const std::string& api, const sdk::ResourceData* d,
                            const std::string& held) {
  if (d == nullptr || held.empty()) return api;
  const std::string kept = d->Get(held).String();
  return http::EqualFold(kept, api) ? kept : api;
}

}  // namespace veltorune::provider::internal
