/*
 * Builds the root client and replaces its transport. The HTTP constructors both end in New, which
 * settles the registry once and gives the three services the same transport and registry.
 */
#include "api/storage/storage_client/object_storage_client.h"

#include <utility>

namespace veltorune::storage_client {

void ObjectStorage::SetTransport(openapi::ClientTransportPtr transport) {
  // The first three uses copy the shared pointer; only the last may move it, so a service added
  // here goes before that line.
  Transport = transport;
  Buckets->SetTransport(transport);
  Metrics->SetTransport(transport);
  UserCredentials->SetTransport(std::move(transport));
}

ObjectStoragePtr New(openapi::ClientTransportPtr transport,
                     const openapi::FormatRegistry* formats) {
  if (formats == nullptr) formats = &openapi::FormatRegistry::Default();
  auto cli = std::make_shared<ObjectStorage>();
  cli->Transport = transport;
  cli->Buckets = buckets::New(transport, formats);
  cli->Metrics = metrics::New(transport, formats);
  // As in SetTransport, the move has to stay in the last use of `transport`.
  cli->UserCredentials = user_credentials::New(std::move(transport), formats);
  return cli;
}

ObjectStoragePtr NewHTTPClientWithConfig(const openapi::FormatRegistry* formats,
                                         const TransportConfig* cfg) {
  return New(api_common::NewRuntime(cfg), formats);
}

ObjectStoragePtr NewHTTPClient(const openapi::FormatRegistry* formats) {
  return NewHTTPClientWithConfig(formats, nullptr);
}

const ObjectStoragePtr& Default() {
  return api_common::DefaultRoot<ObjectStoragePtr>([] { return NewHTTPClient(nullptr); });
}

}  // namespace veltorune::storage_client
