// The record engine's code for the records of network_policy.h, compiled once here.
#include "api/ipam/ipam_models/network_policy.h"

namespace veltorune {
// Each line here matches an extern template declaration in network_policy.h; with the declaration
// but no line here, code using that record can fail to link.
template class openapi::Record<ipam_models::V1IPBlock>;
template class openapi::Record<ipam_models::V1HostRule>;
template class openapi::Record<ipam_models::V1Ingress>;
template class openapi::Record<ipam_models::V1Egress>;
template class openapi::Record<ipam_models::V1NetworkPolicySpec>;
template class openapi::Record<ipam_models::V1NetworkPolicy>;
// NetworkPolicyEnvelope hands its Self on to Record, so these five types share one field table yet
// have separate Record bases, each needing its own instantiation.
template class openapi::Record<ipam_models::V1CreateNetworkPolicyRequest>;
template class openapi::Record<ipam_models::V1CreateNetworkPolicyResponse>;
template class openapi::Record<ipam_models::V1GetNetworkPolicyResponse>;
template class openapi::Record<ipam_models::V1UpdateNetworkPolicyRequest>;
template class openapi::Record<ipam_models::V1UpdateNetworkPolicyResponse>;
template class openapi::Record<ipam_models::V1GetNetworkPoliciesResponse>;
}  // namespace veltorune
