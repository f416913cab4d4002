// The record engine's code for the records of subnet.h, compiled once here.
#include "api/ipam/ipam_models/subnet.h"

namespace veltorune {
template class openapi::Record<ipam_models::NetworkNetworkSubnet>;
template class openapi::Record<ipam_models::NetworkCreateNetworkSubnetRequest>;
template class openapi::Record<ipam_models::NetworkCreateNetworkSubnetResponse>;
template class openapi::Record<ipam_models::NetworkGetNetworkSubnetResponse>;
template class openapi::Record<ipam_models::NetworkUpdateNetworkSubnetRequest>;
template class openapi::Record<ipam_models::NetworkUpdateNetworkSubnetResponse>;
template class openapi::Record<ipam_models::NetworkGetNetworkSubnetsResponse>;
}  // namespace veltorune
