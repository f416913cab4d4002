// Reading the first JSON value of a text, as a stream reader does: what follows a complete
// object or array is not looked at; a number, string or literal must be followed by white space
// or the end. A byte order mark at the start is passed over, as the JSON reader does. An empty
// or blank text is the end-of-input failure, which callers that treat an empty body as
// "nothing to read" recognise with base::Is(err, EndOfInput()).
#pragma once

#include <string_view>

#include "base/result.h"
#include "json/json.h"
#include "json/reader.h"

namespace veltorune::openapi {

// The end-of-input failure; its text is "EOF".
const base::ErrorPtr& EndOfInput();

base::Result<json::Value> ParseFirstValue(std::string_view text);

namespace internal {
// Where the first value starts (past a byte order mark and white space); npos when there is
// none.
size_t FirstValueStart(std::string_view text);
// Whether `read` took the first value of `text` (from `start`) whole, with what follows it as
// ParseFirstValue allows.
bool TookFirstValue(std::string_view text, size_t start, const json::Reader& r);
}  // namespace internal

// The first JSON value of `text` read straight from the text by `read(json::Reader&)`. The
// answers are ParseFirstValue's: the end-of-input failure for a blank text and the parser's
// error for a malformed first value (also where `read` failed on a type before the malformed
// part). Wherever the reader refuses the text, `read_dom` gives the answer from what
// ParseFirstValue gives (a base::Result<json::Value>: the parser's error, or the value should
// the two readers ever disagree).
template <class Read, class ReadDOM>
base::Status ReadFirstValue(std::string_view text, Read&& read, ReadDOM&& read_dom) {
  const size_t start = internal::FirstValueStart(text);
  if (start == std::string_view::npos) return EndOfInput();
  if (text.size() <= json::ParseOptions{}.max_bytes) {
    json::Reader r(text.substr(start));
    base::Status st = read(r);
    if (st && !r.failed()) r.SkipRest();  // a malformed rest outranks a wrong type
    if (internal::TookFirstValue(text, start, r)) return st;
  }
  return read_dom(ParseFirstValue(text));
}

}  // namespace veltorune::openapi
