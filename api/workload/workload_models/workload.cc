// The record engine's code for the records of workload.h, compiled once here.
#include "api/workload/workload_models/workload.h"

namespace veltorune {
// Supplies the definitions that the extern declarations at the end of workload.h promise, so the
// two lists have to change together.
template class openapi::Record<workload_models::V1WorkloadSpec>;
template class openapi::Record<workload_models::V1Workload>;
// The envelopes share one template, but its base is `Record<Self>`, so the seven of them need
// seven instantiations.
template class openapi::Record<workload_models::V1CreateWorkloadRequest>;
template class openapi::Record<workload_models::V1CreateWorkloadResponse>;
template class openapi::Record<workload_models::V1PutWorkloadRequest>;
template class openapi::Record<workload_models::V1PutWorkloadResponse>;
template class openapi::Record<workload_models::V1UpdateWorkloadRequest>;
template class openapi::Record<workload_models::V1UpdateWorkloadResponse>;
template class openapi::Record<workload_models::V1GetWorkloadResponse>;
template class openapi::Record<workload_models::V1GetWorkloadsResponse>;
}  // namespace veltorune
