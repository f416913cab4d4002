// The networking API's root client `QuorlaneNetworking`: the network policies service and the
// VPC service (networks, subnets, routes) over one shared transport. New builds it over a given
// transport (the configured OpenAPI runtime); NewHTTPClientWithConfig and NewHTTPClient over a
// runtime of their own from a TransportConfig; Default() is the package's default root client,
// made on first use.
#pragma once

#include <memory>

#include "api/common/root_client.h"
#include "api/ipam/ipam_client/network_policies/network_policies_client.h"
#include "api/ipam/ipam_client/virtual_private_cloud/virtual_private_cloud_client.h"
#include "openapi/formats.h"
#include "openapi/runtime.h"

namespace veltorune::ipam_client {

using api_common::DefaultTransportConfig;
using api_common::kDefaultBasePath;
using api_common::kDefaultHost;
using api_common::TransportConfig;

// The root client. Written only while it is made (and by SetTransport, which is safe only
// while no operation runs); shared read-only by all callers afterwards.
class QuorlaneNetworking {
 public:
  network_policies::ClientServicePtr NetworkPolicies;
  virtual_private_cloud::ClientServicePtr VirtualPrivateCloud;
  openapi::ClientTransportPtr Transport;

  // Replaces the transport here, then in NetworkPolicies, then in VirtualPrivateCloud.
  void SetTransport(openapi::ClientTransportPtr transport);
};
using QuorlaneNetworkingPtr = std::shared_ptr<QuorlaneNetworking>;

// Both service clients hold `transport` and `formats` (null: the default registry).
QuorlaneNetworkingPtr New(openapi::ClientTransportPtr transport,
                          const openapi::FormatRegistry* formats);

// Over a new runtime on the configuration's host, base path and schemes (null configuration:
// DefaultTransportConfig()), with the runtime's own HTTP client.
QuorlaneNetworkingPtr NewHTTPClientWithConfig(const openapi::FormatRegistry* formats,
                                              const TransportConfig* cfg);
QuorlaneNetworkingPtr NewHTTPClient(const openapi::FormatRegistry* formats);

// The package's default root client (NewHTTPClient with the default registry), made on first
// use. Nothing in the provider reads it.
const QuorlaneNetworkingPtr& Default();

}  // namespace veltorune::ipam_client
