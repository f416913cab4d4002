/*
 * Passes the request for an instance's initial password to the shared Call template, naming the
 * operation by its descriptor type alone; that type fixes the path, the parameters and the
 * payload, so no request or response handling is written here.
 */
#include "api/workload/workload_client/instance/instance_client.h"

#include <utility>

namespace veltorune::workload_client::instance {

ClientServicePtr New(openapi::ClientTransportPtr transport,
                     const openapi::FormatRegistry* formats) {
  return std::make_shared<Client>(std::move(transport), formats);
}

base::Result<std::shared_ptr<GetWorkloadInstanceInitialPasswordOK>>
Client::GetWorkloadInstanceInitialPassword(const GetWorkloadInstanceInitialPasswordParams* params,
                                           openapi::ClientAuthInfoWriterPtr authInfo,
                                           const std::vector<ClientOption>& opts) const {
  return Call<GetWorkloadInstanceInitialPasswordOperation>(params, std::move(authInfo), opts);
}

}  // namespace veltorune::workload_client::instance
