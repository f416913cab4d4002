// The operation GetBucket (GET /storage/v1/stacks/{stack_id}/buckets/{bucket_id}, success 200) and
// its typed responses: GetBucketOK, GetBucketUnauthorized (401), GetBucketInternalServerError (500)
// and GetBucketDefault (any other status, which it keeps and answers as Code()); the three errors
// carry the status record of the body. GetBucketReader picks one by the status.
#pragma once

#include "api/storage/storage_client/buckets/get_bucket_parameters.h"
#include "api/storage/storage_client/storage_operations.h"
#include "api/storage/storage_models/bucket.h"
#include "openapi/operation.h"

namespace veltorune::storage_client::buckets {

struct GetBucketOperation {
  using API = StorageOperations;
  using Params = GetBucketParams;
  using Payload = storage_models::StorageGetBucketResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "GetBucket",
      .method = "GET",
      .path_pattern = "/storage/v1/stacks/{stack_id}/buckets/{bucket_id}"};
};

using GetBucketOK = openapi::OK<GetBucketOperation>;
using GetBucketUnauthorized = openapi::Unauthorized<GetBucketOperation>;
using GetBucketInternalServerError = openapi::InternalServerError<GetBucketOperation>;
using GetBucketDefault = openapi::Default<GetBucketOperation>;
using GetBucketReader = openapi::Reader<GetBucketOperation>;

}  // namespace veltorune::storage_client::buckets
