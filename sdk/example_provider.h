// A tiny example of a provider definition: a settings schema with environment defaults and a
// configure callback whose meta value reaches every resource callback. Meant to be copied.
#pragma once

#include <memory>

#include "sdk/resource_data.h"
#include "sdk/schema.h"

namespace veltorune::sdk::example {

struct ExampleConfig {
  std::string StackID;
  std::string BaseURL;
};

inline std::shared_ptr<const Provider> NewExampleProvider() {
  auto p = std::make_shared<Provider>();
  // Designated initializers must follow the declaration order of the schema struct's fields, so an
  // added option takes its place in that order; .Sensitive, for instance, comes after
  // .DefaultFunc.
  p->Schema = {
      {"client_id",
       {.Type = TypeString,
        .Optional = true,
        .DefaultFunc = EnvDefaultFunc("VELTORUNE_CLIENT_ID", nullptr)}},
      {"client_secret",
       {.Type = TypeString,
        .Optional = true,
        .DefaultFunc = EnvDefaultFunc("VELTORUNE_CLIENT_SECRET", nullptr),
        .Sensitive = true}},
      {"access_token", {.Type = TypeString, .Optional = true, .Sensitive = true}},
      {"stack_id",
       {.Type = TypeString,
        .Required = true,
        .DefaultFunc = EnvDefaultFunc("VELTORUNE_STACK_ID", nullptr)}},
      {"base_url",
       {.Type = TypeString,
        .Optional = true,
        .DefaultFunc = EnvDefaultFunc("VELTORUNE_BASE_URL", "https://api.example.invalid")}},
  };
  // The config is shared, so the pointer handed to Meta::Of keeps it alive after the callback's
  // own reference is gone.
  p->ConfigureContextFunc = [](const base::ContextPtr&, ResourceData& d) {
    auto cfg = std::make_shared<ExampleConfig>();
    cfg->StackID = d.Get("stack_id").String();
    cfg->BaseURL = d.Get("base_url").String();
    // An empty stack_id ends configuration with an empty Meta and one error.
    if (cfg->StackID.empty()) {
      return std::pair{
          Meta{}, diag::Errorf("unable to validate configuration: %s", "stack_id is required")};
    }
    // The lambda declares no return type, so both returns must deduce the same pair; hence the
    // explicit empty Diagnostics on success.
    return std::pair{Meta::Of(cfg), diag::Diagnostics{}};
  };
  return p;
}

}  // namespace veltorune::sdk::example
