/*
 * Every way of making the root client ends in New, which gives both service clients the same
 * transport and format registry.
 */
#include "api/ipam/ipam_client/quorlane_networking_client.h"

#include <utility>

namespace veltorune::ipam_client {

void QuorlaneNetworking::SetTransport(openapi::ClientTransportPtr transport) {
  Transport = transport;
  NetworkPolicies->SetTransport(transport);
  // Moved only at this last use; moving it earlier would hand a moved-from pointer to the
  // assignments after it.
  VirtualPrivateCloud->SetTransport(std::move(transport));
}

QuorlaneNetworkingPtr New(openapi::ClientTransportPtr transport,
                          const openapi::FormatRegistry* formats) {
  // Resolved before either service client is built, so both get the same non-null registry.
  if (formats == nullptr) formats = &openapi::FormatRegistry::Default();
  auto cli = std::make_shared<QuorlaneNetworking>();
  cli->Transport = transport;
  cli->NetworkPolicies = network_policies::New(transport, formats);
  cli->VirtualPrivateCloud = virtual_private_cloud::New(std::move(transport), formats);
  return cli;
}

QuorlaneNetworkingPtr NewHTTPClientWithConfig(const openapi::FormatRegistry* formats,
                                              const TransportConfig* cfg) {
  return New(api_common::NewRuntime(cfg), formats);
}

QuorlaneNetworkingPtr NewHTTPClient(const openapi::FormatRegistry* formats) {
  return NewHTTPClientWithConfig(formats, nullptr);
}

const QuorlaneNetworkingPtr& Default() {
  // The null registry passes down through NewHTTPClient and is replaced in New.
  return api_common::DefaultRoot<QuorlaneNetworkingPtr>([] { return NewHTTPClient(nullptr); });
}

}  // namespace veltorune::ipam_client
