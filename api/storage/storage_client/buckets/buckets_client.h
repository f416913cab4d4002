// The buckets service of the object storage API client: it creates, reads, lists, updates and
// deletes the buckets of a stack. ClientService is its interface, Client the one implementation;
// both follow from the list of operations below; every operation is called as storage_operations.h
// says.
#pragma once

#include <memory>
#include <utility>

#include "api/storage/storage_client/buckets/create_bucket_responses.h"
#include "api/storage/storage_client/buckets/delete_bucket_responses.h"
#include "api/storage/storage_client/buckets/get_bucket_responses.h"
#include "api/storage/storage_client/buckets/get_buckets_responses.h"
#include "api/storage/storage_client/buckets/update_bucket_responses.h"
#include "openapi/formats.h"
#include "openapi/operation.h"
#include "openapi/runtime.h"

namespace veltorune::storage_client::buckets {

using ClientOption = openapi::ClientOption;

// The service's operations; adding one is its descriptor, its parameter record and a line here.
#define VELTORUNE_STORAGE_BUCKETS_OPERATIONS(X) \
  X(CreateBucket) X(DeleteBucket) X(GetBucket) X(GetBuckets) X(UpdateBucket)

class ClientService : public openapi::ServiceInterface {
 public:
  VELTORUNE_STORAGE_BUCKETS_OPERATIONS(VELTORUNE_DECLARE_OPERATION)
};
using ClientServicePtr = std::shared_ptr<ClientService>;

class Client final : public openapi::ServiceClient<ClientService> {
 public:
  using ServiceClient::ServiceClient;
  VELTORUNE_STORAGE_BUCKETS_OPERATIONS(VELTORUNE_DEFINE_OPERATION)
};

// A Client over `transport`; a null registry is the default one.
inline ClientServicePtr New(openapi::ClientTransportPtr transport,
                            const openapi::FormatRegistry* formats) {
  return openapi::NewService<Client>(std::move(transport), formats);
}

}  // namespace veltorune::storage_client::buckets
