#include "api/workload/workload_client/quorlane_client.h"

#include <utility>

namespace veltorune::workload_client {

TransportConfig DefaultTransportConfig() {
  return TransportConfig{std::string(kDefaultHost), std::string(kDefaultBasePath), {"https"}};
}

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
  const TransportConfig config = cfg != nullptr ? *cfg : DefaultTransportConfig();
  auto runtime = std::make_shared<openapi::Runtime>(config.Host, config.BasePath, config.Schemes);
  return New(std::move(runtime), formats);
}

QuorlanePtr NewHTTPClient(const openapi::FormatRegistry* formats) {
  return NewHTTPClientWithConfig(formats, nullptr);
}

const QuorlanePtr& Default() {
  static const QuorlanePtr* const kDefault = new QuorlanePtr(NewHTTPClient(nullptr));
  return *kDefault;
}

}  // namespace veltorune::workload_client
