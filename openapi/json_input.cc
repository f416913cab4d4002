#include "openapi/json_input.h"

namespace veltorune::openapi {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t SkipToSpace(std::string_view s, size_t i) {
  while (i < s.size() && !IsSpace(s[i])) ++i;
  return i;
}

// Index just past the string literal that opens at s[i], or s.size() when it does not close.
size_t PastString(std::string_view s, size_t i) {
  for (++i; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '"') {
      return i + 1;
    }
  }
  return s.size();
}

// Where the first value ends. A malformed value is left whole for the parser to report.
size_t FirstValueEnd(std::string_view s, size_t i) {
  const char c = s[i];
  if (c == '"') return SkipToSpace(s, PastString(s, i));
  if (c != '{' && c != '[') return SkipToSpace(s, i);
  size_t depth = 0;
  while (i < s.size()) {
    const char d = s[i];
    if (d == '"') {
      i = PastString(s, i);
      continue;
    }
    if (d == '{' || d == '[') {
      ++depth;
    } else if (d == '}' || d == ']') {
      if (--depth == 0) return i + 1;
    }
    ++i;
  }
  return s.size();
}

}  // namespace

const base::ErrorPtr& EndOfInput() {
  static const base::ErrorPtr kEOF = base::NewError("EOF");
  return kEOF;
}

namespace internal {

size_t FirstValueStart(std::string_view text) {
  size_t start = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  while (start < text.size() && IsSpace(text[start])) ++start;
  return start == text.size() ? std::string_view::npos : start;
}

bool TookFirstValue(std::string_view text, size_t start, const json::Reader& r) {
  if (r.failed() || !r.done()) return false;
  // What follows an object or array is not looked at; a scalar ends at white space (or where
  // the parser stops reading).
  return text[start] == '{' || text[start] == '[' || r.AtValueEnd();
}

}  // namespace internal

base::Result<json::Value> ParseFirstValue(std::string_view text) {
  // The JSON reader passes over a byte order mark at the start; so does the search for the
  // value, which hands the reader the text with the mark.
  const size_t start = internal::FirstValueStart(text);
  if (start == std::string_view::npos) return EndOfInput();
  return json::Parse(text.substr(0, FirstValueEnd(text, start)));
}

}  // namespace veltorune::openapi
