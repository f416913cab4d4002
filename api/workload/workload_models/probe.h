// Probes and lifecycle hooks of containers and virtual machines: `V1Probe`,
// `V1ContainerLifecycle` with its two `V1ContainerLifecycleHandler` hooks, and the actions they
// share (`V1ExecAction`, `V1HTTPGetAction`, `V1TCPSocketAction`). The action meant is the member
// that is present; nothing requires exactly one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/workload/workload_models/metadata.h"
#include "openapi/record.h"

namespace veltorune::workload_models {

// The list is optional so that an absent command and an empty one stay apart: without a value it
// is written as `"command":null`, after `Command.emplace()` as `"command":[]`.
struct V1ExecAction : openapi::Record<V1ExecAction> {
  std::optional<std::vector<std::string>> Command;
  // The table pairs a JSON key with a pointer to the member and the member's own name. A new
  // member needs an entry here as well. The order of entries matters: JSON is written and failures
  // are reported in table order, not in the order in which members were set or read.
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("command", &V1ExecAction::Command, "Command"));
};

// The scheme is free text.
struct V1HTTPGetAction : openapi::Record<V1HTTPGetAction> {
  // A plain map, not an optional one. An empty map is left out of the JSON, so absent and empty
  // headers can't be told apart after a round trip.
  V1StringMapEntry HTTPHeaders;
  std::string Path;
  // Validation sets no range: -1 passes.
  int32_t Port = 0;
  std::string Scheme;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("httpHeaders", &V1HTTPGetAction::HTTPHeaders, "HTTPHeaders"),
                      openapi::Field("path", &V1HTTPGetAction::Path, "Path"),
                      openapi::Field("port", &V1HTTPGetAction::Port, "Port"),
                      openapi::Field("scheme", &V1HTTPGetAction::Scheme, "Scheme"));
};

struct V1TCPSocketAction : openapi::Record<V1TCPSocketAction> {
  int32_t Port = 0;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("port", &V1TCPSocketAction::Port, "Port"));
};

// Zero numbers are not sent, so 0 and "not set" look alike on the wire.
struct V1Probe : openapi::Record<V1Probe> {
  // Presence carries the meaning here, not content. An action that is present with nothing set is
  // still written, so `HTTPGet.emplace()` alone gives `"httpGet":{}`.
  std::optional<V1ExecAction> Exec;
  // Negative thresholds pass validation, so a caller that needs a range has to check it before
  // sending.
  int32_t FailureThreshold = 0;
  std::optional<V1HTTPGetAction> HTTPGet;
  int32_t InitialDelaySeconds = 0;
  int32_t PeriodSeconds = 0;
  int32_t SuccessThreshold = 0;
  std::optional<V1TCPSocketAction> TCPSocket;
  int32_t TimeoutSeconds = 0;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("exec", &V1Probe::Exec, "Exec"),
      openapi::Field("failureThreshold", &V1Probe::FailureThreshold, "FailureThreshold"),
      openapi::Field("httpGet", &V1Probe::HTTPGet, "HTTPGet"),
      openapi::Field("initialDelaySeconds", &V1Probe::InitialDelaySeconds, "InitialDelaySeconds"),
      openapi::Field("periodSeconds", &V1Probe::PeriodSeconds, "PeriodSeconds"),
      openapi::Field("successThreshold", &V1Probe::SuccessThreshold, "SuccessThreshold"),
      openapi::Field("tcpSocket", &V1Probe::TCPSocket, "TCPSocket"),
      openapi::Field("timeoutSeconds", &V1Probe::TimeoutSeconds, "TimeoutSeconds"));
};

// Reading keeps whatever actions the body holds. A body with `tcpSocket` first and `httpGet`
// second yields both members, and writing them back puts `httpGet` first, as in the table.
struct V1ContainerLifecycleHandler : openapi::Record<V1ContainerLifecycleHandler> {
  std::optional<V1ExecAction> Exec;
  std::optional<V1HTTPGetAction> HTTPGet;
  std::optional<V1TCPSocketAction> TCPSocket;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("exec", &V1ContainerLifecycleHandler::Exec, "Exec"),
      openapi::Field("httpGet", &V1ContainerLifecycleHandler::HTTPGet, "HTTPGet"),
      openapi::Field("tcpSocket", &V1ContainerLifecycleHandler::TCPSocket, "TCPSocket"));
};

// An absent hook is left out, while a present but empty one goes out as `{}`.
struct V1ContainerLifecycle : openapi::Record<V1ContainerLifecycle> {
  std::optional<V1ContainerLifecycleHandler> PostStart;
  std::optional<V1ContainerLifecycleHandler> PreStop;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("postStart", &V1ContainerLifecycle::PostStart, "PostStart"),
                      openapi::Field("preStop", &V1ContainerLifecycle::PreStop, "PreStop"));
};

}  // namespace veltorune::workload_models

// The engine's code for these records is compiled once, in probe.cc.
namespace veltorune {
// These lines must stand in a namespace that encloses the engine's template, hence outside
// `workload_models`, and after the records are complete. Each needs its matching definition in the
// .cc, otherwise units that use the record fail to link.
extern template class openapi::Record<workload_models::V1ExecAction>;
extern template class openapi::Record<workload_models::V1HTTPGetAction>;
extern template class openapi::Record<workload_models::V1TCPSocketAction>;
extern template class openapi::Record<workload_models::V1Probe>;
extern template class openapi::Record<workload_models::V1ContainerLifecycleHandler>;
extern template class openapi::Record<workload_models::V1ContainerLifecycle>;
}  // namespace veltorune
