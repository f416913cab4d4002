// The record engine's code for the records of route.h, compiled once here.
#include "api/ipam/ipam_models/route.h"

namespace veltorune {
template class openapi::Record<ipam_models::NetworkRouteStatus>;
template class openapi::Record<ipam_models::RouteGatewaySelector>;
template class openapi::Record<ipam_models::NetworkRoute>;
template class openapi::Record<ipam_models::NetworkCreateRouteRequest>;
template class openapi::Record<ipam_models::NetworkCreateRouteResponse>;
template class openapi::Record<ipam_models::NetworkGetRouteResponse>;
template class openapi::Record<ipam_models::NetworkUpdateRouteRequest>;
template class openapi::Record<ipam_models::NetworkUpdateRouteResponse>;
template class openapi::Record<ipam_models::NetworkGetRoutesResponse>;
}  // namespace veltorune
