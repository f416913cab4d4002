// What the workload API reports about running instances: `Workloadv1Instance` with its phase,
// location, network interface addresses and the live statuses of its containers
// (`V1ContainerStatus` with its running, terminated and waiting details) and virtual machines
// (`V1VirtualMachineStatus`); the envelopes of the instance get and list responses; the page
// of locations; an instance's initial password; and one chunk of an instance's log
// (`V1LogChunk`, raw bytes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/workload/workload_models/container.h"
#include "api/workload/workload_models/metadata.h"
#include "api/workload/workload_models/page.h"
#include "api/workload/workload_models/runtime.h"
#include "api/workload/workload_models/status.h"
#include "api/workload/workload_models/virtual_machine.h"
#include "base/context.h"
#include "base/format.h"
#include "base/result.h"
#include "openapi/enum.h"
#include "openapi/formats.h"
#include "openapi/record.h"

namespace veltorune::workload_models {

// The order of kValues is not the order of an instance's life, since SCHEDULING comes after
// COMPLETED, so do not compare phases by position. COMPLETED and DELETING exist for instances but
// not for containers or virtual machines.
struct Workloadv1InstanceInstancePhase : openapi::PointerEnum<Workloadv1InstanceInstancePhase> {
  using PointerEnum::PointerEnum;
  static constexpr std::string_view kValues[] = {"INSTANCE_PHASE_UNSPECIFIED",
                                                 "STARTING",
                                                 "RUNNING",
                                                 "FAILED",
                                                 "COMPLETED",
                                                 "SCHEDULING",
                                                 "STOPPED",
                                                 "DELETING"};
};

// A type of its own although STARTING, RUNNING, FAILED and STOPPED also occur in the instance
// phase. It has no COMPLETED: how a container ended has to be read from its terminated detail, for
// instance from the exit code.
struct V1ContainerStatusContainerPhase : openapi::PointerEnum<V1ContainerStatusContainerPhase> {
  using PointerEnum::PointerEnum;
  static constexpr std::string_view kValues[] = {"CONTAINER_PHASE_UNSPECIFIED", "STARTING",
                                                 "RUNNING", "FAILED", "STOPPED"};
};

// The unknown value is the bare word UNKNOWN here, where the instance and container phases use a
// prefixed name ending in UNSPECIFIED. Code that handles the three phases together has to treat
// these spellings separately.
struct VirtualMachineStatusPhase : openapi::PointerEnum<VirtualMachineStatusPhase> {
  using PointerEnum::PointerEnum;
  static constexpr std::string_view kValues[] = {"UNKNOWN", "PENDING", "SCHEDULING", "STARTING",
                                                 "RUNNING", "STOPPED", "FAILED"};
};

// Where an instance runs; also one entry of the location list. The status is free text.
struct Workloadv1Location : openapi::Record<Workloadv1Location> {
  std::string City;
  std::string CityCode;
  std::string Continent;
  std::string ContinentCode;
  std::string Country;
  std::string CountryCode;
  // Degrees are not range-checked here. Both coordinates start at 0, which is also a real
  // coordinate, so a location without coordinates cannot be told from one at latitude 0 and
  // longitude 0.
  double Latitude = 0;
  double Longitude = 0;
  std::string Name;
  std::string Region;
  std::string RegionCode;
  std::string Status;
  std::string Subdivision;
  std::string SubdivisionCode;
  // The table pairs each member with its JSON key. Spellings differ in more than the first letter
  // for some records below (IPAddress and "ipAddress", for example), so a key has to be written
  // out and cannot be derived from the member's name.
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("city", &Workloadv1Location::City, "City"),
      openapi::Field("cityCode", &Workloadv1Location::CityCode, "CityCode"),
      openapi::Field("continent", &Workloadv1Location::Continent, "Continent"),
      openapi::Field("continentCode", &Workloadv1Location::ContinentCode, "ContinentCode"),
      openapi::Field("country", &Workloadv1Location::Country, "Country"),
      openapi::Field("countryCode", &Workloadv1Location::CountryCode, "CountryCode"),
      openapi::Field("latitude", &Workloadv1Location::Latitude, "Latitude"),
      openapi::Field("longitude", &Workloadv1Location::Longitude, "Longitude"),
      openapi::Field("name", &Workloadv1Location::Name, "Name"),
      openapi::Field("region", &Workloadv1Location::Region, "Region"),
      openapi::Field("regionCode", &Workloadv1Location::RegionCode, "RegionCode"),
      openapi::Field("status", &Workloadv1Location::Status, "Status"),
      openapi::Field("subdivision", &Workloadv1Location::Subdivision, "Subdivision"),
      openapi::Field("subdivisionCode", &Workloadv1Location::SubdivisionCode, "SubdivisionCode"));
};

// The IPv4 and IPv6 sides are separate sets of members, and nothing requires either of them. An
// interface with one family leaves the other side's strings empty.
struct Workloadv1NetworkInterfaceStatus : openapi::Record<Workloadv1NetworkInterfaceStatus> {
  std::string Gateway;
  // Kept as text and not parsed here. The table attaches no format to it, so code that needs a
  // real address has to parse the string and handle an empty one.
  std::string IPAddress;
  // A missing list and an empty list are distinct states, so test for a value before iterating.
  // The aliases are held apart from IPAddress, and nothing here says that the main address is
  // repeated among them.
  std::optional<std::vector<std::string>> IPAddressAliases;
  std::string IPV6Address;
  std::optional<std::vector<std::string>> IPV6AddressAliases;
  std::string IPV6Gateway;
  std::string Network;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("gateway", &Workloadv1NetworkInterfaceStatus::Gateway, "Gateway"),
      openapi::Field("ipAddress", &Workloadv1NetworkInterfaceStatus::IPAddress, "IPAddress"),
      openapi::Field("ipAddressAliases", &Workloadv1NetworkInterfaceStatus::IPAddressAliases,
                     "IPAddressAliases"),
      openapi::Field("ipv6Address", &Workloadv1NetworkInterfaceStatus::IPV6Address, "IPV6Address"),
      openapi::Field("ipv6AddressAliases", &Workloadv1NetworkInterfaceStatus::IPV6AddressAliases,
                     "IPV6AddressAliases"),
      openapi::Field("ipv6Gateway", &Workloadv1NetworkInterfaceStatus::IPV6Gateway, "IPV6Gateway"),
      openapi::Field("network", &Workloadv1NetworkInterfaceStatus::Network, "Network"));
};

// The enclosing V1ContainerStatus holds this detail as an optional, so its presence carries
// information of its own, even when the date inside is not set.
struct ContainerStatusRunning : openapi::Record<ContainerStatusRunning> {
  openapi::DateTime StartedAt;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("startedAt", &ContainerStatusRunning::StartedAt, "StartedAt"));
};

struct ContainerStatusTerminated : openapi::Record<ContainerStatusTerminated> {
  // A detail read without the field therefore has exit code 0, the same as one for a successful
  // exit. To tell whether a container has ended at all, look at whether the terminated detail is
  // present, not at this number.
  int32_t ExitCode = 0;  // 0 is not sent
  openapi::DateTime FinishedAt;
  std::string Message;
  std::string Reason;
  // Held by value like FinishedAt, so compare both with the zero date-time before computing a run
  // time. With one of them unset the difference would be meaningless.
  openapi::DateTime StartedAt;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("exitCode", &ContainerStatusTerminated::ExitCode, "ExitCode"),
      openapi::Field("finishedAt", &ContainerStatusTerminated::FinishedAt, "FinishedAt"),
      openapi::Field("message", &ContainerStatusTerminated::Message, "Message"),
      openapi::Field("reason", &ContainerStatusTerminated::Reason, "Reason"),
      openapi::Field("startedAt", &ContainerStatusTerminated::StartedAt, "StartedAt"));
};

// Both members are plain strings, so a detail with neither text set is still a valid value. Test
// the optional that holds it, not the strings, to learn whether the detail was given.
struct ContainerStatusWaiting : openapi::Record<ContainerStatusWaiting> {
  std::string Message;
  std::string Reason;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("message", &ContainerStatusWaiting::Message, "Message"),
                      openapi::Field("reason", &ContainerStatusWaiting::Reason, "Reason"));
};

// Nothing ties the three details to the phase or to each other.
struct V1ContainerStatus : openapi::Record<V1ContainerStatus> {
  std::string ContainerID;
  // The terminated detail has a FinishedAt as well, and StartedAt occurs here, in the running
  // detail and in the terminated one. The copies are independent members, so setting one leaves
  // the others as they were.
  openapi::DateTime FinishedAt;
  std::string Name;
  std::optional<V1ContainerStatusContainerPhase> Phase;
  // False is also the starting value, so it covers both a container that is not ready and a status
  // that did not mention readiness. RestartCount has the same ambiguity at 0.
  bool Ready = false;
  int32_t RestartCount = 0;
  // Running, Terminated and Waiting are three separate optionals and not a variant, so none, one
  // or several can be filled in. Code that picks one needs an order of its own and a branch for
  // the case where they are all empty.
  std::optional<ContainerStatusRunning> Running;
  openapi::DateTime StartedAt;
  std::optional<ContainerStatusTerminated> Terminated;
  std::optional<ContainerStatusWaiting> Waiting;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("containerId", &V1ContainerStatus::ContainerID, "ContainerID"),
      openapi::Field("finishedAt", &V1ContainerStatus::FinishedAt, "FinishedAt"),
      openapi::Field("name", &V1ContainerStatus::Name, "Name"),
      openapi::Field("phase", &V1ContainerStatus::Phase, "Phase"),
      openapi::Field("ready", &V1ContainerStatus::Ready, "Ready"),
      openapi::Field("restartCount", &V1ContainerStatus::RestartCount, "RestartCount"),
      openapi::Field("running", &V1ContainerStatus::Running, "Running"),
      openapi::Field("startedAt", &V1ContainerStatus::StartedAt, "StartedAt"),
      openapi::Field("terminated", &V1ContainerStatus::Terminated, "Terminated"),
      openapi::Field("waiting", &V1ContainerStatus::Waiting, "Waiting"));
};

// Flatter than the container status: message and reason sit directly beside the phase, and there
// are no dates, restart count or detail records. Code shared between the two kinds cannot rely on
// those.
struct V1VirtualMachineStatus : openapi::Record<V1VirtualMachineStatus> {
  std::string Message;
  std::string Name;
  std::optional<VirtualMachineStatusPhase> Phase;
  std::string Reason;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("message", &V1VirtualMachineStatus::Message, "Message"),
                      openapi::Field("name", &V1VirtualMachineStatus::Name, "Name"),
                      openapi::Field("phase", &V1VirtualMachineStatus::Phase, "Phase"),
                      openapi::Field("reason", &V1VirtualMachineStatus::Reason, "Reason"));
};

// One instance as the API reports it. Unlike a workload's, its identifiers are plain fields.
struct Workloadv1Instance : openapi::Record<Workloadv1Instance> {
  // Check the list and then each entry for a value before reading it. Init containers have a list
  // of their own in InitContainerStatuses, so a search for a failed container has to go through
  // both.
  std::optional<std::vector<std::optional<V1ContainerStatus>>> ContainerStatuses;
  // The specs are held in a map type while the statuses are a list, so a position in the list says
  // nothing about a spec. A status carries a Name for telling it apart. The same split applies to
  // InitContainers and VirtualMachines.
  V1ContainerSpecMapEntry Containers;
  openapi::DateTime CreatedAt;
  // Held by value and so without an absent state: an instance with no deletion date carries the
  // zero date-time. Test for that value before treating the instance as deleted. CreatedAt,
  // ScheduledAt and StartedAt follow the same rule.
  openapi::DateTime DeletedAt;
  std::string ExternalIPAddress;
  std::string ExternalIPV6Address;
  std::string ID;
  std::optional<std::vector<std::optional<V1ContainerStatus>>> InitContainerStatuses;
  V1ContainerSpecMapEntry InitContainers;
  // The instance has address strings of its own beside those in NetworkInterfaces. They are
  // separate members, and nothing here keeps them in step with an entry of that list.
  std::string IPAddress;
  std::string IPV6Address;
  std::optional<Workloadv1Location> Location;
  std::string Message;
  // The metadata has optional dates of its own, CreatedAt among them, beside the instance's
  // CreatedAt held by value. The two have different types and different ways of saying "not set",
  // so they need different tests.
  std::optional<V1Metadata> Metadata;
  std::string Name;
  std::optional<std::vector<std::optional<Workloadv1NetworkInterfaceStatus>>> NetworkInterfaces;
  std::optional<Workloadv1InstanceInstancePhase> Phase;
  std::string Reason;
  std::optional<V1ResourceRequirements> Resources;
  std::optional<V1WorkloadInstanceRuntimeSettings> Runtime;
  openapi::DateTime ScheduledAt;
  std::string StackID;
  openapi::DateTime StartedAt;
  std::optional<std::vector<std::optional<V1VirtualMachineStatus>>> VirtualMachineStatuses;
  V1VirtualMachineSpecMapEntry VirtualMachines;
  std::string WorkloadID;
  // No entry is marked kReadOnly, not even ID or StackID, which V1Image and V1VolumeClaim do mark.
  // Read-only fields in this tree come from nested records such as the metadata.
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("containerStatuses", &Workloadv1Instance::ContainerStatuses,
                     "ContainerStatuses"),
      openapi::Field("containers", &Workloadv1Instance::Containers, "Containers"),
      openapi::Field("createdAt", &Workloadv1Instance::CreatedAt, "CreatedAt"),
      openapi::Field("deletedAt", &Workloadv1Instance::DeletedAt, "DeletedAt"),
      openapi::Field("externalIpAddress", &Workloadv1Instance::ExternalIPAddress,
                     "ExternalIPAddress"),
      openapi::Field("externalIpv6Address", &Workloadv1Instance::ExternalIPV6Address,
                     "ExternalIPV6Address"),
      openapi::Field("id", &Workloadv1Instance::ID, "ID"),
      openapi::Field("initContainerStatuses", &Workloadv1Instance::InitContainerStatuses,
                     "InitContainerStatuses"),
      openapi::Field("initContainers", &Workloadv1Instance::InitContainers, "InitContainers"),
      openapi::Field("ipAddress", &Workloadv1Instance::IPAddress, "IPAddress"),
      openapi::Field("ipv6Address", &Workloadv1Instance::IPV6Address, "IPV6Address"),
      openapi::Field("location", &Workloadv1Instance::Location, "Location"),
      openapi::Field("message", &Workloadv1Instance::Message, "Message"),
      openapi::Field("metadata", &Workloadv1Instance::Metadata, "Metadata"),
      openapi::Field("name", &Workloadv1Instance::Name, "Name"),
      openapi::Field("networkInterfaces", &Workloadv1Instance::NetworkInterfaces,
                     "NetworkInterfaces"),
      openapi::Field("phase", &Workloadv1Instance::Phase, "Phase"),
      openapi::Field("reason", &Workloadv1Instance::Reason, "Reason"),
      openapi::Field("resources", &Workloadv1Instance::Resources, "Resources"),
      openapi::Field("runtime", &Workloadv1Instance::Runtime, "Runtime"),
      openapi::Field("scheduledAt", &Workloadv1Instance::ScheduledAt, "ScheduledAt"),
      openapi::Field("stackId", &Workloadv1Instance::StackID, "StackID"),
      openapi::Field("startedAt", &Workloadv1Instance::StartedAt, "StartedAt"),
      openapi::Field("virtualMachineStatuses", &Workloadv1Instance::VirtualMachineStatuses,
                     "VirtualMachineStatuses"),
      openapi::Field("virtualMachines", &Workloadv1Instance::VirtualMachines, "VirtualMachines"),
      openapi::Field("workloadId", &Workloadv1Instance::WorkloadID, "WorkloadID"));
};

struct V1GetWorkloadInstanceResponse : openapi::Record<V1GetWorkloadInstanceResponse> {
  // Optional, so a response can decode without an instance in it. Check for a value before
  // reading, even after the call itself succeeded.
  std::optional<Workloadv1Instance> Instance;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("instance", &V1GetWorkloadInstanceResponse::Instance, "Instance"));
};

// One page of a workload's instances.
struct V1GetWorkloadInstancesResponse
    : ResultsPage<V1GetWorkloadInstancesResponse, Workloadv1Instance> {};

// Reuses Workloadv1Location as the item type, so a change to that record affects both this list
// and the location nested in an instance.
struct V1GetLocationsResponse : ResultsPage<V1GetLocationsResponse, Workloadv1Location> {};

// The initial password of an instance. It has the method family of every record, but its text
// form (%v, %+v) never shows the password: a non-empty one prints as kMaskedPassword, so that
// a response printed into an error or a log keeps the secret out.
struct V1GetWorkloadInstanceInitialPasswordResponse {
  // A fixed text, so the printed form does not vary with the password's length.
  static constexpr std::string_view kMaskedPassword = "***";

  // Holds the real value. The mask is applied while formatting and not on storage, so printing
  // this member directly, instead of the response that holds it, shows the password.
  std::string Password;
  static constexpr auto kFields = openapi::Fields(openapi::Field(
      "password", &V1GetWorkloadInstanceInitialPasswordResponse::Password, "Password"));

  // Nothing to check.
  base::Status Validate(const openapi::FormatRegistry* formats = nullptr) const;
  // Returns nullptr, the success value, without reading the context or the registry, so either may
  // be null.
  base::Status ContextValidate(const base::ContextPtr& ctx,
                               const openapi::FormatRegistry* formats = nullptr) const;
  // Encodes the record with its real password, as the mask belongs to the text form alone. Keep
  // the result out of logs and error texts.
  base::Result<std::string> MarshalBinary() const;
  // The data passes through TrimNul before it is decoded into this object, and the decoder's
  // status is returned as it is. Nothing here puts the old Password back on failure, so do not
  // rely on the member after an error.
  base::Status UnmarshalBinary(std::string_view data);

  // Compares the real passwords. Two responses can therefore be unequal although both print as
  // ***.
  friend bool operator==(const V1GetWorkloadInstanceInitialPasswordResponse&,
                         const V1GetWorkloadInstanceInitialPasswordResponse&) = default;
  // A friend declared in the class belongs to the enclosing namespace, which is why instance.cc
  // defines it as a free function there. Argument-dependent lookup finds it through the type of v.
  friend void AppendFormat(std::string& out, const V1GetWorkloadInstanceInitialPasswordResponse& v,
                           const base::FormatSpec& spec);
  // The name is a literal and does not follow a rename of the struct, so the two have to be
  // changed together.
  friend std::string GoTypeName(const V1GetWorkloadInstanceInitialPasswordResponse&) {
    return "workload_models.V1GetWorkloadInstanceInitialPasswordResponse";
  }
};

// Raw log bytes; standard base64 with padding in JSON.
struct V1LogChunk : openapi::Record<V1LogChunk> {
  // The bytes "hi" travel as "aGk=" and three bytes take four characters, so the JSON is about a
  // third larger than the log data. As the content is raw, do not assume that a chunk ends at a
  // line or character boundary.
  openapi::Bytes Bytes;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("bytes", &V1LogChunk::Bytes, "Bytes"));
};

}  // namespace veltorune::workload_models

// The engine's code for these records is compiled once, in instance.cc.
namespace veltorune {
// The list has to match the instantiations in instance.cc line for line.
// V1GetWorkloadInstanceInitialPasswordResponse is absent from both because it has no Record base,
// and its methods are ordinary functions defined in that file.
extern template class openapi::Record<workload_models::Workloadv1Location>;
extern template class openapi::Record<workload_models::Workloadv1NetworkInterfaceStatus>;
extern template class openapi::Record<workload_models::ContainerStatusRunning>;
extern template class openapi::Record<workload_models::ContainerStatusTerminated>;
extern template class openapi::Record<workload_models::ContainerStatusWaiting>;
extern template class openapi::Record<workload_models::V1ContainerStatus>;
extern template class openapi::Record<workload_models::V1VirtualMachineStatus>;
extern template class openapi::Record<workload_models::Workloadv1Instance>;
extern template class openapi::Record<workload_models::V1GetWorkloadInstanceResponse>;
extern template class openapi::Record<workload_models::V1GetWorkloadInstancesResponse>;
extern template class openapi::Record<workload_models::V1GetLocationsResponse>;
extern template class openapi::Record<workload_models::V1LogChunk>;
}  // namespace veltorune
