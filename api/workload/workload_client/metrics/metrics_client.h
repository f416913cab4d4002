// The metrics service of the workload API client: it queries a stack's metrics. ClientService is
// its interface, Client the one implementation; both follow from the list of operations below;
// every operation is called as workload_operations.h says.
#pragma once

#include <memory>
#include <utility>

#include "api/workload/workload_client/metrics/get_metrics_responses.h"
#include "openapi/formats.h"
#include "openapi/operation.h"
#include "openapi/runtime.h"

namespace veltorune::workload_client::metrics {

using ClientOption = openapi::ClientOption;

// The service's operations; adding one is its descriptor, its parameter record and a line here.
#define VELTORUNE_METRICS_OPERATIONS(X) X(GetMetrics)

class ClientService : public openapi::ServiceInterface {
 public:
  VELTORUNE_METRICS_OPERATIONS(VELTORUNE_DECLARE_OPERATION)
};
using ClientServicePtr = std::shared_ptr<ClientService>;

class Client final : public openapi::ServiceClient<ClientService> {
 public:
  using ServiceClient::ServiceClient;
  VELTORUNE_METRICS_OPERATIONS(VELTORUNE_DEFINE_OPERATION)
};

// A Client over `transport`; a null registry is the default one.
inline ClientServicePtr New(openapi::ClientTransportPtr transport,
                            const openapi::FormatRegistry* formats) {
  return openapi::NewService<Client>(std::move(transport), formats);
}

}  // namespace veltorune::workload_client::metrics
