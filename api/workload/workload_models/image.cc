// One copy of the record engine's templates for the records of image.h.
#include "api/workload/workload_models/image.h"

namespace veltorune {
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1ImageCondition);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1ImageDeprecation);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1ImageMetadata);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1ImageSourceInstanceVolume);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1Image);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1CreateImageRequest);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1CreateImageResponse);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1GetImageResponse);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1UpdateImageRequest);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1UpdateImageResponse);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1UpdateImageDeprecationResponse);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1GetImagesResponse);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1GetImagesForFamilyResponse);
}  // namespace veltorune
