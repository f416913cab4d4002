// The record engine's code for the records of metadata.h, compiled once here.
#include "api/workload/workload_models/metadata.h"

namespace veltorune {
template class openapi::Record<workload_models::V1Metadata>;
}  // namespace veltorune
