// Reading the first JSON value of a text, as a stream reader does: what follows a complete
// object or array is not looked at; a number, string or literal must be followed by white space
// or the end. A byte order mark at the start is passed over, as the JSON reader does. An empty
// or blank text is the end-of-input failure, which callers that treat an empty body as
// "nothing to read" recognise with base::Is(err, EndOfInput()).
#pragma once

#include <string_view>

#include "base/result.h"
#include "json/json.h"

namespace veltorune::openapi {

// The end-of-input failure; its text is "EOF".
const base::ErrorPtr& EndOfInput();

base::Result<json::Value> ParseFirstValue(std::string_view text);

}  // namespace veltorune::openapi
