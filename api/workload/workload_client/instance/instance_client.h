// The instance service of the workload API client: it reads the initial password of an instance.
// ClientService is its interface, Client the one implementation; every operation is called as
// workload_operations.h says.
#pragma once

#include <memory>
#include <utility>

#include "api/workload/workload_client/instance/get_workload_instance_initial_password_responses.h"
#include "openapi/formats.h"
#include "openapi/operation.h"
#include "openapi/runtime.h"

namespace veltorune::workload_client::instance {

using ClientOption = openapi::ClientOption;

// The service's operations; adding one is its descriptor, its parameter record and a line here.
#define VELTORUNE_INSTANCE_OPERATIONS(X) X(GetWorkloadInstanceInitialPassword)

class ClientService : public openapi::ServiceInterface {
 public:
  VELTORUNE_INSTANCE_OPERATIONS(VELTORUNE_DECLARE_OPERATION)
};
using ClientServicePtr = std::shared_ptr<ClientService>;

class Client final : public openapi::ServiceClient<ClientService> {
 public:
  using ServiceClient::ServiceClient;
  VELTORUNE_INSTANCE_OPERATIONS(VELTORUNE_DEFINE_OPERATION)
};

// A Client over `transport`; a null registry is the default one.
inline ClientServicePtr New(openapi::ClientTransportPtr transport,
                            const openapi::FormatRegistry* formats) {
  return openapi::NewService<Client>(std::move(transport), formats);
}

}  // namespace veltorune::workload_client::instance
