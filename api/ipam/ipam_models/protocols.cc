// The record engine's code for the records of protocols.h, compiled once here.
#include "api/ipam/ipam_models/protocols.h"

namespace veltorune {
template class openapi::Record<ipam_models::V1ProtocolTCP>;
template class openapi::Record<ipam_models::V1ProtocolTCPUDP>;
template class openapi::Record<ipam_models::V1ProtocolUDP>;
template class openapi::Record<ipam_models::V1Protocols>;
}  // namespace veltorune
