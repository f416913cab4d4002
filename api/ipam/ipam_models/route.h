// Routes of a VPC network: `NetworkRoute` with its gateway selectors (`RouteGatewaySelector`)
// and per-region statuses (`NetworkRouteStatus`, state `RouteStatusState`), the envelopes that
// carry one route under "route" (request bodies and responses) and the list response
// `NetworkGetRoutesResponse`.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/ipam/ipam_models/page.h"
#include "api/ipam/ipam_models/shared_records.h"
#include "openapi/enum.h"
#include "openapi/record.h"

namespace veltorune::ipam_models {

struct RouteStatusState : openapi::Enum<RouteStatusState> {
  using Enum::Enum;
  static constexpr std::string_view kValues[] = {"ROUTE_STATUS_UNSPECIFIED", "RUNNING",
                                                 "NO_GATEWAY", "DELETING"};
};

// The state of a route in one region. The gateway addresses and the region are the API's; the
// state is read as any text and held against its values only by Validate.
struct NetworkRouteStatus : openapi::Record<NetworkRouteStatus> {
  std::optional<std::vector<std::string>> GatewayIps;
  std::string Region;
  std::optional<RouteStatusState> State;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("gatewayIps", &NetworkRouteStatus::GatewayIps, "GatewayIps",
                     openapi::kReadOnly),
      openapi::Field("region", &NetworkRouteStatus::Region, "Region", openapi::kReadOnly),
      openapi::Field("state", &NetworkRouteStatus::State, "State"));
};

// One gateway of a route, chosen by interface selector terms.
struct RouteGatewaySelector : openapi::Record<RouteGatewaySelector> {
  std::optional<std::vector<std::optional<NetworkMatchExpression>>> InterfaceSelectors;
  static constexpr auto kFields = openapi::Fields(openapi::Field(
      "interfaceSelectors", &RouteGatewaySelector::InterfaceSelectors, "InterfaceSelectors"));
};

// `id`, `networkId`, `stackId` and the statuses are the API's: refused in a request (a present
// statuses list even when empty).
struct NetworkRoute : openapi::Record<NetworkRoute> {
  std::optional<std::vector<std::string>> DestinationPrefixes;
  std::optional<std::vector<std::optional<RouteGatewaySelector>>> GatewaySelectors;
  std::string ID;
  std::optional<NetworkMetadata> Metadata;
  std::string Name;
  std::string NetworkID;
  std::string Slug;
  std::string StackID;
  std::optional<std::vector<std::optional<NetworkRouteStatus>>> Statuses;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("destinationPrefixes", &NetworkRoute::DestinationPrefixes,
                     "DestinationPrefixes"),
      openapi::Field("gatewaySelectors", &NetworkRoute::GatewaySelectors, "GatewaySelectors"),
      openapi::Field("id", &NetworkRoute::ID, "ID", openapi::kReadOnly),
      openapi::Field("metadata", &NetworkRoute::Metadata, "Metadata"),
      openapi::Field("name", &NetworkRoute::Name, "Name"),
      openapi::Field("networkId", &NetworkRoute::NetworkID, "NetworkID", openapi::kReadOnly),
      openapi::Field("slug", &NetworkRoute::Slug, "Slug"),
      openapi::Field("stackId", &NetworkRoute::StackID, "StackID", openapi::kReadOnly),
      openapi::Field("statuses", &NetworkRoute::Statuses, "Statuses", openapi::kReadOnly));
};

// The bodies and responses that carry one route under "route". Each is a type of its own.
template <class Self>
struct RouteEnvelope : openapi::Record<Self> {
  std::optional<NetworkRoute> Route;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("route", &RouteEnvelope::Route, "Route"));
};

struct NetworkCreateRouteRequest : RouteEnvelope<NetworkCreateRouteRequest> {};
struct NetworkCreateRouteResponse : RouteEnvelope<NetworkCreateRouteResponse> {};
struct NetworkGetRouteResponse : RouteEnvelope<NetworkGetRouteResponse> {};
struct NetworkUpdateRouteRequest : RouteEnvelope<NetworkUpdateRouteRequest> {};
struct NetworkUpdateRouteResponse : RouteEnvelope<NetworkUpdateRouteResponse> {};

// One page of a network's routes.
struct NetworkGetRoutesResponse : ResultsPage<NetworkGetRoutesResponse, NetworkRoute> {};

}  // namespace veltorune::ipam_models

// The engine's code for these records is compiled once, in route.cc.
namespace veltorune {
extern template class openapi::Record<ipam_models::NetworkRouteStatus>;
extern template class openapi::Record<ipam_models::RouteGatewaySelector>;
extern template class openapi::Record<ipam_models::NetworkRoute>;
extern template class openapi::Record<ipam_models::NetworkCreateRouteRequest>;
extern template class openapi::Record<ipam_models::NetworkCreateRouteResponse>;
extern template class openapi::Record<ipam_models::NetworkGetRouteResponse>;
extern template class openapi::Record<ipam_models::NetworkUpdateRouteRequest>;
extern template class openapi::Record<ipam_models::NetworkUpdateRouteResponse>;
extern template class openapi::Record<ipam_models::NetworkGetRoutesResponse>;
}  // namespace veltorune
