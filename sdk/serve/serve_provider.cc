// Kept apart from serve.cc so that fixtures serving a fake protocol server do not need the
// framework's server.
#include "sdk/serve/serve.h"

namespace veltorune::sdk {

int Serve(const ServeOpts& opts) {
  return ServeProviderServer([&]() -> std::unique_ptr<rpc::ProviderServer> {
    std::shared_ptr<const Provider> provider = opts.provider_func ? opts.provider_func() : nullptr;
    if (!provider) return nullptr;
    return rpc::NewProviderServer(std::move(provider));
  });
}

int Serve(std::shared_ptr<const Provider> provider) {
  return Serve(ServeOpts{[provider] { return provider; }});
}

}  // namespace veltorune::sdk
