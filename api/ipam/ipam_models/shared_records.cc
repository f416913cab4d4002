// The record engine's code for the records of shared_records.h, compiled once here.
#include "api/ipam/ipam_models/shared_records.h"

namespace veltorune {
template class openapi::Record<ipam_models::NetworkMatchExpression>;
template class openapi::Record<ipam_models::NetworkMetadata>;
}  // namespace veltorune
