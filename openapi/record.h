// The record engine: every API record is a plain struct with a constexpr table of its fields;
// JSON writing and reading, Validate, ContextValidate, MarshalBinary, UnmarshalBinary, equality
// and the %+v text are derived from the member types, once, here.
//
// Declaring records (one of each kind; each field is JSON key, member, the name %+v prints,
// flags; the fields stand in ascending byte order of their JSON keys, which a static_assert
// checks):
//
//   struct V1Target : openapi::Record<V1Target> {
//     std::optional<V1TargetSpec> Spec;
//     static constexpr auto kFields = openapi::Fields(
//         openapi::Field("spec", &V1Target::Spec, "Spec"));
//   };
//   struct V1TargetMapEntry : openapi::MapType<V1Target> {             // map type, keyed by name
//     using MapType::MapType;
//   };
//   struct V1WrappedImagePullCredentials : openapi::ListType<V1ImagePullCredential> {
//     using ListType::ListType;                                        // list type
//   };
//   struct V1StringMapEntry : openapi::StringMap { using StringMap::StringMap; };
//   struct V1WorkloadStatus : openapi::PointerEnum<V1WorkloadStatus> {  // enumeration (enum.h)
//     using PointerEnum::PointerEnum;
//     static constexpr std::string_view kValues[] = {"ACTIVE", "SUSPENDED"};
//   };
//   struct V1Workload : openapi::Record<V1Workload> {
//     openapi::DateTime CreatedAt;                         // date-time held by value
//     std::string ID;
//     std::optional<std::vector<std::string>> Labels;      // list: absent (null) or present
//     std::optional<V1Metadata> Metadata;                  // optional nested record
//     std::optional<std::vector<std::optional<V1Network>>> Networks;  // list of records
//     std::optional<V1WorkloadStatus> Status;              // optional enumeration value
//     V1TargetMapEntry Targets;                            // map type
//     std::optional<openapi::DateTime> UpdatedAt;          // optional date-time
//     static constexpr auto kFields = openapi::Fields(
//         openapi::Field("createdAt", &V1Workload::CreatedAt, "CreatedAt"),
//         openapi::Field("id", &V1Workload::ID, "ID", openapi::kReadOnly),
//         openapi::Field("labels", &V1Workload::Labels, "Labels"),
//         openapi::Field("metadata", &V1Workload::Metadata, "Metadata"),
//         openapi::Field("networks", &V1Workload::Networks, "Networks"),
//         openapi::Field("status", &V1Workload::Status, "Status"),
//         openapi::Field("targets", &V1Workload::Targets, "Targets"),
//         openapi::Field("updatedAt", &V1Workload::UpdatedAt, "UpdatedAt"));
//   };
//
// Member types and what they mean:
//   std::string, bool, int32_t, int64_t, double   written unless empty (false and 0 are empty);
//                                                 integers read exactly from the literal text
//   openapi::Bytes                                base64 text; written unless empty
//   openapi::DateTime                             always written; checked when not zero
//   std::optional<openapi::DateTime>              written and checked when present
//   std::optional<R>, std::shared_ptr<R>          nested record R, written and checked when present
//   std::optional<E>                              enumeration value, checked against E's values
//   std::optional<std::vector<X>>                 always written, null when absent; X is a string,
//                                                 number, std::optional<R> or std::optional<E>
//                                                 (an absent element is null)
//   MapType<R>, ListType<R>                       written unless empty; checked by their Validate
//   StringMap, std::map<std::string, std::string> written unless empty; no check
// Reading matches members by key, exactly or else without regard to ASCII case; members without
// a field are ignored; the later of duplicate members wins; null leaves a field empty.
// Field flags: kReadOnly (refused by ContextValidate in a request), kSecret (the field is left
// out of the record's %v and %+v text, so no error text or log line made from it shows it).
//
// A record whose JSON differs may define
//   base::Status ReadJSON(const json::Value&);  base::Status WriteJSON(json::Writer&) const;
// and, for its byte form, base::Status UnmarshalJSON(std::string_view); the engine then uses
// them wherever the record is read or written. It may add base::Status ReadJSON(json::Reader&)
// to be read straight from the text; without it, a body read with the reader hands it the DOM of
// its value. EncodeMembers and DecodeFields serve such readers and writers.
//
// For other layers: EncodeJSON / DecodeJSON (any record or value, on json::Writer and on the
// json::Value DOM or json::Reader; the writer's escape_html setting is the caller's choice: on
// for MarshalBinary, off for request bodies), Marshal / Unmarshal (whole texts), MarshalBinary
// of a possibly absent record; DecodeFirstValue reads the first JSON value of a body straight
// into a record as a stream reader does (json_input.h). Validation failures: validation.h; formats:
// formats.h; enumerations: enum.h.
//
// The three APIs share these rules; the one switch between them is the enumerations' Pointer
// (PointerEnum in the workload API, Enum in the networking and object storage APIs).
//
// Compile cost: a record tree instantiates a lot. All of a record's engine code is reached
// through the members of Record<T>, so a topic header may declare
//   extern template class openapi::Record<V1Workload>;     (at namespace veltorune scope)
// and its .cc define `template class openapi::Record<V1Workload>;` to compile it once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/format.h"
#include "base/result.h"
#include "json/json.h"
#include "json/reader.h"
#include "openapi/base64.h"
#include "openapi/datetime.h"
#include "openapi/enum.h"
#include "openapi/formats.h"
#include "openapi/json_input.h"
#include "openapi/validation.h"

namespace veltorune::openapi {

// Field flags.
inline constexpr unsigned kReadOnly = 1u << 0;  // set by the API; refused in a request
inline constexpr unsigned kSecret = 1u << 1;    // left out of the record's %v and %+v text

template <class R, class M>
struct FieldDef {
  using member_type = M;
  std::string_view key;  // JSON key
  M R::*member;
  std::string_view name;  // the field's name in the %+v text
  unsigned flags = 0;
};

template <class R, class M>
constexpr FieldDef<R, M> Field(std::string_view key, M R::*member, std::string_view name,
                               unsigned flags = 0) {
  return {key, member, name, flags};
}

template <class... F>
constexpr std::tuple<F...> Fields(F... fields) {
  return std::tuple<F...>(fields...);
}

// Raw bytes; JSON carries them as standard base64 text with padding.
struct Bytes : std::string {
  using std::string::string;
  Bytes() = default;
  Bytes(std::string s) : std::string(std::move(s)) {}  // NOLINT: bytes are a string of octets

  friend void AppendFormat(std::string& out, const Bytes& b, const base::FormatSpec&) {
    out += EncodeBase64(b);
  }
};

template <class T>
class Record;

namespace internal {

using base::internal::IsOptional;
template <class T>
using IsShared = base::internal::IsSharedPtr<T>;
// A list field: std::optional<std::vector<X>>.
template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<std::optional<std::vector<T>>> : std::true_type {};

template <class T>
concept Reference = IsOptional<T>::value || IsShared<T>::value;
template <class T>
concept Text = std::is_convertible_v<const T&, const std::string&>;  // strings, enums, bytes
template <class T>
concept Integer = std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>;
template <class T>
concept MapLike = requires {
  typename T::key_type;
  typename T::mapped_type;
}
&&std::derived_from<T, std::map<std::string, typename T::mapped_type>>;
template <class T>
concept VectorLike = requires {
  typename T::value_type;
}
&&std::derived_from<T, std::vector<typename T::value_type>>;
template <class T>
concept IsRecord = requires {
  T::kFields;
};
template <class T>
concept IsEnumeration = std::derived_from<T, EnumBase>;
// A record on Record<T>, whose engine work is reached through its members.
template <class T>
concept EngineRecord = std::derived_from<T, Record<T>>;
template <class T>
concept CustomJSON = requires(T& t, const T& c, const json::Value& v, json::Writer& w) {
  { t.ReadJSON(v) } -> std::same_as<base::Status>;
  { c.WriteJSON(w) } -> std::same_as<base::Status>;
};
// A custom type that also reads itself from the pull reader; one without it reads a DOM of its
// value.
template <class T>
concept ReaderJSON = requires(T& t, json::Reader& r) {
  { t.ReadJSON(r) } -> std::same_as<base::Status>;
};
template <class T>
concept Checked = requires(const T& t, const FormatRegistry* f, const base::ContextPtr& c) {
  { t.Validate(f) } -> std::convertible_to<base::ErrorPtr>;
  { t.ContextValidate(c, f) } -> std::convertible_to<base::ErrorPtr>;
};

template <class>
inline constexpr bool kAlwaysFalse = false;

template <class T>
struct IsStdVector : std::false_type {};
template <class T>
struct IsStdVector<std::vector<T>> : std::true_type {};

// Records and enumerations are held as optionals, lists as optional vectors, so that absent and
// empty stay apart.
template <class M>
constexpr bool FieldTypeAllowed() {
  return !IsRecord<M> && !IsEnumeration<M> && !IsStdVector<M>::value;
}

template <class T>
constexpr bool KeysAscending() {
  return std::apply(
      [](const auto&... f) {
        const std::string_view keys[] = {f.key..., ""};
        for (size_t i = 1; i < sizeof...(f); ++i) {
          if (!(keys[i - 1] < keys[i])) return false;
        }
        return true;
      },
      T::kFields);
}

template <class T>
constexpr bool FieldTypesAllowed() {
  return std::apply(
      [](const auto&... f) {
        return (FieldTypeAllowed<typename std::remove_cvref_t<decltype(f)>::member_type>() && ...);
      },
      T::kFields);
}

template <class T>
constexpr const auto& FieldsOf() {
  static_assert(KeysAscending<T>(),
                "a record's fields must stand in ascending byte order of their JSON keys");
  static_assert(FieldTypesAllowed<T>(),
                "hold nested records and enumeration values as std::optional<X>, lists as "
                "std::optional<std::vector<X>>");
  return T::kFields;
}

template <class T>
constexpr size_t FieldCount() {
  return std::tuple_size_v<std::remove_cvref_t<decltype(T::kFields)>>;
}

template <class T>
constexpr auto KeysOf() {
  return std::apply(
      [](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.key...}; },
      FieldsOf<T>());
}

// A record's keys grouped by length: a member name is matched against the keys of its length
// alone, each group in field order.
struct KeyIndex {
  const std::string_view* keys;  // in field order
  const uint8_t* by_length;      // field indices, by key length, else in field order
  const uint8_t* first;          // by_length[first[n] .. first[n + 1]]: the keys of length n
  size_t max_length;
};

template <class T>
struct KeyTable {
  static constexpr auto kKeys = KeysOf<T>();
  static_assert(kKeys.size() < 256, "a record has fewer than 256 fields");
  static constexpr size_t kMaxLength = [] {
    size_t m = 0;
    for (const auto key : kKeys) m = key.size() > m ? key.size() : m;
    return m;
  }();
  static constexpr auto kFirst = [] {
    std::array<uint8_t, kMaxLength + 2> first{};
    for (const auto key : kKeys) ++first[key.size() + 1];
    for (size_t n = 1; n < first.size(); ++n)
      first[n] = static_cast<uint8_t>(first[n] + first[n - 1]);
    return first;
  }();
  static constexpr auto kByLength = [] {
    std::array<uint8_t, kKeys.size() + 1> order{};  // one spare: never empty
    auto next = kFirst;
    for (size_t i = 0; i < kKeys.size(); ++i)
      order[next[kKeys[i].size()]++] = static_cast<uint8_t>(i);
    return order;
  }();
  static constexpr KeyIndex kIndex{kKeys.data(), kByLength.data(), kFirst.data(), kMaxLength};
};

// Non-template helpers (record.cc).
constexpr size_t kNoField = static_cast<size_t>(-1);
// The index of the key that `member` matches exactly, else the first it matches without regard
// to ASCII case, else kNoField.
size_t MatchField(const std::string_view* keys, size_t n, std::string_view member);
size_t MatchField(const KeyIndex& index, std::string_view member);
base::ErrorPtr TypeError(const json::Value& v, std::string_view key, std::string_view type);
base::ErrorPtr TypeError(json::Kind kind, std::string_view key, std::string_view type);
base::ErrorPtr ValueError(std::string_view key, base::ErrorPtr cause);
base::ErrorPtr CheckDateTime(std::string_view key, const DateTime& t,
                             const FormatRegistry* formats);
void AppendAddress(std::string& out, const void* p);
std::string GoStyleTypeName(const std::type_info& type);
std::string_view TrimNul(std::string_view data);
std::string ElementLabel(std::string_view key, size_t index);

template <class T>
constexpr std::string_view TypeLabel() {
  if constexpr (std::is_same_v<T, bool>)
    return "bool";
  else if constexpr (std::is_same_v<T, int32_t>)
    return "int32";
  else if constexpr (std::is_same_v<T, int64_t>)
    return "int64";
  else if constexpr (std::is_floating_point_v<T>)
    return "float64";
  else if constexpr (std::is_same_v<T, DateTime>)
    return "date-time";
  else if constexpr (std::is_same_v<T, Bytes>)
    return "base64 bytes";
  else if constexpr (Text<T>)
    return "string";
  else if constexpr (MapLike<T>)
    return "map";
  else if constexpr (VectorLike<T>)
    return "array";
  else
    return "object";
}

// ---- zero values: what "empty" means for writing, for read-only checks and for required
// map entries.

template <class T>
bool IsZero(const T& v);

template <class T>
bool FieldsZero(const T& rec) {
  return std::apply([&](const auto&... f) { return (IsZero(rec.*(f.member)) && ...); },
                    FieldsOf<T>());
}

template <class T>
bool IsZero(const T& v) {
  if constexpr (Reference<T>) {
    return !v;
  } else if constexpr (std::is_same_v<T, DateTime>) {
    return v.IsZero();
  } else if constexpr (std::is_arithmetic_v<T>) {
    return v == T{};
  } else if constexpr (Text<T> || MapLike<T> || VectorLike<T>) {
    return v.empty();
  } else if constexpr (IsRecord<T>) {
    return FieldsZero(v);
  } else {
    static_assert(kAlwaysFalse<T>, "no zero value for this member type");
  }
}

// Lists and date-times held by value are written even when empty.
template <class M>
inline constexpr bool kWrittenAlways = IsList<M>::value || std::is_same_v<M, DateTime>;

// ---- writing

template <class T>
base::Status Encode(json::Writer& w, const T& v);

template <class T>
base::Status EncodeMembers(json::Writer& w, const T& rec) {
  base::Status st;
  std::apply(
      [&](const auto&... f) {
        [[maybe_unused]] const auto one = [&](const auto& field) {
          const auto& value = rec.*(field.member);
          using M = std::remove_cvref_t<decltype(value)>;
          if (st || (!kWrittenAlways<M> && IsZero(value))) return;
          w.Key(field.key);
          st = Encode(w, value);
        };
        (one(f), ...);
      },
      FieldsOf<T>());
  return st;
}

template <class T>
base::Status EncodeObject(json::Writer& w, const T& rec) {
  w.BeginObject();
  if (auto st = internal::EncodeMembers(w, rec)) return st;
  w.EndObject();
  return nullptr;
}

template <class T>
base::Status Encode(json::Writer& w, const T& v) {
  if constexpr (Reference<T>) {
    if (!v) {
      w.Null();
      return nullptr;
    }
    return Encode(w, *v);
  } else if constexpr (EngineRecord<T>) {
    return v.EncodeRecordJSON(w);
  } else if constexpr (CustomJSON<T>) {
    return v.WriteJSON(w);
  } else if constexpr (std::is_same_v<T, DateTime>) {
    w.String(v.String());
  } else if constexpr (std::is_same_v<T, Bytes>) {
    w.String(EncodeBase64(v));
  } else if constexpr (std::is_same_v<T, bool>) {
    w.Bool(v);
  } else if constexpr (Integer<T>) {
    w.Int(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    auto text = json::FormatDouble(v);
    if (!text.ok()) return text.error();
    w.Number(*text);
  } else if constexpr (Text<T>) {
    w.String(v);
  } else if constexpr (MapLike<T>) {
    w.BeginObject();
    for (const auto& [key, value] : v) {  // std::map: ascending byte order of the keys
      w.Key(key);
      if (auto st = Encode(w, value)) return st;
    }
    w.EndObject();
  } else if constexpr (VectorLike<T>) {
    w.BeginArray();
    for (const auto& e : v) {
      if (auto st = Encode(w, e)) return st;
    }
    w.EndArray();
  } else if constexpr (IsRecord<T>) {
    return EncodeObject(w, v);
  } else {
    static_assert(kAlwaysFalse<T>, "no JSON form for this member type");
  }
  return nullptr;
}

// ---- reading, from the DOM or straight from the text with json::Reader: the same steps and
// the same failures either way. From the reader a failure may leave the value it was in unread;
// DecodeFirstValue takes the rest and tells a malformed text from a wrong type.

template <class T>
base::Status Decode(const json::Value& v, T& out, std::string_view key);
template <class T>
base::Status Decode(json::Reader& r, T& out, std::string_view key);

// Each record reads its fields through a table of small readers, one per field, that hand the
// member to the reader of its type; the loop over an object's members is one function shared by
// every record (record.cc), and the reader of a member type is one function shared by every field
// of that type, so that reading a body runs the same few functions whichever records it holds.
template <class Source>
using FieldReader = base::Status (*)(Source& v, void* record);

// The reader of one member type, kept out of line so that every field of that type shares it.
template <class Source, class M>
[[gnu::noinline]] base::Status DecodeMember(Source& v, M& member, std::string_view key) {
  return Decode(v, member, key);
}

template <class T, class Source, size_t I>
base::Status ReadFieldAt(Source& v, void* record) {
  constexpr auto field = std::get<I>(T::kFields);
  return DecodeMember(v, static_cast<T*>(record)->*(field.member), field.key);
}

template <class T, class Source, size_t... I>
constexpr std::array<FieldReader<Source>, sizeof...(I) + 1> FieldReadersOf(
    std::index_sequence<I...>) {
  return {&ReadFieldAt<T, Source, I>..., nullptr};  // one spare: never empty
}

template <class T, class Source>
inline constexpr auto kFieldReaders =
    FieldReadersOf<T, Source>(std::make_index_sequence<FieldCount<T>()>{});

// An object's members in document order, so that the later of duplicates is read last and wins;
// null reads nothing.
base::Status DecodeFieldTable(const json::Value& v, void* record, const KeyIndex& index,
                              const FieldReader<const json::Value>* readers, std::string_view key);
base::Status DecodeFieldTable(json::Reader& r, void* record, const KeyIndex& index,
                              const FieldReader<json::Reader>* readers, std::string_view key);

template <class T>
base::Status DecodeFields(const json::Value& v, T& rec, std::string_view key) {
  return DecodeFieldTable(v, &rec, KeyTable<T>::kIndex, kFieldReaders<T, const json::Value>.data(),
                          key);
}

template <class T>
base::Status DecodeFields(json::Reader& r, T& rec, std::string_view key) {
  return DecodeFieldTable(r, &rec, KeyTable<T>::kIndex, kFieldReaders<T, json::Reader>.data(), key);
}

template <class T>
base::Result<T> ReadText(std::string_view text) {
  if constexpr (std::is_same_v<T, DateTime>) {
    return DateTime::Parse(text);
  } else {
    auto bytes = DecodeBase64(text);
    if (!bytes.ok()) return bytes.error();
    return Bytes(std::move(*bytes));
  }
}

// Numbers are converted once from their literal text; integers exactly (no fraction, no
// exponent, within range).
template <class T>
base::Result<T> ReadNumber(std::string_view text) {
  if constexpr (std::is_same_v<T, int32_t>) {
    return json::ParseInt32(text);
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return json::ParseInt64(text);
  } else {
    static_assert(std::is_same_v<T, double>, "numbers are int32_t, int64_t or double");
    return json::ParseDouble(text);
  }
}

template <class T>
base::Status Convert(base::Result<T> value, T& out, std::string_view key) {
  if (!value.ok()) return ValueError(key, value.error());
  out = std::move(*value);
  return nullptr;
}

template <class T>
base::Status Decode(const json::Value& v, T& out, std::string_view key) {
  if constexpr (IsOptional<T>::value) {
    if (v.is_null()) {
      out.reset();
      return nullptr;
    }
    out.emplace();
    return Decode(v, *out, key);
  } else if constexpr (IsShared<T>::value) {
    if (v.is_null()) {
      out.reset();
      return nullptr;
    }
    auto fresh = std::make_shared<typename T::element_type>();
    if (auto st = Decode(v, *fresh, key)) return st;
    out = std::move(fresh);
    return nullptr;
  } else if constexpr (EngineRecord<T>) {
    return out.DecodeRecordJSON(v, key);
  } else if constexpr (CustomJSON<T>) {
    return out.ReadJSON(v);
  } else {
    if (v.is_null()) {
      if constexpr (MapLike<T> || VectorLike<T> || std::is_same_v<T, Bytes>) out.clear();
      return nullptr;  // any other field keeps its value
    }
    if constexpr (std::is_same_v<T, DateTime> || std::is_same_v<T, Bytes>) {
      if (!v.is_string()) return TypeError(v, key, TypeLabel<T>());
      return Convert(ReadText<T>(v.string_value()), out, key);
    } else if constexpr (std::is_same_v<T, bool>) {
      if (!v.is_bool()) return TypeError(v, key, TypeLabel<T>());
      out = v.bool_value();
    } else if constexpr (std::is_arithmetic_v<T>) {
      if (!v.is_number()) return TypeError(v, key, TypeLabel<T>());
      return Convert(ReadNumber<T>(v.number_text()), out, key);
    } else if constexpr (Text<T>) {
      if (!v.is_string()) return TypeError(v, key, TypeLabel<T>());
      static_cast<std::string&>(out) = v.string_value();
    } else if constexpr (MapLike<T>) {
      if (!v.is_object()) return TypeError(v, key, TypeLabel<T>());
      out.clear();
      for (const auto& [name, value] : v.members()) {
        typename T::mapped_type entry{};
        if (auto st = Decode(value, entry, key)) return st;
        out.insert_or_assign(name, std::move(entry));  // the later duplicate wins
      }
    } else if constexpr (VectorLike<T>) {
      if (!v.is_array()) return TypeError(v, key, TypeLabel<T>());
      out.clear();
      out.reserve(v.items().size());
      for (const json::Value& item : v.items()) {
        typename T::value_type element{};
        if (auto st = Decode(item, element, key)) return st;
        out.push_back(std::move(element));
      }
    } else if constexpr (IsRecord<T>) {
      return internal::DecodeFields(v, out, key);
    } else {
      static_assert(kAlwaysFalse<T>, "no JSON form for this member type");
    }
    return nullptr;
  }
}

// A custom type from the reader: its reader form, else its DOM form on the value read whole.
template <class T>
base::Status DecodeCustom(json::Reader& r, T& out) {
  if constexpr (ReaderJSON<T>) {
    return out.ReadJSON(r);
  } else {
    auto dom = r.ReadValue();
    if (!dom.ok()) return dom.error();
    return out.ReadJSON(*dom);
  }
}

template <class T>
base::Status Decode(json::Reader& r, T& out, std::string_view key) {
  json::Kind kind;
  if (!r.Peek(kind)) return json::Reader::Malformed();
  const auto done = [&](bool ok) { return ok ? nullptr : json::Reader::Malformed(); };
  if constexpr (IsOptional<T>::value) {
    if (kind == json::Kind::kNull) {
      out.reset();
      return done(r.ReadNull());
    }
    out.emplace();
    return Decode(r, *out, key);
  } else if constexpr (IsShared<T>::value) {
    if (kind == json::Kind::kNull) {
      out.reset();
      return done(r.ReadNull());
    }
    auto fresh = std::make_shared<typename T::element_type>();
    if (auto st = Decode(r, *fresh, key)) return st;
    out = std::move(fresh);
    return nullptr;
  } else if constexpr (EngineRecord<T>) {
    return out.DecodeRecordJSON(r, key);
  } else if constexpr (CustomJSON<T>) {
    return DecodeCustom(r, out);
  } else {
    if (kind == json::Kind::kNull) {
      if constexpr (MapLike<T> || VectorLike<T> || std::is_same_v<T, Bytes>) out.clear();
      return done(r.ReadNull());  // any other field keeps its value
    }
    if constexpr (std::is_same_v<T, DateTime> || std::is_same_v<T, Bytes>) {
      if (kind != json::Kind::kString) return TypeError(kind, key, TypeLabel<T>());
      std::string_view s;
      if (!r.ReadString(s)) return json::Reader::Malformed();
      return Convert(ReadText<T>(s), out, key);
    } else if constexpr (std::is_same_v<T, bool>) {
      if (kind != json::Kind::kBool) return TypeError(kind, key, TypeLabel<T>());
      return done(r.ReadBool(out));
    } else if constexpr (std::is_arithmetic_v<T>) {
      if (kind != json::Kind::kNumber) return TypeError(kind, key, TypeLabel<T>());
      std::string_view literal;
      if (!r.ReadNumber(literal)) return json::Reader::Malformed();
      return Convert(ReadNumber<T>(literal), out, key);
    } else if constexpr (Text<T>) {
      if (kind != json::Kind::kString) return TypeError(kind, key, TypeLabel<T>());
      std::string_view s;
      if (!r.ReadString(s)) return json::Reader::Malformed();
      static_cast<std::string&>(out).assign(s);
    } else if constexpr (MapLike<T>) {
      if (kind != json::Kind::kObject) return TypeError(kind, key, TypeLabel<T>());
      r.BeginObject();
      out.clear();
      std::string_view name;
      while (r.NextMember(name)) {
        // The key is copied before the reader's buffer serves the value; the entry is read in
        // place, afresh for a later duplicate, which wins.
        auto [entry, fresh] = out.try_emplace(std::string(name));
        if (!fresh) entry->second = typename T::mapped_type{};
        if (auto st = Decode(r, entry->second, key)) return st;
      }
      return done(!r.failed());
    } else if constexpr (VectorLike<T>) {
      if (kind != json::Kind::kArray) return TypeError(kind, key, TypeLabel<T>());
      r.BeginArray();
      out.clear();
      while (r.NextItem()) {
        if (auto st = Decode(r, out.emplace_back(), key)) return st;
      }
      return done(!r.failed());
    } else if constexpr (IsRecord<T>) {
      return internal::DecodeFields(r, out, key);
    } else {
      static_assert(kAlwaysFalse<T>, "no JSON form for this member type");
    }
    return nullptr;
  }
}

// ---- checks

template <class T>
base::ErrorPtr ValidateOne(const T& v, const FormatRegistry* formats) {
  if constexpr (Checked<T>) {
    return v.Validate(formats);
  } else {
    return nullptr;
  }
}

template <class T>
base::ErrorPtr ContextValidateOne(const T& v, const base::ContextPtr& ctx,
                                  const FormatRegistry* formats) {
  if constexpr (Checked<T>) {
    return v.ContextValidate(ctx, formats);
  } else {
    return nullptr;
  }
}

// The elements of a list from index 0; absent ones are passed over; the first failure ends the
// walk, named "key.index".
template <class V, class Check>
base::ErrorPtr WalkList(std::string_view key, const std::vector<V>& list, const Check& check) {
  if constexpr (Reference<V>) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (!list[i]) continue;
      if (auto err = check(*list[i])) return NameFailure(std::move(err), ElementLabel(key, i));
    }
  }
  return nullptr;
}

template <class M>
base::ErrorPtr CheckField(std::string_view key, const M& v, const FormatRegistry* formats) {
  if constexpr (std::is_same_v<M, DateTime>) {
    return v.IsZero() ? nullptr : CheckDateTime(key, v, formats);
  } else if constexpr (std::is_same_v<M, std::optional<DateTime>>) {
    return v ? CheckDateTime(key, *v, formats) : nullptr;
  } else if constexpr (IsList<M>::value) {
    if (!v) return nullptr;
    return WalkList(key, *v, [&](const auto& e) { return ValidateOne(e, formats); });
  } else if constexpr (Reference<M>) {
    return v ? NameFailure(ValidateOne(*v, formats), key) : nullptr;
  } else {
    return NameFailure(ValidateOne(v, formats), key);
  }
}

template <class M>
base::ErrorPtr ContextCheckField(std::string_view key, unsigned flags, const M& v,
                                 const base::ContextPtr& ctx, bool request,
                                 const FormatRegistry* formats);

template <class T>
base::Status ValidateFields(const T& rec, const FormatRegistry* formats) {
  std::vector<base::ErrorPtr> failures;
  std::apply(
      [&](const auto&... f) {
        [[maybe_unused]] const auto one = [&](const auto& field) {
          if (auto err = CheckField(field.key, rec.*(field.member), formats)) {
            failures.push_back(std::move(err));
          }
        };
        (one(f), ...);
      },
      FieldsOf<T>());
  return Gather(std::move(failures));
}

template <class T>
base::Status ContextValidateFields(const T& rec, const base::ContextPtr& ctx,
                                   const FormatRegistry* formats) {
  const bool request = IsOperationRequest(ctx);
  std::vector<base::ErrorPtr> failures;
  std::apply(
      [&](const auto&... f) {
        [[maybe_unused]] const auto one = [&](const auto& field) {
          if (auto err = ContextCheckField(field.key, field.flags, rec.*(field.member), ctx,
                                           request, formats)) {
            failures.push_back(std::move(err));
          }
        };
        (one(f), ...);
      },
      FieldsOf<T>());
  return Gather(std::move(failures));
}

// ---- equality and text

template <class T>
bool Equal(const T& a, const T& b) {
  if constexpr (Reference<T>) {
    return a ? (b && Equal(*a, *b)) : !b;
  } else if constexpr (MapLike<T> || VectorLike<T>) {
    if (a.size() != b.size()) return false;
    auto i = a.begin();
    for (auto j = b.begin(); j != b.end(); ++i, ++j) {
      if constexpr (MapLike<T>) {
        if (i->first != j->first || !Equal(i->second, j->second)) return false;
      } else {
        if (!Equal(*i, *j)) return false;
      }
    }
    return true;
  } else {
    return a == b;  // records compare field by field (Record<T>)
  }
}

template <class T>
bool FieldsEqual(const T& a, const T& b) {
  return std::apply([&](const auto&... f) { return (Equal(a.*(f.member), b.*(f.member)) && ...); },
                    FieldsOf<T>());
}

template <class T>
void FormatRecord(std::string& out, const T& rec, const base::FormatSpec& spec);

// A value inside a record's text: references print as addresses, lists in brackets.
template <class T>
void FormatValue(std::string& out, const T& v, const base::FormatSpec& spec) {
  if constexpr (std::is_same_v<T, std::optional<DateTime>>) {
    out += v ? v->String() : "<nil>";
  } else if constexpr (IsList<T>::value) {
    if (v) {
      FormatValue(out, *v, spec);
    } else {
      out += "[]";
    }
  } else if constexpr (Reference<T>) {
    if (v) {
      AppendAddress(out, &*v);
    } else {
      out += "<nil>";
    }
  } else if constexpr (std::is_same_v<T, DateTime>) {
    out += v.String();
  } else if constexpr (std::is_same_v<T, Bytes>) {
    out += EncodeBase64(v);
  } else if constexpr (Text<T>) {
    out += static_cast<const std::string&>(v);
  } else if constexpr (std::is_arithmetic_v<T>) {
    base::AppendValue(out, v, base::FormatSpec{});
  } else if constexpr (MapLike<T> || VectorLike<T>) {
    out += MapLike<T> ? "map[" : "[";
    bool first = true;
    for (const auto& e : v) {
      if (!first) out += ' ';
      first = false;
      if constexpr (MapLike<T>) {
        out += e.first;
        out += ':';
        FormatValue(out, e.second, spec);
      } else {
        FormatValue(out, e, spec);
      }
    }
    out += ']';
  } else {
    base::FormatSpec inner = spec;
    inner.via_pointer = false;
    if constexpr (EngineRecord<T>) {
      v.AppendText(out, inner);
    } else {
      FormatRecord(out, v, inner);
    }
  }
}

// Go's %v and %+v of a record: "{...}", "&{...}" when reached through a pointer at the top,
// an address when reached through a pointer inside another value.
template <class T>
void FormatRecord(std::string& out, const T& rec, const base::FormatSpec& spec) {
  if (spec.via_pointer && spec.depth > 0) {
    AppendAddress(out, &rec);
    return;
  }
  if (spec.via_pointer) out += '&';
  out += '{';
  base::FormatSpec inner = spec;
  inner.via_pointer = false;
  inner.depth = spec.depth + 1;
  bool first = true;
  std::apply(
      [&](const auto&... f) {
        [[maybe_unused]] const auto one = [&](const auto& field) {
          if ((field.flags & kSecret) != 0) return;
          if (!first) out += ' ';
          first = false;
          if (spec.plus) {
            out += field.name;
            out += ':';
          }
          FormatValue(out, rec.*(field.member), inner);
        };
        (one(f), ...);
      },
      FieldsOf<T>());
  out += '}';
}

template <class T>
std::string ValueText(const T& v) {
  std::string out;
  base::FormatSpec spec;
  spec.depth = 1;
  FormatValue(out, v, spec);
  return out;
}

template <class M>
base::ErrorPtr ContextCheckField(std::string_view key, unsigned flags, const M& v,
                                 const base::ContextPtr& ctx, bool request,
                                 const FormatRegistry* formats) {
  if ((flags & kReadOnly) != 0 && request && !IsZero(v)) {
    return ReadOnlyError(key, kInBody, ValueText(v));
  }
  if constexpr (std::is_same_v<M, DateTime> || std::is_same_v<M, std::optional<DateTime>>) {
    return nullptr;
  } else if constexpr (IsList<M>::value) {
    if (!v) return nullptr;
    return WalkList(key, *v, [&](const auto& e) { return ContextValidateOne(e, ctx, formats); });
  } else if constexpr (Reference<M>) {
    return v ? NameFailure(ContextValidateOne(*v, ctx, formats), key) : nullptr;
  } else {
    return NameFailure(ContextValidateOne(v, ctx, formats), key);
  }
}

}  // namespace internal

// ---- the public engine

// Writes a record or any member value by the JSON rules.
template <class T>
base::Status EncodeJSON(json::Writer& w, const T& value) {
  return internal::Encode(w, value);
}

// Writes a record's members (no braces), for records that write their own JSON.
template <class T>
base::Status EncodeMembers(json::Writer& w, const T& record) {
  return internal::EncodeMembers(w, record);
}

// Reads a record or any member value from the DOM by the JSON rules. On failure `out` may be
// partly written: read into a fresh value where that matters.
template <class T>
base::Status DecodeJSON(const json::Value& v, T& out) {
  return internal::Decode(v, out, "");
}

// Reads a record's fields from an object (null reads nothing), for records that read their own
// JSON.
template <class T>
base::Status DecodeFields(const json::Value& v, T& record) {
  return internal::DecodeFields(v, record, "");
}

// The same from the pull reader: the next value.
template <class T>
base::Status DecodeJSON(json::Reader& r, T& out) {
  return internal::Decode(r, out, "");
}
template <class T>
base::Status DecodeFields(json::Reader& r, T& record) {
  return internal::DecodeFields(r, record, "");
}

// Reads the first JSON value of `text` (json_input.h) into `out` straight from the text, with
// the answers of ParseFirstValue and DecodeJSON: the end-of-input failure for a blank text, the
// parser's error for a malformed one, else the first wrong type. A malformed text leaves `out`
// as a new value; a wrong type may leave it partly written.
template <class T>
base::Status DecodeFirstValue(std::string_view text, T& out) {
  return ReadFirstValue(
      text, [&](json::Reader& r) { return internal::Decode(r, out, ""); },
      [&](const base::Result<json::Value>& dom) {
        out = T{};
        return dom.ok() ? internal::Decode(*dom, out, "") : dom.error();
      });
}

template <class T>
base::Result<std::string> Marshal(const T& value, bool escape_html = true) {
  json::Writer w(escape_html);
  if (auto st = internal::Encode(w, value)) return st;
  return w.Take();
}

// Reads `text`, which must be one JSON value; `out` is replaced only on success.
template <class T>
base::Status Unmarshal(std::string_view text, T& out) {
  auto dom = json::Parse(text);
  if (!dom.ok()) return dom.error();
  T fresh{};
  if (auto st = internal::Decode(*dom, fresh, "")) return st;
  out = std::move(fresh);
  return nullptr;
}

// The method family every record has. Its members hold all of the engine's work on the record
// (nested records reach each other through them), so a models .cc may compile a record's code
// once with `template class openapi::Record<V1Workload>;` while its header declares
// `extern template class openapi::Record<V1Workload>;`.
template <class T>
class Record {
 public:
  // Null when the record passes, else one CompositeError. A null registry is the default one.
  base::Status Validate(const FormatRegistry* formats = nullptr) const;
  // The read-only checks (under a context marked by WithOperationRequest) and the nested
  // records' ContextValidate; null or one CompositeError.
  base::Status ContextValidate(const base::ContextPtr& ctx,
                               const FormatRegistry* formats = nullptr) const;
  // The JSON text with "<", ">" and "&" escaped.
  base::Result<std::string> MarshalBinary() const;
  // NUL bytes at either end are ignored; the record is replaced as a whole, only on success.
  base::Status UnmarshalBinary(std::string_view data);

  // The engine's entry points (EncodeJSON, DecodeJSON, ==, %v reach the record through them).
  base::Status EncodeRecordJSON(json::Writer& w) const;
  base::Status DecodeRecordJSON(const json::Value& v, std::string_view key);
  base::Status DecodeRecordJSON(json::Reader& r, std::string_view key);
  bool EqualTo(const T& other) const;
  void AppendText(std::string& out, const base::FormatSpec& spec) const;

  friend bool operator==(const T& a, const T& b) { return a.EqualTo(b); }
  friend void AppendFormat(std::string& out, const T& v, const base::FormatSpec& spec) {
    v.AppendText(out, spec);
  }
  friend std::string GoTypeName(const T&) {
    if constexpr (requires {
                    { T::TypeName() } -> std::convertible_to<std::string>;
                  }) {
      return T::TypeName();
    } else {
      return internal::GoStyleTypeName(typeid(T));
    }
  }

 private:
  const T& self() const { return static_cast<const T&>(*this); }
};

template <class T>
base::Status Record<T>::Validate(const FormatRegistry* formats) const {
  return internal::ValidateFields(self(), formats);
}

template <class T>
base::Status Record<T>::ContextValidate(const base::ContextPtr& ctx,
                                        const FormatRegistry* formats) const {
  return internal::ContextValidateFields(self(), ctx, formats);
}

template <class T>
base::Result<std::string> Record<T>::MarshalBinary() const {
  json::Writer w(/*escape_html=*/true);
  if (auto st = EncodeRecordJSON(w)) return st;
  return w.Take();
}

template <class T>
base::Status Record<T>::UnmarshalBinary(std::string_view data) {
  data = internal::TrimNul(data);
  T fresh{};
  base::Status st;
  if constexpr (requires {
                  { fresh.UnmarshalJSON(data) } -> std::same_as<base::Status>;
                }) {
    st = fresh.UnmarshalJSON(data);
  } else {
    auto dom = json::Parse(data);
    st = dom.ok() ? fresh.DecodeRecordJSON(*dom, "") : dom.error();
  }
  if (st) return st;
  static_cast<T&>(*this) = std::move(fresh);
  return nullptr;
}

template <class T>
base::Status Record<T>::EncodeRecordJSON(json::Writer& w) const {
  if constexpr (internal::CustomJSON<T>) {
    return self().WriteJSON(w);
  } else {
    return internal::EncodeObject(w, self());
  }
}

template <class T>
base::Status Record<T>::DecodeRecordJSON(const json::Value& v, std::string_view key) {
  if constexpr (internal::CustomJSON<T>) {
    return static_cast<T&>(*this).ReadJSON(v);
  } else {
    return internal::DecodeFields(v, static_cast<T&>(*this), key);
  }
}

template <class T>
base::Status Record<T>::DecodeRecordJSON(json::Reader& r, std::string_view key) {
  if constexpr (internal::CustomJSON<T>) {
    return internal::DecodeCustom(r, static_cast<T&>(*this));
  } else {
    return internal::DecodeFields(r, static_cast<T&>(*this), key);
  }
}

template <class T>
bool Record<T>::EqualTo(const T& other) const {
  return internal::FieldsEqual(self(), other);
}

template <class T>
void Record<T>::AppendText(std::string& out, const base::FormatSpec& spec) const {
  internal::FormatRecord(out, self(), spec);
}

// MarshalBinary of a record that may be absent: empty bytes for an absent one.
template <class T>
base::Result<std::string> MarshalBinary(const T* record) {
  if (record == nullptr) return std::string();
  return record->MarshalBinary();
}

// A string map: no check of its own.
class StringMap : public std::map<std::string, std::string> {
 public:
  using std::map<std::string, std::string>::map;

  base::ErrorPtr Validate(const FormatRegistry* = nullptr) const { return nullptr; }
  base::ErrorPtr ContextValidate(const base::ContextPtr&, const FormatRegistry* = nullptr) const {
    return nullptr;
  }
  friend void AppendFormat(std::string& out, const StringMap& m, const base::FormatSpec& spec) {
    internal::FormatValue(out, m, spec);
  }
};

// A map from names to records held by value; the key names the item.
template <class V>
class MapType : public std::map<std::string, V> {
 public:
  using std::map<std::string, V>::map;

  // Each entry: an empty record fails as required (602, named by its key), then the record's
  // own Validate, named by the key. The first failure is returned; no composite of its own.
  base::ErrorPtr Validate(const FormatRegistry* formats = nullptr) const {
    for (const auto& [key, value] : *this) {
      if (internal::IsZero(value)) return RequiredError(key, kInBody, internal::ValueText(value));
      if (auto err = value.Validate(formats)) return NameFailure(std::move(err), key);
    }
    return nullptr;
  }
  // Each value's ContextValidate; the first failure as it is.
  base::ErrorPtr ContextValidate(const base::ContextPtr& ctx,
                                 const FormatRegistry* formats = nullptr) const {
    for (const auto& entry : *this) {
      if (auto err = entry.second.ContextValidate(ctx, formats)) return err;
    }
    return nullptr;
  }
  friend void AppendFormat(std::string& out, const MapType& m, const base::FormatSpec& spec) {
    internal::FormatValue(out, m, spec);
  }
};

// A list of optional records, written only when it has elements.
template <class V>
class ListType : public std::vector<std::optional<V>> {
 public:
  using std::vector<std::optional<V>>::vector;

  // Present elements in order; the first failure, named by its index alone.
  base::ErrorPtr Validate(const FormatRegistry* formats = nullptr) const {
    return Walk([&](const V& v) { return v.Validate(formats); });
  }
  base::ErrorPtr ContextValidate(const base::ContextPtr& ctx,
                                 const FormatRegistry* formats = nullptr) const {
    return Walk([&](const V& v) { return v.ContextValidate(ctx, formats); });
  }
  friend void AppendFormat(std::string& out, const ListType& l, const base::FormatSpec& spec) {
    internal::FormatValue(out, l, spec);
  }

 private:
  template <class Check>
  base::ErrorPtr Walk(const Check& check) const {
    return internal::WalkList("", *this, check);
  }
};

}  // namespace veltorune::openapi
