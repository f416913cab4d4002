// The object storage API's root client `ObjectStorage`: the three service clients (Buckets,
// Metrics, UserCredentials) over one shared transport. New builds it over a given transport
// (the configured OpenAPI runtime); NewHTTPClientWithConfig and NewHTTPClient over a runtime of
// their own from a TransportConfig; Default() is the package's default root client, made on
// first use.
#pragma once

#include <memory>

#include "api/common/root_client.h"
#include "api/storage/storage_client/buckets/buckets_client.h"
#include "api/storage/storage_client/metrics/metrics_client.h"
#include "api/storage/storage_client/user_credentials/user_credentials_client.h"
#include "openapi/formats.h"
#include "openapi/runtime.h"

namespace veltorune::storage_client {

using api_common::DefaultTransportConfig;
using api_common::kDefaultBasePath;
using api_common::kDefaultHost;
using api_common::TransportConfig;

// The root client. Written only while it is made (and by SetTransport, which is safe only
// while no operation runs); shared read-only by all callers afterwards.
class ObjectStorage {
 public:
  buckets::ClientServicePtr Buckets;
  metrics::ClientServicePtr Metrics;
  user_credentials::ClientServicePtr UserCredentials;
  openapi::ClientTransportPtr Transport;

  // Replaces the transport here and in Buckets, Metrics and UserCredentials, in this order.
  void SetTransport(openapi::ClientTransportPtr transport);
};
using ObjectStoragePtr = std::shared_ptr<ObjectStorage>;

// Every service client holds `transport` and `formats` (null: the default registry).
ObjectStoragePtr New(openapi::ClientTransportPtr transport, const openapi::FormatRegistry* formats);

// Over a new runtime on the configuration's host, base path and schemes (null configuration:
// DefaultTransportConfig()), with the runtime's own HTTP client.
ObjectStoragePtr NewHTTPClientWithConfig(const openapi::FormatRegistry* formats,
                                         const TransportConfig* cfg);
ObjectStoragePtr NewHTTPClient(const openapi::FormatRegistry* formats);

// The package's default root client (NewHTTPClient with the default registry), made on first
// use so that starting the provider pays nothing for it. Nothing in the provider reads it.
const ObjectStoragePtr& Default();

}  // namespace veltorune::storage_client
