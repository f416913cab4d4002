// The status record family, compiled once for this API.
#include "api/workload/workload_models/status.h"

namespace veltorune {
VR_STATUS_FAMILY_INSTANCES(, workload_models::WorkloadAPI);
}  // namespace veltorune
