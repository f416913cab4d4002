/*
 * Runs the metrics query by handing its parameters, credentials writer and options to the shared
 * Call template.
 */
#include "api/workload/workload_client/metrics/metrics_client.h"

#include <utility>

namespace veltorune::workload_client::metrics {

ClientServicePtr New(openapi::ClientTransportPtr transport,
                     const openapi::FormatRegistry* formats) {
  return std::make_shared<Client>(std::move(transport), formats);
}

base::Result<std::shared_ptr<GetMetricsOK>> Client::GetMetrics(
    const GetMetricsParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
    const std::vector<ClientOption>& opts) const {
  // Nothing is filled in here: unset parameters stay unset unless the caller has run SetDefaults
  // on the record.
  return Call<GetMetricsOperation>(params, std::move(authInfo), opts);
}

}  // namespace veltorune::workload_client::metrics
