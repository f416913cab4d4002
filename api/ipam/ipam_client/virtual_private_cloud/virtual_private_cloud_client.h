// The virtual private cloud service of the networking API client: it creates, reads, lists, changes
// and deletes the VPC networks of a stack, their subnets and their routes. ClientService is its
// interface, Client the one implementation; both follow from the list of operations below; every
// operation is called as ipam_operations.h says.
#pragma once

#include <memory>
#include <utility>

#include "api/ipam/ipam_client/virtual_private_cloud/create_network_responses.h"
#include "api/ipam/ipam_client/virtual_private_cloud/create_network_subnet_responses.h"
#include "api/ipam/ipam_client/virtual_private_cloud/create_route_responses.h"
#include "api/ipam/ipam_client/virtual_private_cloud/delete_network_responses.h"
#include "api/ipam/ipam_client/virtual_private_cloud/delete_network_subnet_responses.h"
#include "api/ipam/ipam_client/virtual_private_cloud/delete_route_responses.h"
#include "api/ipam/ipam_client/virtual_private_cloud/get_network_responses.h"
#include "api/ipam/ipam_client/virtual_private_cloud/get_network_subnet_responses.h"
#include "api/ipam/ipam_client/virtual_private_cloud/get_network_subnets_responses.h"
#include "api/ipam/ipam_client/virtual_private_cloud/get_networks_responses.h"
#include "api/ipam/ipam_client/virtual_private_cloud/get_route_responses.h"
#include "api/ipam/ipam_client/virtual_private_cloud/get_routes_responses.h"
#include "api/ipam/ipam_client/virtual_private_cloud/update_network_responses.h"
#include "api/ipam/ipam_client/virtual_private_cloud/update_network_subnet_responses.h"
#include "api/ipam/ipam_client/virtual_private_cloud/update_route_responses.h"
#include "openapi/formats.h"
#include "openapi/operation.h"
#include "openapi/runtime.h"

namespace veltorune::ipam_client::virtual_private_cloud {

using ClientOption = openapi::ClientOption;

// The service's operations, in the byte order of their names; adding one is its descriptor, its
// parameter record and a line here.
#define VELTORUNE_VIRTUAL_PRIVATE_CLOUD_OPERATIONS(X) \
  X(CreateNetwork)                                    \
  X(CreateNetworkSubnet)                              \
  X(CreateRoute)                                      \
  X(DeleteNetwork)                                    \
  X(DeleteNetworkSubnet)                              \
  X(DeleteRoute)                                      \
  X(GetNetwork)                                       \
  X(GetNetworkSubnet)                                 \
  X(GetNetworkSubnets)                                \
  X(GetNetworks)                                      \
  X(GetRoute)                                         \
  X(GetRoutes)                                        \
  X(UpdateNetwork)                                    \
  X(UpdateNetworkSubnet)                              \
  X(UpdateRoute)

class ClientService : public openapi::ServiceInterface {
 public:
  VELTORUNE_VIRTUAL_PRIVATE_CLOUD_OPERATIONS(VELTORUNE_DECLARE_OPERATION)
};
using ClientServicePtr = std::shared_ptr<ClientService>;

class Client final : public openapi::ServiceClient<ClientService> {
 public:
  using ServiceClient::ServiceClient;
  VELTORUNE_VIRTUAL_PRIVATE_CLOUD_OPERATIONS(VELTORUNE_DEFINE_OPERATION)
};

// A Client over `transport`; a null registry is the default one.
inline ClientServicePtr New(openapi::ClientTransportPtr transport,
                            const openapi::FormatRegistry* formats) {
  return openapi::NewService<Client>(std::move(transport), formats);
}

}  // namespace veltorune::ipam_client::virtual_private_cloud
