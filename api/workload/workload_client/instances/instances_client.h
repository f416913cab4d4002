// The instances service of the workload API client: it reads one instance or a page of a workload's
// instances and restarts an instance. ClientService is its interface, Client the one
// implementation; both follow from the list of operations below; every operation is called as
// workload_operations.h says.
#pragma once

#include <memory>
#include <utility>

#include "api/workload/workload_client/instances/get_workload_instance_responses.h"
#include "api/workload/workload_client/instances/get_workload_instances_responses.h"
#include "api/workload/workload_client/instances/restart_instance_responses.h"
#include "openapi/formats.h"
#include "openapi/operation.h"
#include "openapi/runtime.h"

namespace veltorune::workload_client::instances {

using ClientOption = openapi::ClientOption;

// The service's operations; adding one is its descriptor, its parameter record and a line here.
#define VELTORUNE_INSTANCES_OPERATIONS(X) \
  X(GetWorkloadInstance)                  \
  X(GetWorkloadInstances)                 \
  X(RestartInstance)

class ClientService : public openapi::ServiceInterface {
 public:
  VELTORUNE_INSTANCES_OPERATIONS(VELTORUNE_DECLARE_OPERATION)
};
using ClientServicePtr = std::shared_ptr<ClientService>;

class Client final : public openapi::ServiceClient<ClientService> {
 public:
  using ServiceClient::ServiceClient;
  VELTORUNE_INSTANCES_OPERATIONS(VELTORUNE_DEFINE_OPERATION)
};

// A Client over `transport`; a null registry is the default one.
inline ClientServicePtr New(openapi::ClientTransportPtr transport,
                            const openapi::FormatRegistry* formats) {
  return openapi::NewService<Client>(std::move(transport), formats);
}

}  // namespace veltorune::workload_client::instances
