// DeleteBucketParams: the parameters of DeleteBucket (DELETE
// /storage/v1/stacks/{stack_id}/buckets/{bucket_id}), written into the request in this order after
// the timeout: "bucket_id", "force_delete" when present, "stack_id".
#pragma once

#include <optional>
#include <string>

#include "openapi/operation.h"

namespace veltorune::storage_client::buckets {

struct DeleteBucketParams : openapi::OperationParams<DeleteBucketParams> {
  VELTORUNE_PARAM(std::string, BucketID)
  VELTORUNE_PARAM(std::optional<bool>, ForceDelete)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::PathParam("bucket_id", &DeleteBucketParams::BucketID),
                          openapi::QueryParam("force_delete", &DeleteBucketParams::ForceDelete),
                          openapi::PathParam("stack_id", &DeleteBucketParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline DeleteBucketParams NewDeleteBucketParams() { return DeleteBucketParams::New(); }

}  // namespace veltorune::storage_client::buckets
