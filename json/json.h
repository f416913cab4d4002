// A small JSON DOM and writer. Numbers keep their literal text; object members keep document
// order (a later duplicate wins on lookup). Parse refuses malformed, too deep or too large input
// with an error. The writer takes member order from its caller and can escape "<", ">" and "&".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"

namespace veltorune::json {

enum class Kind : uint8_t { kNull, kBool, kNumber, kString, kArray, kObject };

class Value;
using Member = std::pair<std::string, Value>;
using Array = std::vector<Value>;
using Object = std::vector<Member>;

class Value {
 public:
  Value() = default;  // null
  static Value Bool(bool b);
  static Value Number(std::string literal);  // the caller vouches for valid number text
  static Value Int(int64_t v);
  static Value String(std::string s);
  static Value MakeArray(Array items = {});
  static Value MakeObject(Object members = {});

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::kNull; }
  bool is_bool() const { return kind() == Kind::kBool; }
  bool is_number() const { return kind() == Kind::kNumber; }
  bool is_string() const { return kind() == Kind::kString; }
  bool is_array() const { return kind() == Kind::kArray; }
  bool is_object() const { return kind() == Kind::kObject; }

  bool bool_value() const { return std::get<1>(v_); }
  const std::string& number_text() const { return std::get<2>(v_).text; }
  const std::string& string_value() const { return std::get<3>(v_); }
  const Array& items() const { return std::get<4>(v_); }
  Array& items() { return std::get<4>(v_); }
  const Object& members() const { return std::get<5>(v_); }
  Object& members() { return std::get<5>(v_); }

  // Member lookup on an object (null for other kinds). Find matches exactly; FindFold matches
  // exactly, else without regard to ASCII case. The last of duplicate members wins.
  const Value* Find(std::string_view key) const;
  const Value* FindFold(std::string_view key) const;
  // Replaces the member `key` or appends it.
  void Set(std::string key, Value v);

  friend bool operator==(const Value& a, const Value& b);  // structural, number text compared

 private:
  struct NumberText {
    std::string text;
    bool operator==(const NumberText&) const = default;
  };
  std::variant<std::monostate, bool, NumberText, std::string, Array, Object> v_;
};

// Whether a and b are equal without regard to ASCII letter case (how member keys match).
bool EqualFoldAscii(std::string_view a, std::string_view b);

struct ParseOptions {
  size_t max_depth = 512;                 // nesting of arrays and objects
  size_t max_bytes = 256u * 1024 * 1024;  // the plugin's message limit
};

// Parses one JSON text (surrounding white space allowed, nothing else after it).
base::Result<Value> Parse(std::string_view text, const ParseOptions& options = {});

// Exact conversions of number text. Int32/Int64 refuse fractions, exponents and values out of
// range ("1.5", "1e3", "2147483648"); Double converts the text once, correctly rounded.
base::Result<int32_t> ParseInt32(std::string_view number_text);
base::Result<int64_t> ParseInt64(std::string_view number_text);
base::Result<double> ParseDouble(std::string_view number_text);

// A float as Go's encoding/json writes it: shortest round trip, exponent form only below 1e-6
// and from 1e21. NaN and infinities have no JSON form and give an error.
base::Result<std::string> FormatDouble(double v);

// Appends s as a JSON string literal.
void AppendString(std::string& out, std::string_view s, bool escape_html);

// Streaming writer; commas and colons are placed for the caller.
class Writer {
 public:
  explicit Writer(bool escape_html = true) : escape_html_(escape_html) {}

  Writer& BeginObject();
  Writer& EndObject();
  Writer& BeginArray();
  Writer& EndArray();
  Writer& Key(std::string_view key);
  Writer& String(std::string_view s);
  Writer& Number(std::string_view literal);
  Writer& Int(int64_t v);
  Writer& Bool(bool b);
  Writer& Null();
  Writer& Raw(std::string_view json_text);  // an already encoded value
  Writer& Write(const Value& v);

  // Room for `bytes` of text, so that a text of about that size is written into one buffer.
  void Reserve(size_t bytes) { out_.reserve(bytes); }

  const std::string& str() const { return out_; }
  std::string Take() { return std::move(out_); }
  bool escape_html() const { return escape_html_; }

 private:
  void BeforeValue();

  std::string out_;
  // Per open container, 1 while nothing is written into it yet, else 0: a string of flags, so
  // that the first fifteen levels need no allocation.
  std::string first_;
  bool after_key_ = false;
  bool escape_html_;
};

std::string Serialize(const Value& v, bool escape_html = true);

}  // namespace veltorune::json
