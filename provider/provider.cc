#include "provider/provider.h"

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "provider/config.h"

namespace veltorune::provider {
namespace {

struct ResourceType {
  std::string_view name;
  std::function<std::shared_ptr<const sdk::Resource>()> build;
};

// The resource types, each built once per provider definition, in this order. A resource
// type joins by adding its line here (and the include of its header above).
std::vector<ResourceType> ResourceTypes() { return {}; }

}  // namespace

std::shared_ptr<const sdk::Provider> Provider() {
  auto p = std::make_shared<sdk::Provider>();
  p->Schema = {
      {"client_id",
       {.Type = sdk::TypeString,
        .Optional = true,
        .DefaultFunc = sdk::EnvDefaultFunc("VELTORUNE_CLIENT_ID", ""),
        .Sensitive = true}},
      {"client_secret",
       {.Type = sdk::TypeString,
        .Optional = true,
        .DefaultFunc = sdk::EnvDefaultFunc("VELTORUNE_CLIENT_SECRET", ""),
        .Sensitive = true}},
      {"access_token", {.Type = sdk::TypeString, .Optional = true, .Sensitive = true}},
      {"stack_id",
       {.Type = sdk::TypeString,
        .Optional = true,
        .DefaultFunc = sdk::EnvDefaultFunc("VELTORUNE_STACK_ID", "")}},
      {"base_url",
       {.Type = sdk::TypeString,
        .Optional = true,
        .DefaultFunc = sdk::EnvDefaultFunc("VELTORUNE_BASE_URL", kDefaultBaseURL)}},
  };
  for (const ResourceType& type : ResourceTypes()) {
    p->ResourcesMap.emplace(std::string(type.name), type.build());
  }
  p->ConfigureContextFunc = providerConfigureCallback(p.get());
  return p;
}

sdk::ConfigureContextFunc providerConfigureCallback(const sdk::Provider* p) {
  return [p](const base::ContextPtr& ctx, sdk::ResourceData& d) {
    return configureProvider(ctx, d, p->TerraformVersion());
  };
}

}  // namespace veltorune::provider
