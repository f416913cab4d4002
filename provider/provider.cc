/*
 * Assembles the provider definition that the framework serves: a settings schema, a map of
 * resource types and a configure callback. Provider() walks the ResourceTypes() table, runs the
 * builder in each entry and stores the result under the entry's name. The callback is attached
 * last and stays idle until the framework configures the provider, when it hands the settings to
 * configureProvider.
 */
#include "provider/provider.h"

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "provider/config.h"
#include "provider/resource_veltorune_compute_network_policy.h"
#include "provider/resource_veltorune_compute_vpc_network.h"
#include "provider/resource_veltorune_compute_vpc_network_subnet.h"
#include "provider/resource_veltorune_compute_vpc_route.h"
#include "provider/resource_veltorune_compute_workload.h"
#include "provider/resource_veltorune_object_storage_bucket.h"

namespace veltorune::provider {
namespace {

// The name is a view, so it has to refer to text that outlives the table, as string literals do;
// Provider() copies it into the map key.
struct ResourceType {
  std::string_view name;
  std::function<std::shared_ptr<const sdk::Resource>()> build;
};

// The resource types and their builders, called once per provider definition in table order:
// veltorune_compute_workload, the four networking types (compute_vpc_network,
// compute_vpc_network_subnet, compute_vpc_route, compute_network_policy), then
// veltorune_object_storage_bucket. A type joins with one entry such as
// {"veltorune_compute_workload", resourceComputeWorkload} and the include of its header.
std::vector<ResourceType> ResourceTypes() {
  return {
      {"veltorune_compute_workload", resourceComputeWorkload},
      {"veltorune_compute_vpc_network", resourceComputeVPCNetwork},
      {"veltorune_compute_vpc_network_subnet", resourceComputeVPCNetworkSubnet},
      {"veltorune_compute_vpc_route", resourceComputeVPCRoute},
      {"veltorune_compute_network_policy", resourceComputeNetworkPolicy},
      {"veltorune_object_storage_bucket", resourceObjectStorageBucket},
  };
}

}  // namespace

std::shared_ptr<const sdk::Provider> Provider() {
  auto p = std::make_shared<sdk::Provider>();
  // access_token has no DefaultFunc, so no environment variable stands in for it, unlike the other
  // four settings.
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
    // emplace keeps an existing key, so a second table entry with the same name would be built and
    // then dropped silently.
    p->ResourcesMap.emplace(std::string(type.name), type.build());
  }
  // The callback gets a raw pointer because the provider itself stores it: a shared_ptr captured
  // there would make the provider own itself and never be freed.
  p->ConfigureContextFunc = providerConfigureCallback(p.get());
  return p;
}

sdk::ConfigureContextFunc providerConfigureCallback(const sdk::Provider* p) {
  return [p](const base::ContextPtr& ctx, sdk::ResourceData& d) {
    return configureProvider(ctx, d, p->TerraformVersion());
  };
}

}  // namespace veltorune::provider
