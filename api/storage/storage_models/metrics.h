// Metrics query results: `PrometheusMetrics` with its outcome `PrometheusMetricsStatus` and
// its series (`MetricsData`) in matrix form (`DataMatrix`, many samples per series) or vector
// form (`DataVector`, one sample per series). A sample (`DataValue`) is two texts, never
// converted to numbers.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/enum.h"
#include "openapi/record.h"

namespace veltorune::storage_models {

struct PrometheusMetricsStatus : openapi::Enum<PrometheusMetricsStatus> {
  using Enum::Enum;
  static constexpr std::string_view kValues[] = {"SUCCESS", "ERROR"};
};

struct DataValue : openapi::Record<DataValue> {
  std::string UnixTime;
  std::string Value;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("unixTime", &DataValue::UnixTime, "UnixTime"),
                      openapi::Field("value", &DataValue::Value, "Value"));
};

// `Metric` holds the labels that identify the series.
struct DataMatrixResult : openapi::Record<DataMatrixResult> {
  std::map<std::string, std::string> Metric;
  std::optional<std::vector<std::optional<DataValue>>> Values;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("metric", &DataMatrixResult::Metric, "Metric"),
                      openapi::Field("values", &DataMatrixResult::Values, "Values"));
};

struct DataMatrix : openapi::Record<DataMatrix> {
  std::optional<std::vector<std::optional<DataMatrixResult>>> Results;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("results", &DataMatrix::Results, "Results"));
};

struct DataVectorResult : openapi::Record<DataVectorResult> {
  std::map<std::string, std::string> Metric;
  std::optional<DataValue> Value;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("metric", &DataVectorResult::Metric, "Metric"),
                      openapi::Field("value", &DataVectorResult::Value, "Value"));
};

struct DataVector : openapi::Record<DataVector> {
  std::optional<std::vector<std::optional<DataVectorResult>>> Results;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("results", &DataVector::Results, "Results"));
};

// The shape is told by which of the two is present.
struct MetricsData : openapi::Record<MetricsData> {
  std::optional<DataMatrix> Matrix;
  std::optional<DataVector> Vector;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("matrix", &MetricsData::Matrix, "Matrix"),
                      openapi::Field("vector", &MetricsData::Vector, "Vector"));
};

struct PrometheusMetrics : openapi::Record<PrometheusMetrics> {
  std::optional<MetricsData> Data;
  std::string Error;
  std::string ErrorType;
  std::optional<PrometheusMetricsStatus> Status;
  std::optional<std::vector<std::string>> Warnings;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("data", &PrometheusMetrics::Data, "Data"),
                      openapi::Field("error", &PrometheusMetrics::Error, "Error"),
                      openapi::Field("errorType", &PrometheusMetrics::ErrorType, "ErrorType"),
                      openapi::Field("status", &PrometheusMetrics::Status, "Status"),
                      openapi::Field("warnings", &PrometheusMetrics::Warnings, "Warnings"));
};

}  // namespace veltorune::storage_models

// The engine's code for these records is compiled once, in metrics.cc.
namespace veltorune {
extern template class openapi::Record<storage_models::DataValue>;
extern template class openapi::Record<storage_models::DataMatrixResult>;
extern template class openapi::Record<storage_models::DataMatrix>;
extern template class openapi::Record<storage_models::DataVectorResult>;
extern template class openapi::Record<storage_models::DataVector>;
extern template class openapi::Record<storage_models::MetricsData>;
extern template class openapi::Record<storage_models::PrometheusMetrics>;
}  // namespace veltorune
