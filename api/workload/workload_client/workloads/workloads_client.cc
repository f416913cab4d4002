/*
 * Builds the workloads client and runs each of its operations through one shared template, Call,
 * which takes the operation's descriptor as its template argument. The descriptor
 * (CreateWorkloadOperation and its siblings) fixes the HTTP method, path pattern, success status
 * and payload type, so the method bodies differ only in that argument. Parameters, authentication
 * writer and options go on unchecked, and whatever Call returns, error or response, goes back to
 * the caller unchanged.
 */
#include "api/workload/workload_client/workloads/workloads_client.h"

#include <utility>

namespace veltorune::workload_client::workloads {

// The transport pointer is moved into the new Client, while the registry goes on as a plain
// pointer, null included.
ClientServicePtr New(openapi::ClientTransportPtr transport,
                     const openapi::FormatRegistry* formats) {
  return std::make_shared<Client>(std::move(transport), formats);
}

base::Result<std::shared_ptr<CreateWorkloadOK>> Client::CreateWorkload(
    const CreateWorkloadParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
    const std::vector<ClientOption>& opts) const {
  return Call<CreateWorkloadOperation>(params, std::move(authInfo), opts);
}

// The descriptor's Payload is void and its success status 204, so the result is a NoContent
// response with no record to read.
base::Result<std::shared_ptr<DeleteWorkloadNoContent>> Client::DeleteWorkload(
    const DeleteWorkloadParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
    const std::vector<ClientOption>& opts) const {
  return Call<DeleteWorkloadOperation>(params, std::move(authInfo), opts);
}

base::Result<std::shared_ptr<GetWorkloadOK>> Client::GetWorkload(
    const GetWorkloadParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
    const std::vector<ClientOption>& opts) const {
  return Call<GetWorkloadOperation>(params, std::move(authInfo), opts);
}

// There is no loop over pages here: the paging values are sent as the caller set them in `params`.
base::Result<std::shared_ptr<GetWorkloadsOK>> Client::GetWorkloads(
    const GetWorkloadsParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
    const std::vector<ClientOption>& opts) const {
  return Call<GetWorkloadsOperation>(params, std::move(authInfo), opts);
}

base::Result<std::shared_ptr<PutWorkloadOK>> Client::PutWorkload(
    const PutWorkloadParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
    const std::vector<ClientOption>& opts) const {
  return Call<PutWorkloadOperation>(params, std::move(authInfo), opts);
}

base::Result<std::shared_ptr<UpdateWorkloadOK>> Client::UpdateWorkload(
    const UpdateWorkloadParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
    const std::vector<ClientOption>& opts) const {
  return Call<UpdateWorkloadOperation>(params, std::move(authInfo), opts);
}

}  // namespace veltorune::workload_client::workloads
