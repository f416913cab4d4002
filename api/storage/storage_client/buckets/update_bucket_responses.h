// The operation UpdateBucket (PUT /storage/v1/stacks/{stack_id}/buckets/{bucket_id}, success 200)
// and its typed responses: UpdateBucketOK, UpdateBucketUnauthorized (401),
// UpdateBucketInternalServerError (500) and UpdateBucketDefault (any other status, which it keeps
// and answers as Code()); the three errors carry the status record of the body. UpdateBucketReader
// picks one by the status.
#pragma once

#include "api/storage/storage_client/buckets/update_bucket_parameters.h"
#include "api/storage/storage_client/storage_operations.h"
#include "api/storage/storage_models/bucket.h"
#include "openapi/operation.h"

namespace veltorune::storage_client::buckets {

struct UpdateBucketOperation {
  using API = StorageOperations;
  using Params = UpdateBucketParams;
  using Payload = storage_models::StorageUpdateBucketResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "UpdateBucket",
      .method = "PUT",
      .path_pattern = "/storage/v1/stacks/{stack_id}/buckets/{bucket_id}"};
};

using UpdateBucketOK = openapi::OK<UpdateBucketOperation>;
using UpdateBucketUnauthorized = openapi::Unauthorized<UpdateBucketOperation>;
using UpdateBucketInternalServerError = openapi::InternalServerError<UpdateBucketOperation>;
using UpdateBucketDefault = openapi::Default<UpdateBucketOperation>;
using UpdateBucketReader = openapi::Reader<UpdateBucketOperation>;

}  // namespace veltorune::storage_client::buckets
