// Standard base64 (RFC 4648 alphabet, "=" padding), the form raw bytes travel in within JSON.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace veltorune::openapi {

std::string EncodeBase64(std::string_view bytes);
// Refuses a length that is not a multiple of four, missing or misplaced padding and any
// character outside the standard alphabet (the URL-safe "-" and "_" included).
base::Result<std::string> DecodeBase64(std::string_view text);

}  // namespace veltorune::openapi
