/*
 * Converts typed values to JSON text and back, with the type steering both directions. Encoding
 * walks the value recursively through Write and takes the finished text from the writer at the
 * end. Decoding parses the text into a tree first, then Reader walks that tree and the expected
 * type side by side, carrying a path so that a message can name the place. Both directions stop at
 * the first error. A dynamic type is settled during decoding, from a type given next to the value.
 */
#include <cmath>

#include "json/json.h"
#include "sdk/codec.h"

namespace veltorune::sdk {
namespace {

using Kind = Type::Kind;

// Unknown and null are settled before the switch, so a null of any type becomes JSON null. After
// an error the writer holds half a document, which EncodeJson drops by returning the error instead
// of taking the text.
base::Status Write(json::Writer& w, const Value& v) {
  if (v.is_unknown()) return base::NewError("value is not known");
  if (v.is_null()) {
    w.Null();
    return nullptr;
  }
  switch (v.type().kind()) {
    case Kind::kString:
      w.String(v.str());
      return nullptr;
    case Kind::kBool:
      w.Bool(v.boolean());
      return nullptr;
    case Kind::kNumber:
      // JSON has no literal for NaN or an infinity, so a double in that state is refused before
      // its text reaches the writer.
      if (v.number().form() == Number::Form::kDouble && !std::isfinite(v.number().ToDouble())) {
        return base::NewError("value must be a finite number");
      }
      w.Number(v.number().Text());
      return nullptr;
    case Kind::kList:
    case Kind::kSet:
      w.BeginArray();
      for (const auto& e : v.items()) {
        if (auto st = Write(w, e)) return st;
      }
      w.EndArray();
      return nullptr;
    case Kind::kMap:
      w.BeginObject();
      for (const auto& [k, e] : v.entries()) {
        w.Key(k);
        if (auto st = Write(w, e)) return st;
      }
      w.EndObject();
      return nullptr;
    case Kind::kObject:
      w.BeginObject();
      // An object's values carry no names of their own: value i belongs to name i of the type, so
      // the two lists must agree in order and length.
      for (size_t i = 0; i < v.attrs().size(); ++i) {
        w.Key(v.type().attrs()[i].first);
        if (auto st = Write(w, v.attrs()[i])) return st;
      }
      w.EndObject();
      return nullptr;
    case Kind::kDynamic:
      w.Null();
      return nullptr;
  }
  return nullptr;
}

class Reader {
 public:
  explicit Reader(const JsonDecodeOptions& o) : opts_(o) {}

  base::Result<Value> Read(const json::Value& j, const Type& t, const Path& path) {
    // Null is accepted before the kind is looked at, so it also passes for a dynamic type without
    // the "type" and "value" members.
    if (j.is_null()) return Value::Null(t);
    switch (t.kind()) {
      case Kind::kString:
        if (j.is_string()) return Value::String(j.string_value());
        // Numbers and booleans are accepted where a string is wanted: true becomes the text
        // "true", and a number is taken by its text, not through a double.
        if (j.is_number()) return Value::String(j.number_text());
        if (j.is_bool()) return Value::String(j.bool_value() ? "true" : "false");
        return Fail(path, "string is required");
      case Kind::kNumber: {
        if (!j.is_number() && !j.is_string()) return Fail(path, "number is required");
        auto n = Number::Parse(j.is_number() ? j.number_text() : j.string_value());
        if (!n.ok()) return Fail(path, n.error()->Message());
        return Value::NumberVal(std::move(*n));
      }
      case Kind::kBool:
        if (j.is_bool()) return Value::Bool(j.bool_value());
        // Only these exact spellings count; "True" or "1" ends in the error below.
        if (j.is_string() && (j.string_value() == "true" || j.string_value() == "false")) {
          return Value::Bool(j.string_value() == "true");
        }
        return Fail(path, "bool is required");
      case Kind::kList:
      case Kind::kSet: {
        if (!j.is_array()) return Fail(path, "array is required");
        ValueList items;
        items.reserve(j.items().size());
        for (size_t i = 0; i < j.items().size(); ++i) {
          auto e = Read(j.items()[i], t.elem(), path.Index(static_cast<int64_t>(i)));
          if (!e.ok()) return e;
          items.push_back(std::move(*e));
        }
        if (t.kind() == Kind::kSet) return Value::SetOfType(t, std::move(items));
        return Value::ListOfType(t, std::move(items));
      }
      case Kind::kMap: {
        if (!j.is_object()) return Fail(path, "object is required");
        ValueMap entries;
        for (const auto& [k, e] : j.members()) {
          auto ev = Read(e, t.elem(), path.Key(k));
          if (!ev.ok()) return ev;
          entries.emplace_back(k, std::move(*ev));
        }
        return Value::MapOfType(t, std::move(entries));
      }
      case Kind::kObject: {
        if (!j.is_object()) return Fail(path, "object is required");
        ValueList attrs;
        attrs.reserve(t.attrs().size());
        // Starting from typed nulls puts the result in the type's order and lets the JSON leave
        // attributes out: for attributes a and b, {"b": 1} gives null, then 1.
        for (const auto& [name, at] : t.attrs()) attrs.push_back(Value::Null(at));
        for (const auto& [k, e] : j.members()) {
          const int idx = t.AttrIndex(k);
          if (idx < 0) {
            if (opts_.ignore_unknown_attributes) continue;
            return Fail(path, base::Sprintf("unsupported attribute %q", k));
          }
          auto ev = Read(e, t.attrs()[static_cast<size_t>(idx)].second, path.Attr(k));
          if (!ev.ok()) return ev;
          attrs[static_cast<size_t>(idx)] = std::move(*ev);
        }
        return Value::ObjectFromList(t, std::move(attrs));
      }
      case Kind::kDynamic: {
        const json::Value* tv = j.Find("type");
        const json::Value* vv = j.Find("value");
        if (!j.is_object() || tv == nullptr || vv == nullptr) {
          return Fail(path, "dynamic value must have \"type\" and \"value\"");
        }
        // FromJson takes text, so the parsed type is serialized again. The value is then read at
        // the same path, and messages do not mention the wrapper.
        auto dt = Type::FromJson(json::Serialize(*tv));
        if (!dt.ok()) return Fail(path, dt.error()->Message());
        return Read(*vv, *dt, path);
      }
    }
    return Fail(path, "unsupported type");
  }

 private:
  static base::ErrorPtr Fail(const Path& path, std::string_view what) {
    // The root is handled first because substr(1) on an empty string would throw.
    if (path.empty()) return base::Errorf("%s", std::string(what));
    return base::Errorf("%s: %s", path.String().substr(1), std::string(what));
  }
  JsonDecodeOptions opts_;
};

}  // namespace

base::Result<std::string> EncodeJson(const Value& v) {
  json::Writer w(false);
  if (auto st = Write(w, v)) return st;
  return w.Take();
}

base::Result<Value> DecodeJson(std::string_view text, const Type& type,
                               const JsonDecodeOptions& options) {
  json::ParseOptions po;
  // The limit also bounds the recursion of Read, since a nested call there steps into a child of
  // the parsed tree.
  po.max_depth = 128;
  auto doc = json::Parse(text, po);
  if (!doc.ok()) return doc.error();
  return Reader(options).Read(*doc, type, Path());
}

}  // namespace veltorune::sdk
