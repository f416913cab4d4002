// The operation CreateBucket (POST /storage/v1/stacks/{stack_id}/buckets, success 200) and its
// typed responses: CreateBucketOK, CreateBucketUnauthorized (401), CreateBucketInternalServerError
// (500) and CreateBucketDefault (any other status, which it keeps and answers as Code()); the three
// errors carry the status record of the body. CreateBucketReader picks one by the status.
#pragma once

#include "api/storage/storage_client/buckets/create_bucket_parameters.h"
#include "api/storage/storage_client/storage_operations.h"
#include "api/storage/storage_models/bucket.h"
#include "openapi/operation.h"

namespace veltorune::storage_client::buckets {

struct CreateBucketOperation {
  using API = StorageOperations;
  using Params = CreateBucketParams;
  using Payload = storage_models::StorageCreateBucketResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "CreateBucket",
      .method = "POST",
      .path_pattern = "/storage/v1/stacks/{stack_id}/buckets"};
};

using CreateBucketOK = openapi::OK<CreateBucketOperation>;
using CreateBucketUnauthorized = openapi::Unauthorized<CreateBucketOperation>;
using CreateBucketInternalServerError = openapi::InternalServerError<CreateBucketOperation>;
using CreateBucketDefault = openapi::Default<CreateBucketOperation>;
using CreateBucketReader = openapi::Reader<CreateBucketOperation>;

}  // namespace veltorune::storage_client::buckets
