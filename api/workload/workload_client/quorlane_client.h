// The workload API's root client `Quorlane`: the seven service clients (Infrastructure,
// Instance, InstanceLogs, Instances, Metrics, VirtualMachineImages, Workloads) over one shared
// transport. New builds it over a given transport (the configured OpenAPI runtime);
// NewHTTPClientWithConfig and NewHTTPClient over a runtime of their own from a TransportConfig;
// Default() is the package's default root client, made on first use.
#pragma once

#include <memory>

#include "api/common/root_client.h"
#include "api/workload/workload_client/infrastructure/infrastructure_client.h"
#include "api/workload/workload_client/instance/instance_client.h"
#include "api/workload/workload_client/instance_logs/instance_logs_client.h"
#include "api/workload/workload_client/instances/instances_client.h"
#include "api/workload/workload_client/metrics/metrics_client.h"
#include "api/workload/workload_client/virtual_machine_images/virtual_machine_images_client.h"
#include "api/workload/workload_client/workloads/workloads_client.h"
#include "openapi/formats.h"
#include "openapi/runtime.h"

namespace veltorune::workload_client {

using api_common::DefaultTransportConfig;
using api_common::kDefaultBasePath;
using api_common::kDefaultHost;
using api_common::TransportConfig;

// The root client. Written only while it is made (and by SetTransport, which is safe only
// while no operation runs); shared read-only by all callers afterwards.
class Quorlane {
 public:
  infrastructure::ClientServicePtr Infrastructure;
  instance::ClientServicePtr Instance;
  instance_logs::ClientServicePtr InstanceLogs;
  instances::ClientServicePtr Instances;
  metrics::ClientServicePtr Metrics;
  virtual_machine_images::ClientServicePtr VirtualMachineImages;
  workloads::ClientServicePtr Workloads;
  openapi::ClientTransportPtr Transport;

  // Replaces the transport here and in every service client.
  void SetTransport(openapi::ClientTransportPtr transport);
};
using QuorlanePtr = std::shared_ptr<Quorlane>;

// Every service client holds `transport` and `formats` (null: the default registry).
QuorlanePtr New(openapi::ClientTransportPtr transport, const openapi::FormatRegistry* formats);

// Over a new runtime on the configuration's host, base path and schemes (null configuration:
// DefaultTransportConfig()), with the runtime's own HTTP client.
QuorlanePtr NewHTTPClientWithConfig(const openapi::FormatRegistry* formats,
                                    const TransportConfig* cfg);
QuorlanePtr NewHTTPClient(const openapi::FormatRegistry* formats);

// The package's default root client (NewHTTPClient with the default registry), made on first
// use so that starting the provider pays nothing for it. Nothing in the provider reads it.
const QuorlanePtr& Default();

}  // namespace veltorune::workload_client
