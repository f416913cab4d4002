// Runtime settings of a workload's instances (`V1WorkloadInstanceRuntimeSettings`): for
// containers the DNS configuration, host aliases, an instance-wide security context with kernel
// parameters, process namespace sharing and the termination grace period; for virtual machines
// the DNS configuration and host aliases. Nothing here can fail a check.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "openapi/record.h"

namespace veltorune::workload_models {

// One resolver option as a name and a value. `Value` is text even where it reads as a number, so
// an option such as ndots set to 2 appears in JSON as {"name":"ndots","value":"2"}.
struct V1DNSConfigOption : openapi::Record<V1DNSConfigOption> {
  std::string Name;
  std::string Value;
  // Each entry ties a JSON key to the member that holds it. The entry order is the key order of
  // the written JSON, which workload_test.cc compares byte for byte. The table has to stay below
  // the members, because the initializer of a static member sees just the names declared above it.
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("name", &V1DNSConfigOption::Name, "Name"),
                      openapi::Field("value", &V1DNSConfigOption::Value, "Value"));
};

// The three lists are independent of each other, and one that is absent is still written, as null.
// With nameservers and options set and searches left alone, the JSON ends in "searches":null.
struct V1DNSConfig : openapi::Record<V1DNSConfig> {
  // Absent and empty are different states: an unset optional is written as null, a present empty
  // vector as [].
  std::optional<std::vector<std::string>> Nameservers;
  // The elements are optional too, so that a null inside a JSON array keeps its place in the list.
  // Test an element before dereferencing it.
  std::optional<std::vector<std::optional<V1DNSConfigOption>>> Options;
  std::optional<std::vector<std::string>> Searches;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("nameservers", &V1DNSConfig::Nameservers, "Nameservers"),
                      openapi::Field("options", &V1DNSConfig::Options, "Options"),
                      openapi::Field("searches", &V1DNSConfig::Searches, "Searches"));
};

struct V1HostAlias : openapi::Record<V1HostAlias> {
  std::optional<std::vector<std::string>> Hostnames;
  std::string IP;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("hostnames", &V1HostAlias::Hostnames, "Hostnames"),
                      openapi::Field("ip", &V1HostAlias::IP, "IP"));
};

// Has the same members and keys as `V1DNSConfigOption` but is a type of its own, since the record
// base takes the deriving type as its parameter. Entries appear in the `Sysctls` list of the
// security context.
struct V1Sysctl : openapi::Record<V1Sysctl> {
  std::string Name;
  std::string Value;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("name", &V1Sysctl::Name, "Name"),
                      openapi::Field("value", &V1Sysctl::Value, "Value"));
};

// User and group travel as text.
struct V1WorkloadInstanceSecurityContext : openapi::Record<V1WorkloadInstanceSecurityContext> {
  std::string RunAsGroup;
  // A plain bool has no absent state, so code that reads the record cannot tell an unset value
  // from an explicit false.
  bool RunAsNonRoot = false;
  std::string RunAsUser;
  std::optional<std::vector<std::string>> SupplementalGroups;
  // Carries three states: no list, an empty list, and a list whose entries may themselves be
  // empty.
  std::optional<std::vector<std::optional<V1Sysctl>>> Sysctls;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("runAsGroup", &V1WorkloadInstanceSecurityContext::RunAsGroup, "RunAsGroup"),
      openapi::Field("runAsNonRoot", &V1WorkloadInstanceSecurityContext::RunAsNonRoot,
                     "RunAsNonRoot"),
      openapi::Field("runAsUser", &V1WorkloadInstanceSecurityContext::RunAsUser, "RunAsUser"),
      openapi::Field("supplementalGroups", &V1WorkloadInstanceSecurityContext::SupplementalGroups,
                     "SupplementalGroups"),
      openapi::Field("sysctls", &V1WorkloadInstanceSecurityContext::Sysctls, "Sysctls"));
};

// Holds what applies to an instance's containers together. The settings of a single container,
// among them its own security context, belong to the container's spec.
struct V1WorkloadInstanceContainerRuntimeSettings
    : openapi::Record<V1WorkloadInstanceContainerRuntimeSettings> {
  // When absent, the key is left out of the JSON. When present but empty it is written as an
  // object whose three lists are null, so call emplace() just when there is something to set.
  std::optional<V1DNSConfig> DNSConfig;
  std::optional<std::vector<std::optional<V1HostAlias>>> HostAliases;
  std::optional<V1WorkloadInstanceSecurityContext> SecurityContext;
  bool ShareProcessNamespace = false;
  std::string TerminationGracePeriodSeconds;  // seconds as decimal text
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("dnsConfig", &V1WorkloadInstanceContainerRuntimeSettings::DNSConfig,
                     "DNSConfig"),
      openapi::Field("hostAliases", &V1WorkloadInstanceContainerRuntimeSettings::HostAliases,
                     "HostAliases"),
      openapi::Field("securityContext",
                     &V1WorkloadInstanceContainerRuntimeSettings::SecurityContext,
                     "SecurityContext"),
      openapi::Field("shareProcessNamespace",
                     &V1WorkloadInstanceContainerRuntimeSettings::ShareProcessNamespace,
                     "ShareProcessNamespace"),
      openapi::Field("terminationGracePeriodSeconds",
                     &V1WorkloadInstanceContainerRuntimeSettings::TerminationGracePeriodSeconds,
                     "TerminationGracePeriodSeconds"));
};

// Repeats the first two members of the container settings under the same JSON keys. It has no
// place for a security context, namespace sharing or a grace period, so a setting added to the
// container record does not reach virtual machines by itself.
struct V1WorkloadInstanceVMRuntimeSettings : openapi::Record<V1WorkloadInstanceVMRuntimeSettings> {
  std::optional<V1DNSConfig> DNSConfig;
  std::optional<std::vector<std::optional<V1HostAlias>>> HostAliases;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("dnsConfig", &V1WorkloadInstanceVMRuntimeSettings::DNSConfig, "DNSConfig"),
      openapi::Field("hostAliases", &V1WorkloadInstanceVMRuntimeSettings::HostAliases,
                     "HostAliases"));
};

// Both parts are optional and neither excludes the other. A workload that sets just the container
// part gets a runtime object with the single key "containers".
struct V1WorkloadInstanceRuntimeSettings : openapi::Record<V1WorkloadInstanceRuntimeSettings> {
  std::optional<V1WorkloadInstanceContainerRuntimeSettings> Containers;
  std::optional<V1WorkloadInstanceVMRuntimeSettings> VirtualMachines;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("containers", &V1WorkloadInstanceRuntimeSettings::Containers, "Containers"),
      openapi::Field("virtualMachines", &V1WorkloadInstanceRuntimeSettings::VirtualMachines,
                     "VirtualMachines"));
};

}  // namespace veltorune::workload_models

// The engine's code for these records is compiled once, in runtime.cc.
namespace veltorune {
// These declarations keep files that include this header from instantiating the engine again for
// these types. They must match the definitions in runtime.cc: a record declared here without a
// definition there can leave unresolved symbols at link time.
extern template class openapi::Record<workload_models::V1DNSConfigOption>;
extern template class openapi::Record<workload_models::V1DNSConfig>;
extern template class openapi::Record<workload_models::V1HostAlias>;
extern template class openapi::Record<workload_models::V1Sysctl>;
extern template class openapi::Record<workload_models::V1WorkloadInstanceSecurityContext>;
extern template class openapi::Record<workload_models::V1WorkloadInstanceContainerRuntimeSettings>;
extern template class openapi::Record<workload_models::V1WorkloadInstanceVMRuntimeSettings>;
extern template class openapi::Record<workload_models::V1WorkloadInstanceRuntimeSettings>;
}  // namespace veltorune
