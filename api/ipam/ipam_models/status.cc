// The status record family, compiled once for this API.
#include "api/ipam/ipam_models/status.h"

namespace veltorune {
VR_STATUS_FAMILY_INSTANCES(, ipam_models::IpamAPI);
}  // namespace veltorune
