// GenerateCredentialsParams: the parameters of GenerateCredentials (POST
// /storage/v1/stacks/{stack_id}/users/{user_id}/credentials/generate), written into the request in
// this order after the timeout: "stack_id", "user_id". A POST without a body.
#pragma once

#include <string>

#include "openapi/operation.h"

namespace veltorune::storage_client::user_credentials {

struct GenerateCredentialsParams : openapi::OperationParams<GenerateCredentialsParams> {
  VELTORUNE_PARAM(std::string, StackID)
  VELTORUNE_PARAM(std::string, UserID)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::PathParam("stack_id", &GenerateCredentialsParams::StackID),
                          openapi::PathParam("user_id", &GenerateCredentialsParams::UserID));
};

// Timeout 30 seconds, nothing else set.
inline GenerateCredentialsParams NewGenerateCredentialsParams() {
  return GenerateCredentialsParams::New();
}

}  // namespace veltorune::storage_client::user_credentials
