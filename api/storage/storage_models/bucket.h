// Buckets of the object storage API: `StorageBucket` with its `StorageBucketVisibility`, and
// the request and response envelopes of the bucket operations (create, get one, list, update).
// Date-times are held by value and always written, the zero time too; no member is read-only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/storage/storage_models/status.h"
#include "openapi/datetime.h"
#include "openapi/enum.h"
#include "openapi/record.h"

namespace veltorune::storage_models {

// Describes the object storage API's buckets as plain data, each record pairing its members with a
// table that ties JSON keys to them. A create request carries label and region and an update
// request carries visibility; the create, get and update answers each wrap one optional bucket,
// while the list answer adds page information to a list of them. The records derive from an engine
// base that takes the record itself as its template argument, so the engine reaches the table
// through the type, without virtual calls.
struct StorageBucketVisibility : openapi::Enum<StorageBucketVisibility> {
  using Enum::Enum;
  static constexpr std::string_view kValues[] = {"PRIVATE", "PUBLIC"};
};

struct StorageBucket : openapi::Record<StorageBucket> {
  openapi::DateTime CreatedAt;
  std::string EndpointURL;
  std::string ID;
  std::string Label;
  std::string Region;
  openapi::DateTime UpdatedAt;
  // Empty means no visibility is held, which is distinct from both named values; test it before
  // dereferencing.
  std::optional<StorageBucketVisibility> Visibility;
  // The table must stay below the members, since its initializer takes their addresses and can
  // name only what is already declared. The key is spelled out because it does not follow from the
  // member name: EndpointURL pairs with "endpointUrl", ID with "id".
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("createdAt", &StorageBucket::CreatedAt, "CreatedAt"),
                      openapi::Field("endpointUrl", &StorageBucket::EndpointURL, "EndpointURL"),
                      openapi::Field("id", &StorageBucket::ID, "ID"),
                      openapi::Field("label", &StorageBucket::Label, "Label"),
                      openapi::Field("region", &StorageBucket::Region, "Region"),
                      openapi::Field("updatedAt", &StorageBucket::UpdatedAt, "UpdatedAt"),
                      openapi::Field("visibility", &StorageBucket::Visibility, "Visibility"));
};

// The visibility is not part of a create: a new bucket is private.
struct StorageCreateBucketRequest : openapi::Record<StorageCreateBucketRequest> {
  // A plain string has no absent state, so a label never set and one set to "" look the same here.
  std::string Label;
  std::string Region;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("label", &StorageCreateBucketRequest::Label, "Label"),
                      openapi::Field("region", &StorageCreateBucketRequest::Region, "Region"));
};

struct StorageCreateBucketResponse : openapi::Record<StorageCreateBucketResponse> {
  std::optional<StorageBucket> Bucket;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("bucket", &StorageCreateBucketResponse::Bucket, "Bucket"));
};

struct StorageGetBucketResponse : openapi::Record<StorageGetBucketResponse> {
  std::optional<StorageBucket> Bucket;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("bucket", &StorageGetBucketResponse::Bucket, "Bucket"));
};

struct StorageGetBucketsResponse : openapi::Record<StorageGetBucketsResponse> {
  std::optional<PaginationPageInfo> PageInfo;
  // Emptiness has three levels: no list at all, a list of size 0, and a list with an empty
  // element. A list holding one bucket and one nullopt has size 2, so check the outer optional and
  // then each element.
  std::optional<std::vector<std::optional<StorageBucket>>> Results;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("pageInfo", &StorageGetBucketsResponse::PageInfo, "PageInfo"),
                      openapi::Field("results", &StorageGetBucketsResponse::Results, "Results"));
};

struct StorageUpdateBucketRequest : openapi::Record<StorageUpdateBucketRequest> {
  // Label and region have no place in this request, so visibility is the one bucket property it
  // can carry.
  std::optional<StorageBucketVisibility> Visibility;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("visibility", &StorageUpdateBucketRequest::Visibility, "Visibility"));
};

struct StorageUpdateBucketResponse : openapi::Record<StorageUpdateBucketResponse> {
  std::optional<StorageBucket> Bucket;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("bucket", &StorageUpdateBucketResponse::Bucket, "Bucket"));
};

}  // namespace veltorune::storage_models

// The engine's code for these records is compiled once, in bucket.cc.
namespace veltorune {
// Each line here needs its matching instantiation in bucket.cc; without it, code that uses the
// record's engine functions can fail to link.
extern template class openapi::Record<storage_models::StorageBucket>;
extern template class openapi::Record<storage_models::StorageCreateBucketRequest>;
extern template class openapi::Record<storage_models::StorageCreateBucketResponse>;
extern template class openapi::Record<storage_models::StorageGetBucketResponse>;
extern template class openapi::Record<storage_models::StorageGetBucketsResponse>;
extern template class openapi::Record<storage_models::StorageUpdateBucketRequest>;
extern template class openapi::Record<storage_models::StorageUpdateBucketResponse>;
}  // namespace veltorune
