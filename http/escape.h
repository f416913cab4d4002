// Percent-encoding of URL parts: a path segment (a "/" inside a value becomes %2F), a query
// component (a blank becomes "+"), and a whole form or query from its values, keys sorted.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace veltorune::http {

// Escapes everything but letters, digits, "-_.~" and "$&+:=@".
std::string PathEscape(std::string_view s);
// The same, appended to `out`.
void AppendPathEscaped(std::string& out, std::string_view s);
// Escapes everything but letters, digits and "-_.~"; a blank becomes "+".
std::string QueryEscape(std::string_view s);

// Keys to their values, in key order.
using Values = std::map<std::string, std::vector<std::string>>;

// "k=v&k=w&x=1": one pair per value, keys in sorted order; a key without values writes nothing.
std::string EncodeValues(const Values& values);

}  // namespace veltorune::http
