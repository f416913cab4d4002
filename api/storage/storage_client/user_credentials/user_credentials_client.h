// The user credentials service of the object storage API client: it generates, lists and deletes
// the access keys of one user of a stack. ClientService is its interface, Client the one
// implementation; both follow from the list of operations below; every operation is called as
// storage_operations.h says.
#pragma once

#include <memory>
#include <utility>

#include "api/storage/storage_client/user_credentials/delete_credential_responses.h"
#include "api/storage/storage_client/user_credentials/generate_credentials_responses.h"
#include "api/storage/storage_client/user_credentials/get_credentials_responses.h"
#include "openapi/formats.h"
#include "openapi/operation.h"
#include "openapi/runtime.h"

namespace veltorune::storage_client::user_credentials {

using ClientOption = openapi::ClientOption;

// The service's operations; adding one is its descriptor, its parameter record and a line here.
#define VELTORUNE_STORAGE_USER_CREDENTIALS_OPERATIONS(X) \
  X(DeleteCredential) X(GenerateCredentials) X(GetCredentials)

class ClientService : public openapi::ServiceInterface {
 public:
  VELTORUNE_STORAGE_USER_CREDENTIALS_OPERATIONS(VELTORUNE_DECLARE_OPERATION)
};
using ClientServicePtr = std::shared_ptr<ClientService>;

class Client final : public openapi::ServiceClient<ClientService> {
 public:
  using ServiceClient::ServiceClient;
  VELTORUNE_STORAGE_USER_CREDENTIALS_OPERATIONS(VELTORUNE_DEFINE_OPERATION)
};

// A Client over `transport`; a null registry is the default one.
inline ClientServicePtr New(openapi::ClientTransportPtr transport,
                            const openapi::FormatRegistry* formats) {
  return openapi::NewService<Client>(std::move(transport), formats);
}

}  // namespace veltorune::storage_client::user_credentials
