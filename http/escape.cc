/*
 * Escapes text byte by byte for use in a URL: both kinds of escaping share one loop, where the
 * mode decides which extra characters stay and how a blank is written, and the form encoder builds
 * on the query kind.
 */
#include "http/escape.h"

namespace veltorune::http {
namespace {

enum class Mode { kPathSegment, kQueryComponent };

bool Unreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// These stay readable in a path segment only; in a query "&", "=" and "+" have a meaning of their
// own, so there "+" becomes "%2B".
bool KeepInSegment(char c) {
  switch (c) {
    case '$':
    case '&':
    case '+':
    case ':':
    case '=':
    case '@':
      return true;
    default:
      return false;
  }
}

void AppendEscaped(std::string& out, std::string_view s, Mode mode) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.reserve(out.size() + s.size());
  for (const char c : s) {
    if (Unreserved(c) || (mode == Mode::kPathSegment && KeepInSegment(c))) {
      out += c;
    } else if (c == ' ' && mode == Mode::kQueryComponent) {
      out += '+';
    } else {
      // Unsigned first, since a negative char would give a negative table index. "/" is 0x2F: 2
      // and 15 give "%2F".
      const auto b = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
}

std::string Escape(std::string_view s, Mode mode) {
  std::string out;
  AppendEscaped(out, s, mode);
  return out;
}

}  // namespace

std::string PathEscape(std::string_view s) { return Escape(s, Mode::kPathSegment); }

void AppendPathEscaped(std::string& out, std::string_view s) {
  AppendEscaped(out, s, Mode::kPathSegment);
}

std::string QueryEscape(std::string_view s) { return Escape(s, Mode::kQueryComponent); }

std::string EncodeValues(const Values& values) {
  std::string out;
  for (const auto& [key, list] : values) {
    const std::string k = QueryEscape(key);
    for (const auto& v : list) {
      // Every pair writes at least "=", so a non-empty output means a pair came before, even one
      // with an empty key and value.
      if (!out.empty()) out += '&';
      out += k;
      out += '=';
      out += QueryEscape(v);
    }
  }
  return out;
}

}  // namespace veltorune::http
