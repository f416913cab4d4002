/*
 * Manages one storage bucket through the storage API, turning failures into diagnostics. The
 * callbacks take the Config out of `meta`, build a parameter record with BucketParams and call the
 * Buckets client. The identifier in the resource data links them: create stores it, later calls
 * address the bucket by it, and an empty one means the bucket has left state. Create and update
 * finish with the read, the one place that copies the API's answer into the attributes. Import
 * also runs the read and judges the outcome by its diagnostics and the identifier.
 */
#include "provider/resource_veltorune_object_storage_bucket.h"

#include <string>
#include <utility>

#include "api/storage/storage_client/object_storage_client.h"
#include "provider/config.h"
#include "provider/errors.h"
#include "provider/validation.h"

namespace veltorune::provider {
namespace {

namespace buckets = storage_client::buckets;
using sdk::diag::Diagnostics;

// The %v takes either an error or a plain text. The read and update formats are also passed to
// GoneOrFailed, which fills them in when the failure is not a missing bucket.
constexpr const char* kCreateFailed = "failed to create object storage bucket: %v";
constexpr const char* kReadFailed = "failed to read object storage bucket: %v";
constexpr const char* kUpdateFailed = "failed to update object storage bucket: %v";
constexpr const char* kDeleteFailed = "failed to delete object storage bucket: %v";

// A parameter record of a bucket operation for the bucket `id` of the stack.
template <class Params>
Params BucketParams(const base::ContextPtr& ctx, const Config& config, const std::string& id) {
  Params p;
  p.StackID = config.StackID;
  // Compiled in just for records that have a BucketID member, so one template serves all four
  // operations. Create has no identifier yet and passes "".
  if constexpr (requires { p.BucketID; }) p.BucketID = id;
  p.Context = ctx;
  return p;
}

// The visibility the update sends: "PUBLIC" for any letter case of it, else "PRIVATE".
std::string VisibilityToSend(const std::string& configured) {
  std::string upper = configured;
  for (char& c : upper) {
    // Converts ASCII letters alone, independent of locale: "Public" becomes "PUBLIC". Nothing is
    // trimmed, so "PUBLIC " with a trailing space yields "PRIVATE".
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper == "PUBLIC" ? "PUBLIC" : "PRIVATE";
}

// "[<summary>; <summary>]": the diagnostics of a read as one text.
std::string Summaries(const Diagnostics& diags) {
  std::string out = "[";
  for (size_t i = 0; i < diags.size(); ++i) {
    if (i > 0) out += "; ";
    out += diags[i].Summary;
  }
  return out + "]";
}

}  // namespace

// label and region need ForceNew because the update request built here carries visibility alone.
// endpoint_url is Computed: the configuration can't set it and the read fills it in.
std::shared_ptr<const sdk::Resource> resourceObjectStorageBucket() {
  auto r = std::make_shared<sdk::Resource>();
  r->Schema = {
      {"label", {.Type = sdk::TypeString, .Required = true, .ForceNew = true}},
      {"region", {.Type = sdk::TypeString, .Required = true, .ForceNew = true}},
      {"visibility",
       {.Type = sdk::TypeString,
        .Optional = true,
        .Default = "PRIVATE",
        .ValidateDiagFunc = validateObjectStorageBucketVisibility}},
      {"endpoint_url", {.Type = sdk::TypeString, .Computed = true}},
  };
  r->CreateContext = resourceObjectStorageBucketCreate;
  r->ReadContext = resourceObjectStorageBucketRead;
  r->UpdateContext = resourceObjectStorageBucketUpdate;
  r->DeleteContext = resourceObjectStorageBucketDelete;
  r->Importer = std::make_shared<sdk::ResourceImporter>(
      sdk::ResourceImporter{resourceObjectStorageBucketImportState});
  return r;
}

Diagnostics resourceObjectStorageBucketCreate(const base::ContextPtr& ctx, sdk::ResourceData& d,
                                              const sdk::Meta& meta) {
  auto config = ConfigFromMeta(meta);
  if (!config.ok()) return sdk::diag::Errorf(kCreateFailed, config.error());
  auto p = BucketParams<buckets::CreateBucketParams>(ctx, **config, "");
  p.Body = std::make_shared<storage_models::StorageCreateBucketRequest>();
  p.Body->Label = d.Get("label").String();
  p.Body->Region = d.Get("region").String();
  auto resp = (*config)->objectStorage->Buckets->CreateBucket(p);
  if (!resp.ok()) return sdk::diag::Errorf(kCreateFailed, NewVeltoRuneCreateError(resp.error()));
  const auto& payload = (*resp)->Payload;
  // Without an identifier the bucket could not be read, updated or deleted, and a write to
  // the empty identifier would address the collection.
  if (!payload || !payload->Bucket || payload->Bucket->ID.empty()) {
    return sdk::diag::Errorf(kCreateFailed, "the API answered without the bucket's identifier");
  }
  // The identifier is stored before anything else can fail. If the update below fails, the bucket
  // already exists at the API and stays in state; setting it later would lose track of it.
  d.SetId(payload->Bucket->ID);
  // The create request has no visibility, so any value but the default needs a second call. For
  // "PUBLIC" the sequence is create, update, the update's own read, then the read below.
  if (d.Get("visibility").String() != "PRIVATE") {
    Diagnostics updated = resourceObjectStorageBucketUpdate(ctx, d, meta);
    if (updated.HasError()) return updated;
  }
  return resourceObjectStorageBucketRead(ctx, d, meta);
}

Diagnostics resourceObjectStorageBucketRead(const base::ContextPtr& ctx, sdk::ResourceData& d,
                                            const sdk::Meta& meta) {
  auto config = ConfigFromMeta(meta);
  if (!config.ok()) return sdk::diag::Errorf(kReadFailed, config.error());
  auto p = BucketParams<buckets::GetBucketParams>(ctx, **config, d.Id());
  auto resp = (*config)->objectStorage->Buckets->GetBucket(p);
  // A missing bucket clears the identifier and yields no diagnostics; any other error is reported
  // and leaves the identifier in place.
  if (!resp.ok()) return GoneOrFailed(d, resp.error(), kReadFailed);
  const auto& payload = (*resp)->Payload;
  // A successful answer without a bucket is an error, not a missing bucket, so the identifier
  // stays and the resource remains in state.
  if (!payload || !payload->Bucket) {
    return sdk::diag::Errorf(kReadFailed, "the API answered without the bucket");
  }
  const storage_models::StorageBucket& bucket = *payload->Bucket;
  // The first Set that fails ends the read; attributes set before it keep their new values.
  if (auto err = d.Set("endpoint_url", bucket.EndpointURL)) {
    return sdk::diag::Errorf("failed to set object storage bucket endpoint_url: %v", err);
  }
  if (auto err = d.Set("label", bucket.Label)) {
    return sdk::diag::Errorf("failed to set object storage bucket label: %v", err);
  }
  if (auto err = d.Set("region", bucket.Region)) {
    return sdk::diag::Errorf("failed to set object storage bucket region: %v", err);
  }
  // An absent visibility is written as nil, which clears the attribute instead of leaving the old
  // value there. The cast stores a plain string rather than the API's own visibility type.
  const sdk::Any visibility =
      bucket.Visibility ? sdk::Any(static_cast<const std::string&>(*bucket.Visibility)) : nullptr;
  if (auto err = d.Set("visibility", visibility)) {
    return sdk::diag::Errorf("failed to set object storage bucket visibility: %v", err);
  }
  return {};
}

Diagnostics resourceObjectStorageBucketUpdate(const base::ContextPtr& ctx, sdk::ResourceData& d,
                                              const sdk::Meta& meta) {
  auto config = ConfigFromMeta(meta);
  if (!config.ok()) return sdk::diag::Errorf(kUpdateFailed, config.error());
  auto p = BucketParams<buckets::UpdateBucketParams>(ctx, **config, d.Id());
  p.Body = std::make_shared<storage_models::StorageUpdateBucketRequest>();
  // Sent without checking whether it changed, so an update with equal values still makes the call.
  p.Body->Visibility = VisibilityToSend(d.Get("visibility").String());
  auto resp = (*config)->objectStorage->Buckets->UpdateBucket(p);
  if (!resp.ok()) return GoneOrFailed(d, resp.error(), kUpdateFailed);
  return resourceObjectStorageBucketRead(ctx, d, meta);
}

Diagnostics resourceObjectStorageBucketDelete(const base::ContextPtr& ctx, sdk::ResourceData& d,
                                              const sdk::Meta& meta) {
  auto config = ConfigFromMeta(meta);
  if (!config.ok()) return sdk::diag::Errorf(kDeleteFailed, config.error());
  auto p = BucketParams<buckets::DeleteBucketParams>(ctx, **config, d.Id());
  auto resp = (*config)->objectStorage->Buckets->DeleteBucket(p);
  // Uses NewVeltoRuneError directly, not GoneOrFailed, so a 404 is reported like any other failure
  // and the identifier below is not cleared.
  if (!resp.ok()) return sdk::diag::Errorf(kDeleteFailed, NewVeltoRuneError(resp.error()));
  d.SetId("");
  return {};
}

base::Result<std::vector<sdk::ResourceData>> resourceObjectStorageBucketImportState(
    const base::ContextPtr& ctx, sdk::ResourceData& d, const sdk::Meta& meta) {
  // Copied first because the read clears the identifier of a missing bucket, and the message below
  // still has to name it.
  const std::string id = d.Id();
  Diagnostics diags = resourceObjectStorageBucketRead(ctx, d, meta);
  // Tests for any diagnostic, not just errors, so a warning would fail the import as well.
  if (!diags.empty()) return base::Errorf("failed to read storage bucket: %s", Summaries(diags));
  // A missing bucket gives no diagnostics, so the cleared identifier is the sole sign of it here.
  if (d.Id().empty()) return base::Errorf("no object storage bucket has the identifier %q", id);
  return std::vector<sdk::ResourceData>{d};
}

}  // namespace veltorune::provider
