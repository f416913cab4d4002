// UpdateBucketParams: the parameters of UpdateBucket (PUT
// /storage/v1/stacks/{stack_id}/buckets/{bucket_id}), written into the request in this order after
// the timeout: the body when present, "bucket_id", "stack_id".
#pragma once

#include <memory>
#include <string>

#include "api/storage/storage_models/bucket.h"
#include "openapi/operation.h"

namespace veltorune::storage_client::buckets {

struct UpdateBucketParams : openapi::OperationParams<UpdateBucketParams> {
  VELTORUNE_PARAM(std::shared_ptr<storage_models::StorageUpdateBucketRequest>, Body)
  VELTORUNE_PARAM(std::string, BucketID)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::BodyParam(&UpdateBucketParams::Body),
                          openapi::PathParam("bucket_id", &UpdateBucketParams::BucketID),
                          openapi::PathParam("stack_id", &UpdateBucketParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline UpdateBucketParams NewUpdateBucketParams() { return UpdateBucketParams::New(); }

}  // namespace veltorune::storage_client::buckets
