// The workloads service of the workload API client: it creates, reads, lists, replaces, updates and
// deletes the workloads of a stack. ClientService is its interface, Client the one implementation;
// every operation is called as workload_api.h says.
#pragma once

#include <memory>
#include <vector>

#include "api/workload/workload_client/workloads/create_workload_responses.h"
#include "api/workload/workload_client/workloads/delete_workload_responses.h"
#include "api/workload/workload_client/workloads/get_workload_responses.h"
#include "api/workload/workload_client/workloads/get_workloads_responses.h"
#include "api/workload/workload_client/workloads/put_workload_responses.h"
#include "api/workload/workload_client/workloads/update_workload_responses.h"
#include "base/result.h"
#include "openapi/formats.h"
#include "openapi/operation.h"
#include "openapi/runtime.h"

namespace veltorune::workload_client::workloads {

using ClientOption = openapi::ClientOption;

class ClientService {
 public:
  virtual ~ClientService() = default;

  virtual base::Result<std::shared_ptr<CreateWorkloadOK>> CreateWorkload(
      const CreateWorkloadParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const = 0;
  virtual base::Result<std::shared_ptr<DeleteWorkloadNoContent>> DeleteWorkload(
      const DeleteWorkloadParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const = 0;
  virtual base::Result<std::shared_ptr<GetWorkloadOK>> GetWorkload(
      const GetWorkloadParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const = 0;
  virtual base::Result<std::shared_ptr<GetWorkloadsOK>> GetWorkloads(
      const GetWorkloadsParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const = 0;
  virtual base::Result<std::shared_ptr<PutWorkloadOK>> PutWorkload(
      const PutWorkloadParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const = 0;
  // Replaces this client's transport and nothing else.
  virtual void SetTransport(openapi::ClientTransportPtr transport) = 0;
  virtual base::Result<std::shared_ptr<UpdateWorkloadOK>> UpdateWorkload(
      const UpdateWorkloadParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const = 0;
};
using ClientServicePtr = std::shared_ptr<ClientService>;

class Client final : public openapi::ServiceClient<ClientService> {
 public:
  using ServiceClient::ServiceClient;

  base::Result<std::shared_ptr<CreateWorkloadOK>> CreateWorkload(
      const CreateWorkloadParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const override;
  base::Result<std::shared_ptr<DeleteWorkloadNoContent>> DeleteWorkload(
      const DeleteWorkloadParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const override;
  base::Result<std::shared_ptr<GetWorkloadOK>> GetWorkload(
      const GetWorkloadParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const override;
  base::Result<std::shared_ptr<GetWorkloadsOK>> GetWorkloads(
      const GetWorkloadsParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const override;
  base::Result<std::shared_ptr<PutWorkloadOK>> PutWorkload(
      const PutWorkloadParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const override;
  base::Result<std::shared_ptr<UpdateWorkloadOK>> UpdateWorkload(
      const UpdateWorkloadParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
      const std::vector<ClientOption>& opts) const override;
};

// A Client over `transport`; a null registry is the default one.
ClientServicePtr New(openapi::ClientTransportPtr transport, const openapi::FormatRegistry* formats);

}  // namespace veltorune::workload_client::workloads
