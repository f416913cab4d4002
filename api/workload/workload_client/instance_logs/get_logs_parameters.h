// GetLogsParams: the parameters of GetLogs (GET
// /workload/v1/stacks/{stack_id}/workloads/{workload_id}/instances/{instance_name}/logs), written
// into the request in this order after the timeout: "container_name", "follow", "instance_name",
// "limit_bytes", "previous", "since_seconds", "since_time", "stack_id", "tail_lines", "timestamps",
// "workload_id".
#pragma once

#include <optional>
#include <string>

#include "openapi/datetime.h"
#include "openapi/operation.h"

namespace veltorune::workload_client::instance_logs {

// The three std::string members are path parameters and are written even when empty. The
// std::optional ones are query parameters and stay out of the request until they are set. The
// order of the kParams entries is the order of writing, so a new parameter needs both a member and
// an entry at its place there.
struct GetLogsParams : openapi::OperationParams<GetLogsParams> {
  // Each member comes with a chainable setter, here WithContainerName. LimitBytes, SinceSeconds
  // and TailLines hold text and nothing here checks that it is a number, so "not a number" would
  // go out as it is, only escaped. For the optional flags, false is a value: Follow set to false
  // sends follow=false, while an unset Follow sends nothing.
  VELTORUNE_PARAM(std::optional<std::string>, ContainerName)
  VELTORUNE_PARAM(std::optional<bool>, Follow)
  VELTORUNE_PARAM(std::string, InstanceName)
  VELTORUNE_PARAM(std::optional<std::string>, LimitBytes)
  VELTORUNE_PARAM(std::optional<bool>, Previous)
  VELTORUNE_PARAM(std::optional<std::string>, SinceSeconds)
  VELTORUNE_PARAM(std::optional<openapi::DateTime>, SinceTime)
  VELTORUNE_PARAM(std::string, StackID)
  VELTORUNE_PARAM(std::optional<std::string>, TailLines)
  VELTORUNE_PARAM(std::optional<bool>, Timestamps)
  VELTORUNE_PARAM(std::string, WorkloadID)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::QueryParam("container_name", &GetLogsParams::ContainerName),
                          openapi::QueryParam("follow", &GetLogsParams::Follow),
                          openapi::PathParam("instance_name", &GetLogsParams::InstanceName),
                          openapi::QueryParam("limit_bytes", &GetLogsParams::LimitBytes),
                          openapi::QueryParam("previous", &GetLogsParams::Previous),
                          openapi::QueryParam("since_seconds", &GetLogsParams::SinceSeconds),
                          openapi::QueryParam("since_time", &GetLogsParams::SinceTime),
                          openapi::PathParam("stack_id", &GetLogsParams::StackID),
                          openapi::QueryParam("tail_lines", &GetLogsParams::TailLines),
                          openapi::QueryParam("timestamps", &GetLogsParams::Timestamps),
                          openapi::PathParam("workload_id", &GetLogsParams::WorkloadID));
};

// Timeout 30 seconds, nothing else set.
inline GetLogsParams NewGetLogsParams() { return GetLogsParams::New(); }

}  // namespace veltorune::workload_client::instance_logs
