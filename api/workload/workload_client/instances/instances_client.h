// The instances service of the workload API client: it reads one instance or a page of a workload's
// instances and restarts an instance. ClientService is its interface, Client the one
// implementation; every operation is called as workload_api.h says.
#pragma once

#include <memory>
#include <vector>

#include "api/workload/workload_client/instances/get_workload_instance_responses.h"
#include "api/workload/workload_client/instances/get_workload_instances_responses.h"
#include "api/workload/workload_client/instances/restart_instance_responses.h"
#include "base/result.h"
#include "openapi/formats.h"
#include "openapi/operation.h"
#include "openapi/runtime.h"

namespace veltorune::workload_client::instances {

using ClientOption = openapi::ClientOption;

class ClientService {
 public:
  virtual ~ClientService() = default;

  virtual base::Result<std::shared_ptr<GetWorkloadInstanceOK>> GetWorkloadInstance(
      const GetWorkloadInstanceParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const = 0;
  virtual base::Result<std::shared_ptr<GetWorkloadInstancesOK>> GetWorkloadInstances(
      const GetWorkloadInstancesParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const = 0;
  virtual base::Result<std::shared_ptr<RestartInstanceNoContent>> RestartInstance(
      const RestartInstanceParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const = 0;
  // Replaces this client's transport and nothing else.
  virtual void SetTransport(openapi::ClientTransportPtr transport) = 0;
};
using ClientServicePtr = std::shared_ptr<ClientService>;

class Client final : public openapi::ServiceClient<ClientService> {
 public:
  using ServiceClient::ServiceClient;

  base::Result<std::shared_ptr<GetWorkloadInstanceOK>> GetWorkloadInstance(
      const GetWorkloadInstanceParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const override;
  base::Result<std::shared_ptr<GetWorkloadInstancesOK>> GetWorkloadInstances(
      const GetWorkloadInstancesParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const override;
  base::Result<std::shared_ptr<RestartInstanceNoContent>> RestartInstance(
      const RestartInstanceParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const override;
};

// A Client over `transport`; a null registry is the default one.
ClientServicePtr New(openapi::ClientTransportPtr transport, const openapi::FormatRegistry* formats);

}  // namespace veltorune::workload_client::instances
