/*
 * Runs the instance calls, each by handing its parameters, credentials writer and options to the
 * shared Call template. The methods differ only in the descriptor they name, which fixes the path,
 * the expected success status and the result type.
 */
#include "api/workload/workload_client/instances/instances_client.h"

#include <utility>

namespace veltorune::workload_client::instances {

ClientServicePtr New(openapi::ClientTransportPtr transport,
                     const openapi::FormatRegistry* formats) {
  return std::make_shared<Client>(std::move(transport), formats);
}

base::Result<std::shared_ptr<GetWorkloadInstanceOK>> Client::GetWorkloadInstance(
    const GetWorkloadInstanceParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
    const std::vector<ClientOption>& opts) const {
  // The descriptor must match the method's result type, here GetWorkloadInstanceOK.
  return Call<GetWorkloadInstanceOperation>(params, std::move(authInfo), opts);
}

base::Result<std::shared_ptr<GetWorkloadInstancesOK>> Client::GetWorkloadInstances(
    const GetWorkloadInstancesParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
    const std::vector<ClientOption>& opts) const {
  return Call<GetWorkloadInstancesOperation>(params, std::move(authInfo), opts);
}

base::Result<std::shared_ptr<RestartInstanceNoContent>> Client::RestartInstance(
    const RestartInstanceParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
    const std::vector<ClientOption>& opts) const {
  // This descriptor has a void payload and success status 204, so the result tells only that the
  // restart was accepted.
  return Call<RestartInstanceOperation>(params, std::move(authInfo), opts);
}

}  // namespace veltorune::workload_client::instances
