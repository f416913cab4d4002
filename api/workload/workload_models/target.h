// Targets of a workload: `V1TargetMapEntry` (target name to `V1Target`), the target's spec,
// its deployment (replica bounds, `V1ScaleSettings`, selectors) and the selector term
// `V1MatchExpression`, which is also the common selector form of the networking resources.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "openapi/record.h"

namespace veltorune::workload_models {

// The operator is free text.
struct V1MatchExpression : openapi::Record<V1MatchExpression> {
  std::string Key;
  std::string Operator;
  std::optional<std::vector<std::string>> Values;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("key", &V1MatchExpression::Key, "Key"),
                      openapi::Field("operator", &V1MatchExpression::Operator, "Operator"),
                      openapi::Field("values", &V1MatchExpression::Values, "Values"));
};

struct V1MetricSpec : openapi::Record<V1MetricSpec> {
  int32_t AverageUtilization = 0;
  std::string AverageValue;
  std::string Metric;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("averageUtilization", &V1MetricSpec::AverageUtilization, "AverageUtilization"),
      openapi::Field("averageValue", &V1MetricSpec::AverageValue, "AverageValue"),
      openapi::Field("metric", &V1MetricSpec::Metric, "Metric"));
};

struct V1ScaleSettings : openapi::Record<V1ScaleSettings> {
  std::optional<std::vector<std::optional<V1MetricSpec>>> Metrics;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("metrics", &V1ScaleSettings::Metrics, "Metrics"));
};

struct V1DeploymentSpec : openapi::Record<V1DeploymentSpec> {
  int32_t MaxReplicas = 0;
  int32_t MinReplicas = 0;
  std::optional<V1ScaleSettings> ScaleSettings;
  std::optional<std::vector<std::optional<V1MatchExpression>>> Selectors;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("maxReplicas", &V1DeploymentSpec::MaxReplicas, "MaxReplicas"),
      openapi::Field("minReplicas", &V1DeploymentSpec::MinReplicas, "MinReplicas"),
      openapi::Field("scaleSettings", &V1DeploymentSpec::ScaleSettings, "ScaleSettings"),
      openapi::Field("selectors", &V1DeploymentSpec::Selectors, "Selectors"));
};

// The deployment scope is free text.
struct V1TargetSpec : openapi::Record<V1TargetSpec> {
  std::string DeploymentScope;
  std::optional<V1DeploymentSpec> Deployments;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("deploymentScope", &V1TargetSpec::DeploymentScope, "DeploymentScope"),
      openapi::Field("deployments", &V1TargetSpec::Deployments, "Deployments"));
};

struct V1Target : openapi::Record<V1Target> {
  std::optional<V1TargetSpec> Spec;
  static constexpr auto kFields = openapi::Fields(openapi::Field("spec", &V1Target::Spec, "Spec"));
};

// Keyed by target name; a target without a spec is refused as required.
struct V1TargetMapEntry : openapi::MapType<V1Target> {
  using MapType::MapType;
};

}  // namespace veltorune::workload_models

// The engine's code for these records is compiled once, in target.cc.
namespace veltorune {
extern template class openapi::Record<workload_models::V1MatchExpression>;
extern template class openapi::Record<workload_models::V1MetricSpec>;
extern template class openapi::Record<workload_models::V1ScaleSettings>;
extern template class openapi::Record<workload_models::V1DeploymentSpec>;
extern template class openapi::Record<workload_models::V1TargetSpec>;
extern template class openapi::Record<workload_models::V1Target>;
}  // namespace veltorune
