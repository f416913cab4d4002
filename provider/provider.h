// The VeltoRune provider definition: its five settings (client_id, client_secret,
// access_token, stack_id, base_url), four of them defaulting to VELTORUNE_* environment
// variables, and its resource table.
#pragma once

#include <memory>

#include "sdk/schema.h"

namespace veltorune::provider {

// The public API gateway, used when neither the configuration nor VELTORUNE_BASE_URL gives one.
inline constexpr const char* kDefaultBaseURL = "https://api.veltorune.com";

// A new provider definition; every call builds fresh schemas.
std::shared_ptr<const sdk::Provider> Provider();

}  // namespace veltorune::provider
