// CreateBucketParams: the parameters of CreateBucket (POST /storage/v1/stacks/{stack_id}/buckets),
// written into the request in this order after the timeout: the body when present, "stack_id".
#pragma once

#include <memory>
#include <string>

#include "api/storage/storage_models/bucket.h"
#include "openapi/operation.h"

namespace veltorune::storage_client::buckets {

struct CreateBucketParams : openapi::OperationParams<CreateBucketParams> {
  VELTORUNE_PARAM(std::shared_ptr<storage_models::StorageCreateBucketRequest>, Body)
  VELTORUNE_PARAM(std::string, StackID)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::BodyParam(&CreateBucketParams::Body),
                          openapi::PathParam("stack_id", &CreateBucketParams::StackID));
};

// Timeout 30 seconds, nothing else set.
inline CreateBucketParams NewCreateBucketParams() { return CreateBucketParams::New(); }

}  // namespace veltorune::storage_client::buckets
