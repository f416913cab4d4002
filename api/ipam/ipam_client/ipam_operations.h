// What every operation of the networking API shares: its error bodies are the networking API's
// status record, and only the default response answers Code().
//
// How each service's operations are called: with the parameter record (null: a new one with
// the 30-second timeout and nothing else set), an optional authentication writer and options
// that may change the descriptor before it is submitted. A call gives its success response or
// an error: a typed error response (Unauthorized, InternalServerError, Default), a decoding
// failure of the body, the unexpected-success error for another 2xx status, or a transport
// failure unchanged.
#pragma once

#include "api/ipam/ipam_models/status.h"
#include "openapi/operation.h"

namespace veltorune::ipam_client {

using IpamOperations =
    openapi::APIConventions<ipam_models::APIStatus, openapi::CodeRule::kDefaultOnly>;

}  // namespace veltorune::ipam_client
