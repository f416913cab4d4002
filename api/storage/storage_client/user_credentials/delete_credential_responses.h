// The operation DeleteCredential (DELETE
// /storage/v1/stacks/{stack_id}/users/{user_id}/credentials/{access_key}, success 204) and its
// typed responses: DeleteCredentialNoContent, DeleteCredentialUnauthorized (401),
// DeleteCredentialInternalServerError (500) and DeleteCredentialDefault (any other status, which it
// keeps and answers as Code()); the three errors carry the status record of the body.
// DeleteCredentialReader picks one by the status.
#pragma once

#include "api/storage/storage_client/storage_operations.h"
#include "api/storage/storage_client/user_credentials/delete_credential_parameters.h"
#include "openapi/operation.h"

namespace veltorune::storage_client::user_credentials {

struct DeleteCredentialOperation {
  using API = StorageOperations;
  using Params = DeleteCredentialParams;
  using Payload = void;
  static constexpr openapi::OperationInfo kInfo{
      .id = "DeleteCredential",
      .method = "DELETE",
      .path_pattern = "/storage/v1/stacks/{stack_id}/users/{user_id}/credentials/{access_key}",
      .success = 204};
};

using DeleteCredentialNoContent = openapi::NoContent<DeleteCredentialOperation>;
using DeleteCredentialUnauthorized = openapi::Unauthorized<DeleteCredentialOperation>;
using DeleteCredentialInternalServerError = openapi::InternalServerError<DeleteCredentialOperation>;
using DeleteCredentialDefault = openapi::Default<DeleteCredentialOperation>;
using DeleteCredentialReader = openapi::Reader<DeleteCredentialOperation>;

}  // namespace veltorune::storage_client::user_credentials
