// One copy of the record engine's templates for the records of metadata.h.
#include "api/workload/workload_models/metadata.h"

namespace veltorune {
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1Metadata);
}  // namespace veltorune
