/*
 * Builds JSON values, looks up object members and turns number texts into C++ numbers and back. A
 * number stays as its literal text inside a value, so nothing is rounded until a caller picks
 * ParseInt32, ParseInt64 or ParseDouble. Those return an error where the text does not fit the
 * type, and FormatDouble makes the text for the opposite direction. Lookups return pointers into
 * the object itself, with null for a missing key.
 */
#include <charconv>
#include <cmath>
#include <limits>

#include "base/format.h"
#include "json/json.h"

namespace veltorune::json {

// Folds only A to Z, so "Name" equals "nAME" while bytes of non-ASCII letters must match exactly.
bool EqualFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

namespace {

// A JSON number's grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsIntegerLiteral(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  if (i >= s.size()) return false;
  // A leading zero must be the whole number: "0" and "-0" pass, "01" does not.
  if (s[i] == '0') return i + 1 == s.size();
  for (; i < s.size(); ++i) {
    // A point or an exponent ends up here too, so "1.0" and "1e3" are refused even though their
    // values are whole.
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

template <class T>
base::Result<T> ParseInteger(std::string_view text, const char* type) {
  if (!IsIntegerLiteral(text)) {
    return base::Errorf("cannot read number %s as %s", std::string(text), type);
  }
  T v{};
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  // The grammar has been checked, so what fails here is the range: 2147483648 as int32, for
  // example.
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) {
    return base::Errorf("cannot read number %s as %s: out of range", std::string(text), type);
  }
  return v;
}

}  // namespace

// The emplace indexes in these factories follow the order of the alternatives in v_ and must
// change with it.
Value Value::Bool(bool b) {
  Value v;
  v.v_.emplace<1>(b);
  return v;
}

// The literal is stored unchecked; the caller vouches that it is a JSON number.
Value Value::Number(std::string literal) {
  Value v;
  v.v_.emplace<2>(NumberText{std::move(literal)});
  return v;
}

Value Value::Int(int64_t i) { return Number(std::to_string(i)); }

Value Value::String(std::string s) {
  Value v;
  v.v_.emplace<3>(std::move(s));
  return v;
}

Value Value::MakeArray(Array items) {
  Value v;
  v.v_.emplace<4>(std::move(items));
  return v;
}

Value Value::MakeObject(Object members) {
  Value v;
  v.v_.emplace<5>(std::move(members));
  return v;
}

// Searches from the back so that the last duplicate wins: {"x":1,"x":2} gives 2.
const Value* Value::Find(std::string_view key) const {
  if (!is_object()) return nullptr;
  const Object& m = members();
  for (auto it = m.rbegin(); it != m.rend(); ++it) {
    if (it->first == key) return &it->second;
  }
  return nullptr;
}

// An exact match wins wherever it stands; only without one does the last member that matches apart
// from case count.
const Value* Value::FindFold(std::string_view key) const {
  if (const Value* v = Find(key)) return v;
  if (!is_object()) return nullptr;
  const Object& m = members();
  for (auto it = m.rbegin(); it != m.rend(); ++it) {
    if (EqualFoldAscii(it->first, key)) return &it->second;
  }
  return nullptr;
}

void Value::Set(std::string key, Value v) {
  Object& m = members();
  for (auto& member : m) {
    if (member.first == key) {
      member.second = std::move(v);
      return;
    }
  }
  m.emplace_back(std::move(key), std::move(v));
}

bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

base::Result<int32_t> ParseInt32(std::string_view text) {
  return ParseInteger<int32_t>(text, "int32");
}

base::Result<int64_t> ParseInt64(std::string_view text) {
  return ParseInteger<int64_t>(text, "int64");
}

base::Result<double> ParseDouble(std::string_view text) {
  double v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    return base::Errorf("cannot read number %s as float64: out of range", std::string(text));
  }
  // The pointer check refuses trailing text: "1.5x" stops at the x.
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) {
    return base::Errorf("cannot read number %s as float64", std::string(text));
  }
  return v;
}

base::Result<std::string> FormatDouble(double v) {
  // JSON has no literal for infinity or NaN.
  if (!std::isfinite(v)) {
    return base::Errorf("json: unsupported value: %s", base::FormatFloat(v, 'g'));
  }
  const double a = std::fabs(v);
  // Zero is kept out of the exponent form, which starts below 1e-6 and at 1e21.
  if (a != 0 && (a < 1e-6 || a >= 1e21)) {
    std::string s = base::FormatFloat(v, 'e');
    // Go writes e-07 as e-7.
    const size_t n = s.size();
    // In "1e-07" the zero at index 3 goes, giving "1e-7"; "1e-10" has no zero there and stays.
    if (n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') s.erase(n - 2, 1);
    return s;
  }
  return base::FormatFloat(v, 'f');
}

}  // namespace veltorune::json
