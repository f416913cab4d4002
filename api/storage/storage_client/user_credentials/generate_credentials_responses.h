// The operation GenerateCredentials (POST
// /storage/v1/stacks/{stack_id}/users/{user_id}/credentials/generate, success 200) and its typed
// responses: GenerateCredentialsOK, GenerateCredentialsUnauthorized (401),
// GenerateCredentialsInternalServerError (500) and GenerateCredentialsDefault (any other status,
// which it keeps and answers as Code()); the three errors carry the status record of the body.
// GenerateCredentialsReader picks one by the status.
#pragma once

#include "api/storage/storage_client/storage_operations.h"
#include "api/storage/storage_client/user_credentials/generate_credentials_parameters.h"
#include "api/storage/storage_models/credentials.h"
#include "openapi/operation.h"

namespace veltorune::storage_client::user_credentials {

struct GenerateCredentialsOperation {
  using API = StorageOperations;
  using Params = GenerateCredentialsParams;
  using Payload = storage_models::StorageGenerateCredentialsResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "GenerateCredentials",
      .method = "POST",
      .path_pattern = "/storage/v1/stacks/{stack_id}/users/{user_id}/credentials/generate"};
};

using GenerateCredentialsOK = openapi::OK<GenerateCredentialsOperation>;
using GenerateCredentialsUnauthorized = openapi::Unauthorized<GenerateCredentialsOperation>;
using GenerateCredentialsInternalServerError =
    openapi::InternalServerError<GenerateCredentialsOperation>;
using GenerateCredentialsDefault = openapi::Default<GenerateCredentialsOperation>;
using GenerateCredentialsReader = openapi::Reader<GenerateCredentialsOperation>;

}  // namespace veltorune::storage_client::user_credentials
