// What every operation of the workload API shares: its error bodies are the workload API's
// status record, and every typed response answers Code().
//
// How each service's operations are called: with the parameter record (null: a new one with
// the 30-second timeout and nothing else set), an optional authentication writer and options
// that may change the descriptor before it is submitted. A call gives its success response or
// an error: a typed error response (Unauthorized, InternalServerError, Default), a decoding
// failure of the body, the unexpected-success error for another 2xx status, or a transport
// failure unchanged.
#pragma once

#include "api/workload/workload_models/status.h"
#include "openapi/operation.h"

namespace veltorune::workload_client {

using WorkloadOperations =
    openapi::APIConventions<workload_models::VeltoruneapiStatus, openapi::CodeRule::kEveryResponse>;

}  // namespace veltorune::workload_client
