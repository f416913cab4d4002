// The VeltoRune provider definition: its five settings (client_id, client_secret and
// access_token sensitive; client_id, client_secret, stack_id and base_url defaulting to the
// VELTORUNE_* environment variables, an empty variable counting as unset), its resource table
// and its configure callback, which builds the Config (config.h) that every resource callback
// receives as the provider's meta value.
#pragma once

#include <memory>

#include "sdk/schema.h"

namespace veltorune::provider {

// The public API gateway, used when neither the configuration nor VELTORUNE_BASE_URL gives one.
inline constexpr const char* kDefaultBaseURL = "https://api.veltorune.com";

// A new provider definition; every call builds fresh schemas, resources and callback.
std::shared_ptr<const sdk::Provider> Provider();

// The configure callback of `p`: configureProvider with the Terraform version that the
// framework recorded on `p` when the callback runs. `p` must outlive the callback (it holds it).
sdk::ConfigureContextFunc providerConfigureCallback(const sdk::Provider* p);

}  // namespace veltorune::provider
