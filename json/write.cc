/*
 * Produces JSON text by appending to one string, either from single Writer calls or from a whole
 * Value through Serialize. Values and keys pass through BeforeValue first, which decides on the
 * comma from two pieces of state: a stack with one entry per open container and a flag saying that
 * a key was just written. Strings and keys are then quoted and escaped by AppendString. The caller
 * keeps the order right: a key before each member's value, and an End call for each Begin.
 */
#include <array>
#include <cassert>
#include <cstring>

#include "base/utf8.h"
#include "json/json.h"

namespace veltorune::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendU(std::string& out, uint32_t cp) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
}

// Printable ASCII that needs no escape: kPlain[escape_html][c].
constexpr auto kPlain = [] {
  std::array<std::array<bool, 256>, 2> plain{};
  // Control characters and bytes from 0x80 up stay false, which stops a plain run so that they get
  // escaped or decoded; 0x7F counts as plain.
  for (int c = 0x20; c < 0x80; ++c) {
    plain[0][c] = c != '"' && c != '\\';
    plain[1][c] = plain[0][c] && c != '<' && c != '>' && c != '&';
  }
  return plain;
}();

}  // namespace

void AppendString(std::string& out, std::string_view s, bool escape_html) {
  const auto& plain = kPlain[escape_html ? 1 : 0];
  size_t start = 0;
  while (start < s.size() && plain[static_cast<unsigned char>(s[start])]) ++start;
  const size_t at = out.size();
  if (start == s.size()) {  // the usual case: written as it is, quotes and all at once
    // Fills the whole span with quotes, then copies the text over the middle: for ab, four quotes
    // become "ab" in quotes.
    out.append(s.size() + 2, '"');
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!s.empty()) std::memcpy(&out[at + 1], s.data(), s.size());
    return;
  }
  // Room for the text without escapes; the string grows further as they are added.
  out.reserve(at + s.size() + 2);
  out += '"';
  out.append(s.data(), start);
  for (size_t i = start; i < s.size();) {
    // A run of characters written as they are goes in at once.
    size_t run = i;
    while (run < s.size() && plain[static_cast<unsigned char>(s[run])]) ++run;
    if (run != i) {
      out.append(s.data() + i, run - i);
      i = run;
      continue;
    }
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '<':
        case '>':
        case '&':
          if (escape_html) {
            AppendU(out, c);
          } else {
            out += static_cast<char>(c);
          }
          break;
        default:
          if (c < 0x20) {
            AppendU(out, c);
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    uint32_t cp = 0;
    const size_t n = base::DecodeRune(s, i, &cp);
    if (n == 0) {
      out += "\\ufffd";  // invalid UTF-8 becomes the replacement character
      // Steps over one byte only, so a valid character right after a bad byte is kept, and two bad
      // bytes give two replacements.
      ++i;
      continue;
    }
    // U+2028 and U+2029 are legal in JSON but were line ends inside older JavaScript string
    // literals, so they are escaped whatever escape_html says.
    if (cp == 0x2028 || cp == 0x2029) {
      AppendU(out, cp);
    } else {
      out.append(s.substr(i, n));
    }
    i += n;
  }
  out += '"';
}

// A value after a key follows the colon and takes no comma. Otherwise the top entry of first_ is 1
// until the container has an element: in [1,2] the 1 finds 1 and clears it, the 2 finds 0 and
// writes the comma. At the top level the stack is empty and nothing is written.
void Writer::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (first_.back() == 0) out_ += ',';
    first_.back() = 0;
  }
}

Writer& Writer::BeginObject() {
  BeforeValue();
  out_ += '{';
  // Pushed after BeforeValue, which had to see the parent's entry, not this one.
  first_.push_back(1);
  return *this;
}

Writer& Writer::EndObject() {
  // Popping an empty stack is undefined, and the assert is gone in builds with NDEBUG, so Begin
  // and End calls must balance.
  assert(!first_.empty());
  first_.pop_back();
  out_ += '}';
  return *this;
}

Writer& Writer::BeginArray() {
  BeforeValue();
  out_ += '[';
  first_.push_back(1);
  return *this;
}

Writer& Writer::EndArray() {
  assert(!first_.empty());
  first_.pop_back();
  out_ += ']';
  return *this;
}

Writer& Writer::Key(std::string_view key) {
  BeforeValue();
  AppendString(out_, key, escape_html_);
  out_ += ':';
  // Makes the member's value skip the comma; the one between members was written before the key.
  after_key_ = true;
  return *this;
}

Writer& Writer::String(std::string_view s) {
  BeforeValue();
  AppendString(out_, s, escape_html_);
  return *this;
}

Writer& Writer::Number(std::string_view literal) {
  BeforeValue();
  out_.append(literal);
  return *this;
}

Writer& Writer::Int(int64_t v) { return Number(std::to_string(v)); }

Writer& Writer::Bool(bool b) {
  BeforeValue();
  out_ += b ? "true" : "false";
  return *this;
}

Writer& Writer::Null() {
  BeforeValue();
  out_ += "null";
  return *this;
}

// The text goes in unchecked and counts as one value for the commas.
Writer& Writer::Raw(std::string_view json_text) {
  BeforeValue();
  out_.append(json_text);
  return *this;
}

// Recurses once per nesting level, so the call stack grows with the depth of the value.
Writer& Writer::Write(const Value& v) {
  switch (v.kind()) {
    case Kind::kNull:
      return Null();
    case Kind::kBool:
      return Bool(v.bool_value());
    case Kind::kNumber:
      return Number(v.number_text());
    case Kind::kString:
      return String(v.string_value());
    case Kind::kArray:
      BeginArray();
      for (const Value& e : v.items()) Write(e);
      return EndArray();
    case Kind::kObject:
      BeginObject();
      for (const auto& [k, e] : v.members()) {
        Key(k);
        Write(e);
      }
      return EndObject();
  }
  return *this;
}

std::string Serialize(const Value& v, bool escape_html) {
  Writer w(escape_html);
  w.Write(v);
  return w.Take();
}

}  // namespace veltorune::json
