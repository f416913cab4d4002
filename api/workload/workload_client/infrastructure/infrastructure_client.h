// The infrastructure service of the workload API client: it reads a page of the platform's
// locations. ClientService is its interface, Client the one implementation; every operation is
// called as workload_operations.h says.
#pragma once

#include <memory>
#include <utility>

#include "api/workload/workload_client/infrastructure/get_locations_responses.h"
#include "openapi/formats.h"
#include "openapi/operation.h"
#include "openapi/runtime.h"

namespace veltorune::workload_client::infrastructure {

using ClientOption = openapi::ClientOption;

// The service's operations; adding one is its descriptor, its parameter record and a line here.
#define VELTORUNE_INFRASTRUCTURE_OPERATIONS(X) X(GetLocations)

class ClientService : public openapi::ServiceInterface {
 public:
  VELTORUNE_INFRASTRUCTURE_OPERATIONS(VELTORUNE_DECLARE_OPERATION)
};
using ClientServicePtr = std::shared_ptr<ClientService>;

class Client final : public openapi::ServiceClient<ClientService> {
 public:
  using ServiceClient::ServiceClient;
  VELTORUNE_INFRASTRUCTURE_OPERATIONS(VELTORUNE_DEFINE_OPERATION)
};

// A Client over `transport`; a null registry is the default one.
inline ClientServicePtr New(openapi::ClientTransportPtr transport,
                            const openapi::FormatRegistry* formats) {
  return openapi::NewService<Client>(std::move(transport), formats);
}

}  // namespace veltorune::workload_client::infrastructure
