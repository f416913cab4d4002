// GetBucketParams: the parameters of GetBucket (GET
// /storage/v1/stacks/{stack_id}/buckets/{bucket_id}), written into the request in this order after
// the timeout: "bucket_id", "stack_id".
#pragma once

#include <string>

#include "openapi/operation.h"

namespace veltorune::storage_client::buckets {

struct GetBucketParams : openapi::OperationParams<GetBucketParams> {
  VELTORUNE_PARAM(std::string, BucketID)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::PathParam("bucket_id", &GetBucketParams::BucketID),
                          openapi::PathParam("stack_id", &GetBucketParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline GetBucketParams NewGetBucketParams() { return GetBucketParams::New(); }

}  // namespace veltorune::storage_client::buckets
