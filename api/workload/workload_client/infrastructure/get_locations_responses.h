// The operation GetLocations (GET /workload/v1/locations, success 200) and its typed
// responses: GetLocationsOK (payload V1GetLocationsResponse), GetLocationsUnauthorized (401),
// GetLocationsInternalServerError (500) and GetLocationsDefault (any other status, which it keeps);
// the three errors carry the status record of the body. GetLocationsReader picks one by the status.
#pragma once

#include "api/workload/workload_client/infrastructure/get_locations_parameters.h"
#include "api/workload/workload_client/workload_operations.h"
#include "api/workload/workload_models/instance.h"
#include "openapi/operation.h"

namespace veltorune::workload_client::infrastructure {

struct GetLocationsOperation {
  using API = WorkloadOperations;
  using Params = GetLocationsParams;
  using Payload = workload_models::V1GetLocationsResponse;
  static constexpr openapi::OperationInfo kInfo{
      .id = "GetLocations", .method = "GET", .path_pattern = "/workload/v1/locations"};
};

using GetLocationsOK = openapi::OK<GetLocationsOperation>;
using GetLocationsUnauthorized = openapi::Unauthorized<GetLocationsOperation>;
using GetLocationsInternalServerError = openapi::InternalServerError<GetLocationsOperation>;
using GetLocationsDefault = openapi::Default<GetLocationsOperation>;
using GetLocationsReader = openapi::Reader<GetLocationsOperation>;

}  // namespace veltorune::workload_client::infrastructure
