/*
 * Describes the compute workload resource to the SDK and carries out its create, read, update,
 * replace and delete against the workloads API. Create and the two kinds of update convert the
 * resource data to a workload, wrap it in the request body of their operation, send it, and finish
 * in ReadWorkload, which writes the workload and then its instances back to the resource data.
 * Update picks between a partial and a full request by whether the data holds a version. Two
 * annotation maps that differ only in ignored keys are treated as equal when differences are
 * computed.
 */
#include "provider/resource_veltorune_compute_workload.h"

#include <utility>

#include "api/workload/workload_client/quorlane_client.h"
#include "provider/config.h"
#include "provider/errors.h"
#include "provider/resource_veltorune_compute_workload_instance.h"
#include "provider/resource_veltorune_core.h"
#include "provider/structure_compute_workload.h"
#include "provider/structure_core.h"

namespace veltorune::provider {
namespace {

using sdk::Schema;

// Matches the whole key exactly; a key that merely starts with an ignored one still counts.
bool IsIgnoredAnnotation(const std::string& key) {
  for (std::string_view ignored : ignoredWorkloadAnnotations()) {
    if (key == ignored) return true;
  }
  return false;
}

// Every entry of `a` outside the ignored keys is in `b` with the same value.
bool CoveredBy(const sdk::AnyMap& a, const sdk::AnyMap& b) {
  // Checks one direction only: entries that exist in `b` alone go unnoticed, so callers must ask
  // both ways to establish equality.
  for (const auto& [key, value] : a) {
    if (IsIgnoredAnnotation(key)) continue;
    const auto it = b.find(key);
    // A missing key is a difference even if the value is empty: {"x": ""} is not covered by {}.
    // Values are compared in their string form.
    if (it == b.end() || it->second.String() != value.String()) return false;
  }
  return true;
}

}  // namespace

// The list is built on first use and deliberately never freed, so the returned reference stays
// valid even while other static objects are destroyed at exit. The views point to string literals,
// which live as long as the program.
const std::vector<std::string_view>& ignoredWorkloadAnnotations() {
  static const auto* keys = new std::vector<std::string_view>{"veltorune.com/anycast-subnets"};
  return *keys;
}

// Judges the two maps as a whole, so the answer is the same for every key it is asked about, the
// count included. State {a: 1, veltorune.com/anycast-subnets: x} against a plan of {a: 1} gives
// true. If the plan also has b: 2, the result is false for all keys, and the ignored annotation
// then shows up in the difference too.
bool annotationsDiffSuppress(const std::string& k, const std::string& old_value,
                             const std::string& new_value, const sdk::ResourceData& d) {
  (void)k, (void)old_value, (void)new_value;
  const auto [held, planned] = d.GetChange("annotations");
  return CoveredBy(planned.Map(), held.Map()) && CoveredBy(held.Map(), planned.Map());
}

// Shared by the container and the virtual machine environments through DnsAttribute, so a change
// here alters both.
std::shared_ptr<const sdk::Resource> resourceComputeRuntimeEnvironmentDns() {
  return NestedBlock({
      {"host_aliases",
       OptionalBlockList({
           {"address", RequiredString()},
           {"hostnames", {.Type = sdk::TypeSet, .Required = true, .Elem = sdk::TypeString}},
       })},
      {"resolver_config", OptionalBlockList({
                              {"nameservers", OptionalStringList()},
                              {"search", OptionalStringList()},
                              {"options", {.Type = sdk::TypeMap, .Optional = true}},
                          })},
  });
}

namespace {

// A single block expressed as a list of at most one. It is required only within its parent: both
// runtime environments are optional, but one that is written must contain dns.
Schema DnsAttribute() {
  return {.Type = sdk::TypeList,
          .Required = true,
          .Elem = resourceComputeRuntimeEnvironmentDns(),
          .MaxItems = 1};
}

}  // namespace

// Only dns is mandatory here. The boolean settings default to false and the user and group to
// empty strings, so leaving them out still yields definite values.
std::shared_ptr<const sdk::Resource> resourceComputeContainerRuntimeEnvironment() {
  return NestedBlock({
      {"termination_grace_period_seconds", {.Type = sdk::TypeInt, .Optional = true}},
      {"share_process_namespace", {.Type = sdk::TypeBool, .Optional = true, .Default = false}},
      {"security_context",
       OptionalBlockList(
           {
               {"run_as_group", OptionalString("")},
               {"run_as_user", OptionalString("")},
               {"run_as_non_root", {.Type = sdk::TypeBool, .Optional = true, .Default = false}},
               {"supplemental_groups", OptionalStringList()},
               {"sysctl", {.Type = sdk::TypeMap, .Optional = true, .Elem = sdk::TypeString}},
           },
           1)},
      {"dns", DnsAttribute()},
  });
}

std::shared_ptr<const sdk::Resource> resourceComputeWorkload() {
  auto r = std::make_shared<sdk::Resource>();
  // slug is required and a change to it forces a new workload. network_interface, target and each
  // target's selector need at least one entry. The two runtime environments exclude each other
  // through ConflictsWith, which must be declared on both sides with the exact attribute names;
  // neither is required. instances is also computed, because the read fills it from the API.
  r->Schema = {
      {"name", RequiredString()},
      {"slug", {.Type = sdk::TypeString, .Required = true, .ForceNew = true}},
      {"labels", {.Type = sdk::TypeMap, .Optional = true}},
      {"version", {.Type = sdk::TypeString, .Computed = true}},
      {"annotations",
       {.Type = sdk::TypeMap,
        .Optional = true,
        .Computed = true,
        .DiffSuppressFunc = annotationsDiffSuppress,
        .Elem = sdk::TypeString}},
      {"network_interface",
       {.Type = sdk::TypeList,
        .Required = true,
        .Elem = NestedBlock({
            {"network", RequiredString()},
            {"enable_one_to_one_nat", {.Type = sdk::TypeBool, .Optional = true, .Default = true}},
            {"ip_families",
             {.Type = sdk::TypeList,
              .Optional = true,
              .Computed = true,
              .Elem = sdk::TypeString,
              .MaxItems = 2}},
            {"subnet", OptionalString()},
            {"ipv6_subnet", OptionalString()},
        }),
        .MinItems = 1}},
      {"image_pull_credentials",
       OptionalBlockList({
           {"docker_registry",
            {.Type = sdk::TypeList,
             .Required = true,
             .Elem = NestedBlock({
                 {"server", OptionalString()},
                 {"username", RequiredString()},
                 {"password", {.Type = sdk::TypeString, .Required = true, .Sensitive = true}},
                 {"email", {.Type = sdk::TypeString, .Optional = true, .Sensitive = true}},
             }),
             .MaxItems = 1}},
       })},
      {"volume_claim", OptionalBlockList({
                           {"name", RequiredString()},
                           {"slug", OptionalString()},
                           {"storage_class", OptionalString("veltorune-edge/network-standard")},
                           {"resources", resourceComputeWorkloadResourcesSchema()},
                       })},
      {"target",
       {.Type = sdk::TypeList,
        .Required = true,
        .Elem = NestedBlock({
            {"name", RequiredString()},
            {"min_replicas", {.Type = sdk::TypeInt, .Required = true}},
            {"max_replicas", {.Type = sdk::TypeInt, .Optional = true}},
            {"scale_settings", OptionalBlockList({{"metrics",
                                                   {.Type = sdk::TypeList,
                                                    .Required = true,
                                                    .Elem = NestedBlock({
                                                        {"metric", RequiredString()},
                                                        {"average_utilization",
                                                         {.Type = sdk::TypeInt, .Optional = true}},
                                                        {"average_value", OptionalString()},
                                                    }),
                                                    .MinItems = 1}}},
                                                 1)},
            {"deployment_scope", OptionalString("cityCode")},
            {"selector",
             {.Type = sdk::TypeList,
              .Required = true,
              .Elem = resourceComputeMatchExpressionSchema(),
              .MinItems = 1}},
        }),
        .MinItems = 1}},
      {"container_runtime_environment",
       {.Type = sdk::TypeList,
        .Optional = true,
        .Elem = resourceComputeContainerRuntimeEnvironment(),
        .MaxItems = 1,
        .ConflictsWith = {"virtual_machine_runtime_environment"}}},
      {"virtual_machine_runtime_environment",
       {.Type = sdk::TypeList,
        .Optional = true,
        .Elem = NestedBlock({{"dns", DnsAttribute()}}),
        .MaxItems = 1,
        .ConflictsWith = {"container_runtime_environment"}}},
      {"instances",
       {.Type = sdk::TypeList,
        .Optional = true,
        .Computed = true,
        .Elem = resourceComputeWorkloadInstance()}},
  };
  // Must come after the assignment above, which replaces the whole schema and would discard
  // anything merged earlier.
  r->Schema.merge(ContainerOrVirtualMachine());
  // The full replacement is not registered as a callback of its own; the update callback leads to
  // it.
  r->CreateContext = resourceComputeWorkloadCreate;
  r->ReadContext = resourceComputeWorkloadRead;
  r->UpdateContext = resourceComputeWorkloadUpdate;
  r->DeleteContext = resourceComputeWorkloadDelete;
  r->Importer = std::make_shared<sdk::ResourceImporter>(
      sdk::ResourceImporter{resourceComputeWorkloadImportState});
  return r;
}

namespace {

namespace workloads = workload_client::workloads;
using sdk::diag::Diagnostics;

// These four formats take an error or plain text alike: ReadWorkload passes a literal for an
// incomplete answer, giving "failed to read compute workload: the API answered without the
// workload".
constexpr const char* kCreateFailed = "failed to create compute workload: %v";
constexpr const char* kReadFailed = "failed to read compute workload: %v";
constexpr const char* kUpdateFailed = "failed to update compute workload: %v";
constexpr const char* kDeleteFailed = "failed to delete compute workload: %v";

// A parameter record of a workloads operation for the workload `id` of the stack.
template <class Params>
Params WorkloadParams(const base::ContextPtr& ctx, const Config& config, const std::string& id) {
  Params p;
  p.StackID = config.StackID;
  // The field is set only for parameter types that have it, checked at compile time, which lets
  // create share this function by passing an empty identifier.
  if constexpr (requires { p.WorkloadID; }) p.WorkloadID = id;
  p.Context = ctx;
  return p;
}

// Takes the workload by value so that callers can move the converted one in and no copy of its
// nested blocks is needed. Body is the request type of the operation, and each one used here has a
// Workload field.
template <class Body>
std::shared_ptr<Body> WithWorkload(workload_models::V1Workload w) {
  auto body = std::make_shared<Body>();
  body->Workload = std::move(w);
  return body;
}

// The read that also ends a create or an update (`ends_write`): then a workload that is not
// found is an error, and the identifier stays, instead of a workload that silently leaves state.
Diagnostics ReadWorkload(const base::ContextPtr& ctx, sdk::ResourceData& d, const Config& config,
                         const sdk::Meta& meta, bool ends_write) {
  // The workload is looked up by the identifier in d, so create has to set it before calling this.
  auto p = WorkloadParams<workloads::GetWorkloadParams>(ctx, config, d.Id());
  auto resp = config.quorlane->Workloads->GetWorkload(p);
  if (!resp.ok()) {
    // Clearing the identifier without a diagnostic is how a plain read reports that the workload
    // is gone; the next plan then proposes to create it again.
    if (!ends_write && IsNotFoundError(resp.error())) {
      d.SetId("");
      return {};
    }
    return sdk::diag::Errorf(kReadFailed, NewVeltoRuneError(resp.error()));
  }
  const auto& payload = (*resp)->Payload;
  if (!payload || !payload->Workload) {
    return sdk::diag::Errorf(kReadFailed, "the API answered without the workload");
  }
  // Tested before flattenComputeWorkload runs, so an answer without a spec leaves the attributes
  // in d as they were.
  if (!payload->Workload->Spec) {
    return sdk::diag::Errorf(kReadFailed, "the API answered with a workload without its spec");
  }
  // Instances are read only once the workload itself has been written to d, and the diagnostics of
  // that second read become the result of the whole call.
  if (auto err = flattenComputeWorkload(d, *payload->Workload)) return sdk::diag::FromErr(err);
  return resourceComputeWorkloadReadInstances(ctx, d, meta);
}

// Update's steps after the choice of operation: convert, send by `send` (PATCH or PUT), then
// read. A full replacement carries every configured block, changed or not.
template <class Params, class Body, class Send>
Diagnostics ChangeWorkload(const base::ContextPtr& ctx, sdk::ResourceData& d, const sdk::Meta& meta,
                           bool full_replacement, const Send& send) {
  auto config = ConfigFromMeta(meta);
  if (!config.ok()) return sdk::diag::Errorf(kUpdateFailed, config.error());
  // Conversion comes before any request, so data that cannot be converted fails without touching
  // the existing workload.
  auto w = convertComputeWorkload(d, full_replacement);
  if (!w.ok()) return sdk::diag::Errorf(kUpdateFailed, w.error());
  auto p = WorkloadParams<Params>(ctx, **config, d.Id());
  p.Body = WithWorkload<Body>(std::move(*w));
  // Params, Body and send must belong to the same operation: Body is what Params carries, and send
  // takes those Params. The two callers, update and replace, each pass a matching set.
  auto resp = send(*(*config)->quorlane->Workloads, p);
  // A workload not found by the change request itself leaves state without a diagnostic. That
  // differs from the read below, where not found after an accepted change is an error.
  if (!resp.ok()) return GoneOrFailed(d, resp.error(), kUpdateFailed);
  return ReadWorkload(ctx, d, **config, meta, /*ends_write=*/true);
}

}  // namespace

// The workload exists on the platform once the request succeeds, so the steps after it are ordered
// to record its identifier as early as possible.
Diagnostics resourceComputeWorkloadCreate(const base::ContextPtr& ctx, sdk::ResourceData& d,
                                          const sdk::Meta& meta) {
  auto config = ConfigFromMeta(meta);
  if (!config.ok()) return sdk::diag::Errorf(kCreateFailed, config.error());
  auto w = convertComputeWorkload(d);
  if (!w.ok()) return sdk::diag::Errorf(kCreateFailed, w.error());
  auto p = WorkloadParams<workloads::CreateWorkloadParams>(ctx, **config, "");
  p.Body = WithWorkload<workload_models::V1CreateWorkloadRequest>(std::move(*w));
  auto resp = (*config)->quorlane->Workloads->CreateWorkload(p);
  if (!resp.ok()) return sdk::diag::Errorf(kCreateFailed, NewVeltoRuneCreateError(resp.error()));
  const auto& payload = (*resp)->Payload;
  // Without an identifier the new workload could not be read, updated or deleted later, so this is
  // reported as a failed create and d gets no identifier.
  if (!payload || !payload->Workload || payload->Workload->ID.empty()) {
    return sdk::diag::Errorf(kCreateFailed, "the API answered without the workload's identifier");
  }
  // Set before the read: if reading the workload or its instances fails, d still names the
  // workload that was created.
  d.SetId(payload->Workload->ID);
  return ReadWorkload(ctx, d, **config, meta, /*ends_write=*/true);
}

Diagnostics resourceComputeWorkloadRead(const base::ContextPtr& ctx, sdk::ResourceData& d,
                                        const sdk::Meta& meta) {
  auto config = ConfigFromMeta(meta);
  if (!config.ok()) return sdk::diag::Errorf(kReadFailed, config.error());
  // The only caller that passes false, so a refresh is the one path on which a missing workload
  // silently leaves state.
  return ReadWorkload(ctx, d, **config, meta, /*ends_write=*/false);
}

Diagnostics resourceComputeWorkloadUpdate(const base::ContextPtr& ctx, sdk::ResourceData& d,
                                          const sdk::Meta& meta) {
  // A workload read from the API carries a version: it is replaced as a whole.
  if (!d.Get("version").String().empty()) return resourceComputeWorkloadReplace(ctx, d, meta);
  // Reached only when version is empty. The conversion is told that this is no full replacement,
  // so it need not carry blocks that did not change.
  return ChangeWorkload<workloads::UpdateWorkloadParams, workload_models::V1UpdateWorkloadRequest>(
      ctx, d, meta, /*full_replacement=*/false,
      [](const workloads::ClientService& s, const workloads::UpdateWorkloadParams& p) {
        return s.UpdateWorkload(p);
      });
}

// Does not look at the version itself: a direct call sends the full replacement whatever d holds.
// The conversion has to include unchanged blocks, because a PUT stands for the complete workload.
Diagnostics resourceComputeWorkloadReplace(const base::ContextPtr& ctx, sdk::ResourceData& d,
                                           const sdk::Meta& meta) {
  return ChangeWorkload<workloads::PutWorkloadParams, workload_models::V1PutWorkloadRequest>(
      ctx, d, meta, /*full_replacement=*/true,
      [](const workloads::ClientService& s, const workloads::PutWorkloadParams& p) {
        return s.PutWorkload(p);
      });
}

// A workload that is already gone counts as deleted: GoneOrFailed gives no diagnostic for not
// found, and any other failure becomes an error. No read follows.
Diagnostics resourceComputeWorkloadDelete(const base::ContextPtr& ctx, sdk::ResourceData& d,
                                          const sdk::Meta& meta) {
  auto config = ConfigFromMeta(meta);
  if (!config.ok()) return sdk::diag::Errorf(kDeleteFailed, config.error());
  auto p = WorkloadParams<workloads::DeleteWorkloadParams>(ctx, **config, d.Id());
  auto resp = (*config)->quorlane->Workloads->DeleteWorkload(p);
  return resp.ok() ? sdk::diag::Diagnostics{} : GoneOrFailed(d, resp.error(), kDeleteFailed);
}

base::Result<std::vector<sdk::ResourceData>> resourceComputeWorkloadImportState(
    const base::ContextPtr& ctx, sdk::ResourceData& d, const sdk::Meta& meta) {
  (void)ctx, (void)meta;
  // The import identifier is the bare workload ID, with no network part to split off, so the read
  // can use it directly and fill in the attributes.
  return std::vector<sdk::ResourceData>{d};
}

}  // namespace veltorune::provider
