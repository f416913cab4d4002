// The operation DeleteBucket (DELETE /storage/v1/stacks/{stack_id}/buckets/{bucket_id}, success
// 204) and its typed responses: DeleteBucketNoContent, DeleteBucketUnauthorized (401),
// DeleteBucketInternalServerError (500) and DeleteBucketDefault (any other status, which it keeps
// and answers as Code()); the three errors carry the status record of the body. DeleteBucketReader
// picks one by the status.
#pragma once

#include "api/storage/storage_client/buckets/delete_bucket_parameters.h"
#include "api/storage/storage_client/storage_operations.h"
#include "openapi/operation.h"

namespace veltorune::storage_client::buckets {

struct DeleteBucketOperation {
  using API = StorageOperations;
  using Params = DeleteBucketParams;
  using Payload = void;
  static constexpr openapi::OperationInfo kInfo{
      .id = "DeleteBucket",
      .method = "DELETE",
      .path_pattern = "/storage/v1/stacks/{stack_id}/buckets/{bucket_id}",
      .success = 204};
};

using DeleteBucketNoContent = openapi::NoContent<DeleteBucketOperation>;
using DeleteBucketUnauthorized = openapi::Unauthorized<DeleteBucketOperation>;
using DeleteBucketInternalServerError = openapi::InternalServerError<DeleteBucketOperation>;
using DeleteBucketDefault = openapi::Default<DeleteBucketOperation>;
using DeleteBucketReader = openapi::Reader<DeleteBucketOperation>;

}  // namespace veltorune::storage_client::buckets
