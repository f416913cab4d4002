// The status record family, compiled once for this API.
#include "api/storage/storage_models/status.h"

namespace veltorune {
VR_STATUS_FAMILY_INSTANCES(, storage_models::StorageAPI);
}  // namespace veltorune
