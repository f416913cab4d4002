// What the API root clients share: where a root client of its own sends requests
// (TransportConfig, DefaultTransportConfig), the runtime it makes for that, and the package's
// default root client made on first use.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/formats.h"
#include "openapi/runtime.h"

namespace veltorune::api_common {

// The platform's public API gateway; nothing in the provider sends a request to it through the
// API client packages (configuration builds its own runtime on the configured host).
inline constexpr std::string_view kDefaultHost = "api.veltorune.com";
inline constexpr std::string_view kDefaultBasePath = "/";

struct TransportConfig {
  std::string Host;
  std::string BasePath;
  std::vector<std::string> Schemes;
};

// kDefaultHost, kDefaultBasePath and the schemes ["https"].
inline TransportConfig DefaultTransportConfig() {
  return TransportConfig{std::string(kDefaultHost), std::string(kDefaultBasePath), {"https"}};
}

// A new runtime on the configuration's host, base path and schemes (null configuration:
// DefaultTransportConfig()), with the runtime's own HTTP client.
inline openapi::ClientTransportPtr NewRuntime(const TransportConfig* cfg) {
  const TransportConfig config = cfg != nullptr ? *cfg : DefaultTransportConfig();
  return std::make_shared<openapi::Runtime>(config.Host, config.BasePath, config.Schemes);
}

// The default root client of an API package: made by `make` on first use, so that starting the
// provider pays nothing for it, and never freed.
template <class RootPtr, class Make>
const RootPtr& DefaultRoot(Make make) {
  static const RootPtr* const kDefault = new RootPtr(make());
  return *kDefault;
}

}  // namespace veltorune::api_common
