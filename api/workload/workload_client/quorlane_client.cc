/*
 * Builds the root client by handing one transport and one format registry to its seven service
 * clients, and can later swap the transport in all of them. The factories form a chain:
 * NewHTTPClient passes a null configuration to NewHTTPClientWithConfig, which makes a runtime and
 * gives it to New. Default runs that same chain through DefaultRoot.
 */
#include "api/workload/workload_client/quorlane_client.h"

#include <utility>

namespace veltorune::workload_client {

// Each service client keeps its own transport pointer, so assigning the Transport field alone
// would leave the services on the old one.
void Quorlane::SetTransport(openapi::ClientTransportPtr transport) {
  Transport = transport;
  Infrastructure->SetTransport(transport);
  Instance->SetTransport(transport);
  InstanceLogs->SetTransport(transport);
  Instances->SetTransport(transport);
  Metrics->SetTransport(transport);
  VirtualMachineImages->SetTransport(transport);
  Workloads->SetTransport(std::move(transport));
}

QuorlanePtr New(openapi::ClientTransportPtr transport, const openapi::FormatRegistry* formats) {
  // Resolved before the first service is built, so they share one non-null registry.
  if (formats == nullptr) formats = &openapi::FormatRegistry::Default();
  auto cli = std::make_shared<Quorlane>();
  cli->Transport = transport;
  cli->Infrastructure = infrastructure::New(transport, formats);
  cli->Instance = instance::New(transport, formats);
  cli->InstanceLogs = instance_logs::New(transport, formats);
  cli->Instances = instances::New(transport, formats);
  cli->Metrics = metrics::New(transport, formats);
  cli->VirtualMachineImages = virtual_machine_images::New(transport, formats);
  cli->Workloads = workloads::New(std::move(transport), formats);
  return cli;
}

QuorlanePtr NewHTTPClientWithConfig(const openapi::FormatRegistry* formats,
                                    const TransportConfig* cfg) {
  return New(api_common::NewRuntime(cfg), formats);
}

QuorlanePtr NewHTTPClient(const openapi::FormatRegistry* formats) {
  return NewHTTPClientWithConfig(formats, nullptr);
}

const QuorlanePtr& Default() {
  return api_common::DefaultRoot<QuorlanePtr>([] { return NewHTTPClient(nullptr); });
}

}  // namespace veltorune::workload_client
