#include "provider/provider.h"

namespace veltorune::provider {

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
  return p;
}

}  // namespace veltorune::provider
