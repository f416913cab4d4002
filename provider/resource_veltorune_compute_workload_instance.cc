/*
 * Builds the nested schema blocks for one workload instance and fills the `instances` list from
 * the API. The instance block embeds the metadata and location blocks and merges in the fields
 * describing a container or a virtual machine. The read step takes the stack from the provider
 * configuration and the workload from `d.Id()`, so the identifier must be set before it runs. It
 * passes each page's end cursor into the next request and gathers the flattened instances in one
 * local builder, so an early return leaves `d` untouched.
 */
#include "provider/resource_veltorune_compute_workload_instance.h"

#include <string>
#include <utility>
#include <vector>

#include "api/workload/workload_client/quorlane_client.h"
#include "provider/config.h"
#include "provider/errors.h"
#include "provider/resource_veltorune_core.h"
#include "provider/structure_compute_workload_instance.h"

namespace veltorune::provider {
std::shared_ptr<const sdk::Resource> resourceComputeMetadata() {
  const sdk::Schema map = {.Type = sdk::TypeMap, .Optional = true};
  return NestedBlock({{"labels", map}, {"annotations", map}});
}

std::shared_ptr<const sdk::Resource> resourceComputeLocation() {
  sdk::SchemaMap schema;
  // The eleven place names share one optional string schema; the coordinates are added apart
  // because they are floats.
  for (const char* name :
       {"name", "city", "city_code", "subdivision", "subdivision_code", "country", "country_code",
        "region", "region_code", "continent", "continent_code"}) {
    schema.emplace(name, OptionalString());
  }
  schema.emplace("latitude", sdk::Schema{.Type = sdk::TypeFloat, .Optional = true});
  schema.emplace("longitude", sdk::Schema{.Type = sdk::TypeFloat, .Optional = true});
  return NestedBlock(std::move(schema));
}

std::shared_ptr<const sdk::Resource> resourceComputeWorkloadInstance() {
  sdk::SchemaMap schema = {
      {"name", RequiredString()},
      {"metadata",
       {.Type = sdk::TypeList, .Optional = true, .Elem = resourceComputeMetadata(), .MaxItems = 1}},
      {"location",
       {.Type = sdk::TypeList, .Optional = true, .Elem = resourceComputeLocation(), .MaxItems = 1}},
      {"external_ip_address", OptionalString()},
      {"ip_address", OptionalString()},
      {"external_ipv6_address", OptionalString()},
      {"ipv6_address", OptionalString()},
      {"network_interface",
       {.Type = sdk::TypeList,
        .Optional = true,
        .Elem = NestedBlock({
            {"network", RequiredString()},
            {"ip_address", RequiredString()},
            {"ip_address_aliases", OptionalStringList()},
            {"gateway", RequiredString()},
            {"ipv6_address", RequiredString()},
            {"ipv6_address_aliases", OptionalStringList()},
            {"ipv6_gateway", RequiredString()},
        })}},
      {"reason", OptionalString()},
      {"message", OptionalString()},
      {"phase", OptionalString()},
  };
  // `merge` keeps the entry already present when a name occurs on both sides, so a field listed
  // above wins over one of the same name merged in here.
  schema.merge(ContainerOrVirtualMachine());
  return NestedBlock(std::move(schema));
}

sdk::diag::Diagnostics resourceComputeWorkloadReadInstances(const base::ContextPtr& ctx,
                                                            sdk::ResourceData& d,
                                                            const sdk::Meta& meta) {
  constexpr const char* kFailed = "failed to read compute workload instances: %v";
  auto config = ConfigFromMeta(meta);
  if (!config.ok()) return sdk::diag::Errorf(kFailed, config.error());
  std::string cursor;
  // The same slot types the builder and each flattened instance, so the items match the element
  // type that the list expects.
  const sdk::Slot slot = d.SlotOf("instances");
  sdk::ListBuilder instances(slot);
  for (;;) {
    workload_client::instances::GetWorkloadInstancesParams p;
    p.StackID = (*config)->StackID;
    p.WorkloadID = d.Id();
    p.PageRequestFirst = kWorkloadInstancesPageSize;
    // The first request carries no cursor at all, which asks for the start of the list; later ones
    // continue after the last page's end cursor.
    if (!cursor.empty()) p.PageRequestAfter = cursor;
    p.Context = ctx;
    auto resp = (*config)->quorlane->Instances->GetWorkloadInstances(p);
    if (!resp.ok()) return sdk::diag::Errorf(kFailed, NewVeltoRuneError(resp.error()));
    const auto& page = (*resp)->Payload;
    // Without page information there is no telling whether more pages follow, so ending here
    // quietly could pass off a partial list as complete.
    if (!page || !page->PageInfo) {
      return sdk::diag::Errorf(kFailed, "the API answered a page without its page information");
    }
    if (page->Results) {
      for (const auto& instance : *page->Results) {
        // Null entries are skipped, so a page may add fewer instances than it lists.
        if (instance) instances.Add(flattenComputeWorkloadInstance(slot, *instance));
      }
    }
    if (!page->PageInfo->HasNextPage) break;
    // Asking again with the cursor just sent (or none) would fetch the same page forever.
    const std::string& next = page->PageInfo->EndCursor;
    if (next.empty() || next == cursor) {
      return sdk::diag::Errorf(
          kFailed, base::Sprintf("the page after cursor %q claims a next page but gives no new "
                                 "end cursor (%q)",
                                 cursor, next));
    }
    cursor = next;
  }
  // Reached only through the `break` on the last page. A workload without instances gets an empty
  // list here, which replaces whatever was held before.
  if (auto err = d.SetValue("instances", std::move(instances).Build())) {
    return sdk::diag::Errorf("error setting instances: %v", err);
  }
  return {};
}

}  // namespace veltorune::provider
