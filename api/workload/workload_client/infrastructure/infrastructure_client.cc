/*
 * Passes a GetLocations call to the shared Call template, which is told the operation only by its
 * descriptor type, GetLocationsOperation; the parameters stay the caller's, while the
 * authentication writer is moved along.
 */
#include "api/workload/workload_client/infrastructure/infrastructure_client.h"

#include <utility>

namespace veltorune::workload_client::infrastructure {

ClientServicePtr New(openapi::ClientTransportPtr transport,
                     const openapi::FormatRegistry* formats) {
  return std::make_shared<Client>(std::move(transport), formats);
}

base::Result<std::shared_ptr<GetLocationsOK>> Client::GetLocations(
    const GetLocationsParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
    const std::vector<ClientOption>& opts) const {
  return Call<GetLocationsOperation>(params, std::move(authInfo), opts);
}

}  // namespace veltorune::workload_client::infrastructure
