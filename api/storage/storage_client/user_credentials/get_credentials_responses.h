// The operation GetCredentials (GET /storage/v1/stacks/{stack_id}/users/{user_id}/credentials,
// success 200) and its typed responses: GetCredentialsOK, GetCredentialsUnauthorized (401),
// GetCredentialsInternalServerError (500) and GetCredentialsDefault (any other status, which it
// keeps and answers as Code()); the three errors carry the status record of the body.
// GetCredentialsReader picks one by the status.
#pragma once

#include "api/storage/storage_client/storage_operations.h"
#include "api/storage/storage_client/user_credentials/get_credentials_parameters.h"
#include "api/storage/storage_models/credentials.h"
#include "openapi/operation.h"

namespace veltorune::storage_client::user_credentials {

struct GetCredentialsOperation {
  using API = StorageOperations;
  using Params = GetCredentialsParams;
  using Payload = storage_models::StorageGetCredentialsResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "GetCredentials",
      .method = "GET",
      .path_pattern = "/storage/v1/stacks/{stack_id}/users/{user_id}/credentials"};
};

using GetCredentialsOK = openapi::OK<GetCredentialsOperation>;
using GetCredentialsUnauthorized = openapi::Unauthorized<GetCredentialsOperation>;
using GetCredentialsInternalServerError = openapi::InternalServerError<GetCredentialsOperation>;
using GetCredentialsDefault = openapi::Default<GetCredentialsOperation>;
using GetCredentialsReader = openapi::Reader<GetCredentialsOperation>;

}  // namespace veltorune::storage_client::user_credentials
