// DeleteCredentialParams: the parameters of DeleteCredential (DELETE
// /storage/v1/stacks/{stack_id}/users/{user_id}/credentials/{access_key}), written into the request
// in this order after the timeout: "access_key", "stack_id", "user_id".
#pragma once

#include <string>

#include "openapi/operation.h"

namespace veltorune::storage_client::user_credentials {

struct DeleteCredentialParams : openapi::OperationParams<DeleteCredentialParams> {
  VELTORUNE_PARAM(std::string, AccessKey)
  VELTORUNE_PARAM(std::string, StackID)
  VELTORUNE_PARAM(std::string, UserID)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::PathParam("access_key", &DeleteCredentialParams::AccessKey),
                          openapi::PathParam("stack_id", &DeleteCredentialParams::StackID),
                          openapi::PathParam("user_id", &DeleteCredentialParams::UserID));
};

// Timeout 30 seconds, nothing else set.
inline DeleteCredentialParams NewDeleteCredentialParams() { return DeleteCredentialParams::New(); }

}  // namespace veltorune::storage_client::user_credentials
