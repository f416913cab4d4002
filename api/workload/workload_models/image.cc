// The record engine's code for the records of image.h, compiled once here.
#include "api/workload/workload_models/image.h"

namespace veltorune {
// Explicit instantiation emits the engine's members for a record whether or not this file uses
// them, so each type named must be complete by now, which the include provides.
template class openapi::Record<workload_models::V1ImageCondition>;
template class openapi::Record<workload_models::V1ImageDeprecation>;
template class openapi::Record<workload_models::V1ImageMetadata>;
template class openapi::Record<workload_models::V1ImageSourceInstanceVolume>;
template class openapi::Record<workload_models::V1Image>;
// Requests and responses are listed beside the image records because Record is instantiated
// separately for every type derived from it.
template class openapi::Record<workload_models::V1CreateImageRequest>;
template class openapi::Record<workload_models::V1CreateImageResponse>;
template class openapi::Record<workload_models::V1GetImageResponse>;
template class openapi::Record<workload_models::V1UpdateImageRequest>;
template class openapi::Record<workload_models::V1UpdateImageResponse>;
template class openapi::Record<workload_models::V1UpdateImageDeprecationResponse>;
template class openapi::Record<workload_models::V1GetImagesResponse>;
template class openapi::Record<workload_models::V1GetImagesForFamilyResponse>;
}  // namespace veltorune
