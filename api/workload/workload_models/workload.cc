// One copy of the record engine's templates for the records of workload.h.
#include "api/workload/workload_models/workload.h"

namespace veltorune {
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1WorkloadSpec);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1Workload);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1CreateWorkloadRequest);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1CreateWorkloadResponse);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1PutWorkloadRequest);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1PutWorkloadResponse);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1UpdateWorkloadRequest);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1UpdateWorkloadResponse);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1GetWorkloadResponse);
VR_WORKLOAD_RECORD_INSTANCES(, workload_models::V1GetWorkloadsResponse);
}  // namespace veltorune
