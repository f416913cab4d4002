// GetMetricsParams: the parameters of GetMetrics (GET /workload/v1/stacks/{stack_id}/metrics),
// written into the request in this order after the timeout: "end_date", "granularity", "group_by",
// "grouping", "instance_name", "pop", "region", "stack_id", "start_date", "type", "workload_id".
// SetDefaults makes a record that holds only Granularity = "DEFAULT", GroupBy = "NONE", Region =
// "ALL", Type = "BANDWIDTH" (and keeps the timeout, Context and HTTPClient); neither
// NewGetMetricsParams nor the client method applies them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "openapi/datetime.h"
#include "openapi/operation.h"

namespace veltorune::workload_client::metrics {

struct GetMetricsParams : openapi::OperationParams<GetMetricsParams> {
  VELTORUNE_PARAM(std::optional<openapi::DateTime>, EndDate)
  VELTORUNE_PARAM(std::optional<std::string>, Granularity)
  VELTORUNE_PARAM(std::optional<std::string>, GroupBy)
  VELTORUNE_PARAM(std::optional<std::vector<std::string>>, Grouping)
  VELTORUNE_PARAM(std::optional<std::string>, InstanceName)
  VELTORUNE_PARAM(std::optional<std::string>, Pop)
  VELTORUNE_PARAM(std::optional<std::string>, Region)
  VELTORUNE_PARAM(std::string, StackID)
  VELTORUNE_PARAM(std::optional<openapi::DateTime>, StartDate)
  VELTORUNE_PARAM(std::optional<std::string>, Type)
  VELTORUNE_PARAM(std::optional<std::string>, WorkloadID)
  static constexpr auto kParams = openapi::ParamTable(
      openapi::QueryParam("end_date", &GetMetricsParams::EndDate),
      openapi::QueryParam("granularity", &GetMetricsParams::Granularity).WithDefault("DEFAULT"),
      openapi::QueryParam("group_by", &GetMetricsParams::GroupBy).WithDefault("NONE"),
      openapi::QueryParam("grouping", &GetMetricsParams::Grouping),
      openapi::QueryParam("instance_name", &GetMetricsParams::InstanceName),
      openapi::QueryParam("pop", &GetMetricsParams::Pop),
      openapi::QueryParam("region", &GetMetricsParams::Region).WithDefault("ALL"),
      openapi::PathParam("stack_id", &GetMetricsParams::StackID),
      openapi::QueryParam("start_date", &GetMetricsParams::StartDate),
      openapi::QueryParam("type", &GetMetricsParams::Type).WithDefault("BANDWIDTH"),
      openapi::QueryParam("workload_id", &GetMetricsParams::WorkloadID));
};

// Timeout 30 seconds, nothing else set.
inline GetMetricsParams NewGetMetricsParams() { return GetMetricsParams::New(); }

}  // namespace veltorune::workload_client::metrics
