/*
 * Decodes JSON objects into records whose type is erased to void*: each member name is matched to
 * a field index, and the reader at that index writes the field. One path walks a parsed value, the
 * other pulls from a streaming reader, and both stop at the first failure with earlier fields
 * already written. The remaining helpers build error texts, check date-times and form labels.
 */
#include "openapi/record.h"

#include <cstdint>
#include <cstdio>

#include "base/bytes.h"

namespace veltorune::openapi::internal {
namespace {

std::string_view KindName(json::Kind kind) {
  switch (kind) {
    case json::Kind::kNull:
      return "null";
    case json::Kind::kBool:
      return "bool";
    case json::Kind::kNumber:
      return "number";
    case json::Kind::kString:
      return "string";
    case json::Kind::kArray:
      return "array";
    case json::Kind::kObject:
      return "object";
  }
  return "value";
}

}  // namespace

// The exact pass covers every key before case is ignored: with keys "id" and "ID", member "ID"
// gives 1, not 0.
size_t MatchField(const std::string_view* keys, size_t n, std::string_view member) {
  for (size_t i = 0; i < n; ++i) {
    if (keys[i] == member) return i;
  }
  for (size_t i = 0; i < n; ++i) {
    if (json::EqualFoldAscii(keys[i], member)) return i;
  }
  return kNoField;
}

size_t MatchField(const KeyIndex& index, std::string_view member) {
  const size_t n = member.size();
  // Must precede the lookups below, which read first[n + 1]; first therefore needs max_length + 2
  // entries.
  if (n > index.max_length) return kNoField;
  // Keys that match without regard to case have the same length.
  const uint8_t* begin = index.by_length + index.first[n];
  const uint8_t* end = index.by_length + index.first[n + 1];
  for (const uint8_t* i = begin; i != end; ++i) {
    if (base::SameBytes(index.keys[*i].data(), member.data(), n)) return *i;
  }
  for (const uint8_t* i = begin; i != end; ++i) {
    if (json::EqualFoldAscii(index.keys[*i], member)) return *i;
  }
  return kNoField;
}

// The record must be of the type the readers expect. Null leaves it untouched, unknown members are
// ignored, and a repeated member runs its reader again.
base::Status DecodeFieldTable(const json::Value& v, void* record, const KeyIndex& index,
                              const FieldReader<const json::Value>* readers, std::string_view key) {
  if (v.is_null()) return nullptr;
  if (!v.is_object()) return TypeError(v, key, "object");
  for (const auto& [name, value] : v.members()) {
    const size_t i = MatchField(index, name);
    if (i == kNoField) continue;
    if (auto st = readers[i](value, record)) return st;
  }
  return nullptr;
}

base::Status DecodeFieldTable(json::Reader& r, void* record, const KeyIndex& index,
                              const FieldReader<json::Reader>* readers, std::string_view key) {
  json::Kind kind;
  if (!r.Peek(kind)) return json::Reader::Malformed();
  if (kind == json::Kind::kNull) return r.ReadNull() ? nullptr : json::Reader::Malformed();
  if (kind != json::Kind::kObject) return TypeError(kind, key, "object");
  r.BeginObject();
  std::string_view name;
  while (r.NextMember(name)) {
    const size_t i = MatchField(index, name);
    if (i == kNoField) {
      // The unknown member's value has to be consumed before NextMember can go on.
      if (!r.Skip()) break;
      continue;
    }
    if (auto st = readers[i](r, record)) return st;
  }
  // The loop also ends on broken text, so failed() separates that from the object's end.
  return r.failed() ? json::Reader::Malformed() : nullptr;
}

base::ErrorPtr TypeError(const json::Value& v, std::string_view key, std::string_view type) {
  return TypeError(v.kind(), key, type);
}

base::ErrorPtr TypeError(json::Kind kind, std::string_view key, std::string_view type) {
  if (key.empty()) {
    return base::Errorf("json: cannot unmarshal %s into a value of type %s", KindName(kind), type);
  }
  return base::Errorf("json: cannot unmarshal %s into field %s of type %s", KindName(kind), key,
                      type);
}

base::ErrorPtr ValueError(std::string_view key, base::ErrorPtr cause) {
  if (key.empty()) return base::Errorf("json: %w", cause);
  return base::Errorf("json: field %s: %w", key, cause);
}

// Tests the text t prints, not the input it came from. A registry without "date-time" yields the
// unknown-format error rather than a pass.
base::ErrorPtr CheckDateTime(std::string_view key, const DateTime& t,
                             const FormatRegistry* formats) {
  std::string text = t.String();
  const std::optional<bool> ok = OrDefault(formats).Matches(kDateTimeFormat, text);
  if (!ok) return UnknownFormatError(kDateTimeFormat);
  if (!*ok) return FormatError(key, kInBody, kDateTimeFormat, std::move(text));
  return nullptr;
}

void AppendAddress(std::string& out, const void* p) {
  // "0x", two hex digits per pointer byte and the terminator: 19 bytes for 8-byte pointers.
  char buf[2 + 2 * sizeof(void*) + 1];
  std::snprintf(buf, sizeof buf, "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  out += buf;
}

std::string GoStyleTypeName(const std::type_info& type) {
  std::string name = base::Demangle(type.name());
  // Template names stay whole, since a "::" inside the arguments would mislead the search below.
  if (name.find('<') != std::string::npos) return name;
  const size_t last = name.rfind("::");
  if (last == std::string::npos) return name;
  const size_t before = name.rfind("::", last - 1);
  // Keeps only the innermost qualifier: "a::b::Record" has last = 4 and before = 1, so start = 3
  // and the result is "b.Record". With last at 0, last - 1 wraps and the search finds the same
  // "::" again, hence the extra test.
  const size_t start = before == std::string::npos || last == 0 ? 0 : before + 2;
  return name.substr(start, last - start) + "." + name.substr(last + 2);
}

// NULs between other bytes stay; the result views the caller's bytes, so it must not outlive them.
std::string_view TrimNul(std::string_view data) {
  while (!data.empty() && data.front() == '\0') data.remove_prefix(1);
  while (!data.empty() && data.back() == '\0') data.remove_suffix(1);
  return data;
}

// Key "items" with index 2 gives "items.2"; an empty key gives just "2".
std::string ElementLabel(std::string_view key, size_t index) {
  std::string label(key);
  if (!label.empty()) label += '.';
  label += std::to_string(index);
  return label;
}

}  // namespace veltorune::openapi::internal
