// The instance_logs service of the workload API client: it reads one chunk of an instance's log.
// ClientService is its interface, Client the one implementation; every operation is called as
// workload_operations.h says.
#pragma once

#include <memory>
#include <utility>

#include "api/workload/workload_client/instance_logs/get_logs_responses.h"
#include "openapi/formats.h"
#include "openapi/operation.h"
#include "openapi/runtime.h"

namespace veltorune::workload_client::instance_logs {

using ClientOption = openapi::ClientOption;

// The service's operations; adding one is its descriptor, its parameter record and a line here.
#define VELTORUNE_INSTANCE_LOGS_OPERATIONS(X) X(GetLogs)

class ClientService : public openapi::ServiceInterface {
 public:
  VELTORUNE_INSTANCE_LOGS_OPERATIONS(VELTORUNE_DECLARE_OPERATION)
};
using ClientServicePtr = std::shared_ptr<ClientService>;

class Client final : public openapi::ServiceClient<ClientService> {
 public:
  using ServiceClient::ServiceClient;
  VELTORUNE_INSTANCE_LOGS_OPERATIONS(VELTORUNE_DEFINE_OPERATION)
};

// A Client over `transport`; a null registry is the default one.
inline ClientServicePtr New(openapi::ClientTransportPtr transport,
                            const openapi::FormatRegistry* formats) {
  return openapi::NewService<Client>(std::move(transport), formats);
}

}  // namespace veltorune::workload_client::instance_logs
