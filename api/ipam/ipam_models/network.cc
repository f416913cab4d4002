// The record engine's code for the records of network.h, compiled once here.
#include "api/ipam/ipam_models/network.h"

namespace veltorune {
template class openapi::Record<ipam_models::NetworkNetwork>;
template class openapi::Record<ipam_models::NetworkCreateNetworkRequest>;
template class openapi::Record<ipam_models::NetworkUpdateNetworkRequest>;
template class openapi::Record<ipam_models::NetworkCreateNetworkResponse>;
template class openapi::Record<ipam_models::NetworkGetNetworkResponse>;
template class openapi::Record<ipam_models::NetworkUpdateNetworkResponse>;
template class openapi::Record<ipam_models::NetworkGetNetworksResponse>;
}  // namespace veltorune
