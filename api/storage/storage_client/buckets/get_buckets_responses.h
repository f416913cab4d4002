// The operation GetBuckets (GET /storage/v1/stacks/{stack_id}/buckets, success 200) and its typed
// responses: GetBucketsOK, GetBucketsUnauthorized (401), GetBucketsInternalServerError (500) and
// GetBucketsDefault (any other status, which it keeps and answers as Code()); the three errors
// carry the status record of the body. GetBucketsReader picks one by the status.
#pragma once

#include "api/storage/storage_client/buckets/get_buckets_parameters.h"
#include "api/storage/storage_client/storage_operations.h"
#include "api/storage/storage_models/bucket.h"
#include "openapi/operation.h"

namespace veltorune::storage_client::buckets {

struct GetBucketsOperation {
  using API = StorageOperations;
  using Params = GetBucketsParams;
  using Payload = storage_models::StorageGetBucketsResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "GetBuckets", .method = "GET", .path_pattern = "/storage/v1/stacks/{stack_id}/buckets"};
};

using GetBucketsOK = openapi::OK<GetBucketsOperation>;
using GetBucketsUnauthorized = openapi::Unauthorized<GetBucketsOperation>;
using GetBucketsInternalServerError = openapi::InternalServerError<GetBucketsOperation>;
using GetBucketsDefault = openapi::Default<GetBucketsOperation>;
using GetBucketsReader = openapi::Reader<GetBucketsOperation>;

}  // namespace veltorune::storage_client::buckets
