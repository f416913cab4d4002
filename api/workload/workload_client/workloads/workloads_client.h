// The workloads service of the workload API client: it creates, reads, lists, replaces, updates and
// deletes the workloads of a stack. ClientService is its interface, Client the one implementation;
// both follow from the list of operations below; every operation is called as
// workload_operations.h says.
#pragma once

#include <memory>
#include <utility>

#include "api/workload/workload_client/workloads/create_workload_responses.h"
#include "api/workload/workload_client/workloads/delete_workload_responses.h"
#include "api/workload/workload_client/workloads/get_workload_responses.h"
#include "api/workload/workload_client/workloads/get_workloads_responses.h"
#include "api/workload/workload_client/workloads/put_workload_responses.h"
#include "api/workload/workload_client/workloads/update_workload_responses.h"
#include "openapi/formats.h"
#include "openapi/operation.h"
#include "openapi/runtime.h"

namespace veltorune::workload_client::workloads {

using ClientOption = openapi::ClientOption;

// The service's operations; adding one is its descriptor, its parameter record and a line here.
#define VELTORUNE_WORKLOADS_OPERATIONS(X) \
  X(CreateWorkload)                       \
  X(DeleteWorkload)                       \
  X(GetWorkload)                          \
  X(GetWorkloads)                         \
  X(PutWorkload)                          \
  X(UpdateWorkload)

class ClientService : public openapi::ServiceInterface {
 public:
  VELTORUNE_WORKLOADS_OPERATIONS(VELTORUNE_DECLARE_OPERATION)
};
using ClientServicePtr = std::shared_ptr<ClientService>;

class Client final : public openapi::ServiceClient<ClientService> {
 public:
  using ServiceClient::ServiceClient;
  VELTORUNE_WORKLOADS_OPERATIONS(VELTORUNE_DEFINE_OPERATION)
};

// A Client over `transport`; a null registry is the default one.
inline ClientServicePtr New(openapi::ClientTransportPtr transport,
                            const openapi::FormatRegistry* formats) {
  return openapi::NewService<Client>(std::move(transport), formats);
}

}  // namespace veltorune::workload_client::workloads
