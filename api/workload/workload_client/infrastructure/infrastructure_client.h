// The infrastructure service of the workload API client: it reads a page of the platform's
// locations. ClientService is its interface, Client the one implementation; every operation is
// called as workload_api.h says.
#pragma once

#include <memory>
#include <vector>

#include "api/workload/workload_client/infrastructure/get_locations_responses.h"
#include "base/result.h"
#include "openapi/formats.h"
#include "openapi/operation.h"
#include "openapi/runtime.h"

namespace veltorune::workload_client::infrastructure {

using ClientOption = openapi::ClientOption;

class ClientService {
 public:
  virtual ~ClientService() = default;

  virtual base::Result<std::shared_ptr<GetLocationsOK>> GetLocations(
      const GetLocationsParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const = 0;
  // Replaces this client's transport and nothing else.
  virtual void SetTransport(openapi::ClientTransportPtr transport) = 0;
};
using ClientServicePtr = std::shared_ptr<ClientService>;

class Client final : public openapi::ServiceClient<ClientService> {
 public:
  using ServiceClient::ServiceClient;

  base::Result<std::shared_ptr<GetLocationsOK>> GetLocations(
      const GetLocationsParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const override;
};

// A Client over `transport`; a null registry is the default one.
ClientServicePtr New(openapi::ClientTransportPtr transport, const openapi::FormatRegistry* formats);

}  // namespace veltorune::workload_client::infrastructure
