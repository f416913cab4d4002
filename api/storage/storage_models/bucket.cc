// The record engine's code for the records of bucket.h, compiled once here.
#include "api/storage/storage_models/bucket.h"

namespace veltorune {
template class openapi::Record<storage_models::StorageBucket>;
template class openapi::Record<storage_models::StorageCreateBucketRequest>;
template class openapi::Record<storage_models::StorageCreateBucketResponse>;
template class openapi::Record<storage_models::StorageGetBucketResponse>;
template class openapi::Record<storage_models::StorageGetBucketsResponse>;
template class openapi::Record<storage_models::StorageUpdateBucketRequest>;
template class openapi::Record<storage_models::StorageUpdateBucketResponse>;
}  // namespace veltorune
