// The network policies service of the networking API client: it creates, reads, lists, changes and
// deletes the network policies of a stack. ClientService is its interface, Client the one
// implementation; both follow from the list of operations below; every operation is called as
// ipam_operations.h says.
#pragma once

#include <memory>
#include <utility>

#include "api/ipam/ipam_client/network_policies/create_network_policy_responses.h"
#include "api/ipam/ipam_client/network_policies/delete_network_policy_responses.h"
#include "api/ipam/ipam_client/network_policies/get_network_policies_responses.h"
#include "api/ipam/ipam_client/network_policies/get_network_policy_responses.h"
#include "api/ipam/ipam_client/network_policies/update_network_policy_responses.h"
#include "openapi/formats.h"
#include "openapi/operation.h"
#include "openapi/runtime.h"

namespace veltorune::ipam_client::network_policies {

using ClientOption = openapi::ClientOption;

// The service's operations, in the byte order of their names; adding one is its descriptor, its
// parameter record and a line here.
#define VELTORUNE_NETWORK_POLICIES_OPERATIONS(X) \
  X(CreateNetworkPolicy)                         \
  X(DeleteNetworkPolicy)                         \
  X(GetNetworkPolicies)                          \
  X(GetNetworkPolicy)                            \
  X(UpdateNetworkPolicy)

class ClientService : public openapi::ServiceInterface {
 public:
  VELTORUNE_NETWORK_POLICIES_OPERATIONS(VELTORUNE_DECLARE_OPERATION)
};
using ClientServicePtr = std::shared_ptr<ClientService>;

class Client final : public openapi::ServiceClient<ClientService> {
 public:
  using ServiceClient::ServiceClient;
  VELTORUNE_NETWORK_POLICIES_OPERATIONS(VELTORUNE_DEFINE_OPERATION)
};

// A Client over `transport`; a null registry is the default one.
inline ClientServicePtr New(openapi::ClientTransportPtr transport,
                            const openapi::FormatRegistry* formats) {
  return openapi::NewService<Client>(std::move(transport), formats);
}

}  // namespace veltorune::ipam_client::network_policies
