#include "api/storage/storage_client/object_storage_client.h"

#include <utility>

namespace veltorune::storage_client {

TransportConfig DefaultTransportConfig() {
  return TransportConfig{std::string(kDefaultHost), std::string(kDefaultBasePath), {"https"}};
}

void ObjectStorage::SetTransport(openapi::ClientTransportPtr transport) {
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
  cli->UserCredentials = user_credentials::New(std::move(transport), formats);
  return cli;
}

ObjectStoragePtr NewHTTPClientWithConfig(const openapi::FormatRegistry* formats,
                                         const TransportConfig* cfg) {
  const TransportConfig config = cfg != nullptr ? *cfg : DefaultTransportConfig();
  auto runtime = std::make_shared<openapi::Runtime>(config.Host, config.BasePath, config.Schemes);
  return New(std::move(runtime), formats);
}

ObjectStoragePtr NewHTTPClient(const openapi::FormatRegistry* formats) {
  return NewHTTPClientWithConfig(formats, nullptr);
}

const ObjectStoragePtr& Default() {
  static const ObjectStoragePtr* const kDefault = new ObjectStoragePtr(NewHTTPClient(nullptr));
  return *kDefault;
}

}  // namespace veltorune::storage_client
