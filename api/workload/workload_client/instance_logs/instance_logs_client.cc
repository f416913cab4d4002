/*
 * Runs the log-reading call by handing its parameters, credentials writer and options to the
 * shared Call template, with the operation's descriptor as the type argument.
 */
#include "api/workload/workload_client/instance_logs/instance_logs_client.h"

#include <utility>

namespace veltorune::workload_client::instance_logs {

ClientServicePtr New(openapi::ClientTransportPtr transport,
                     const openapi::FormatRegistry* formats) {
  return std::make_shared<Client>(std::move(transport), formats);
}

base::Result<std::shared_ptr<GetLogsOK>> Client::GetLogs(
    const GetLogsParams* params, openapi::ClientAuthInfoWriterPtr authInfo,
    const std::vector<ClientOption>& opts) const {
  // GetLogsOperation selects the path, the reader and the payload type.
  return Call<GetLogsOperation>(params, std::move(authInfo), opts);
}

}  // namespace veltorune::workload_client::instance_logs
