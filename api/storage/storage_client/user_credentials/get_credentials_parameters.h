// GetCredentialsParams: the parameters of GetCredentials (GET
// /storage/v1/stacks/{stack_id}/users/{user_id}/credentials), written into the request in this
// order after the timeout: "stack_id", "user_id".
#pragma once

#include <string>

#include "openapi/operation.h"

namespace veltorune::storage_client::user_credentials {

struct GetCredentialsParams : openapi::OperationParams<GetCredentialsParams> {
  VELTORUNE_PARAM(std::string, StackID)
  VELTORUNE_PARAM(std::string, UserID)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::PathParam("stack_id", &GetCredentialsParams::StackID),
                          openapi::PathParam("user_id", &GetCredentialsParams::UserID));
};

// Timeout 30 seconds, nothing else set.
inline GetCredentialsParams NewGetCredentialsParams() { return GetCredentialsParams::New(); }

}  // namespace veltorune::storage_client::user_credentials
