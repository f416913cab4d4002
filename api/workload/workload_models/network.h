// Network interfaces, volume claims and image pull credentials of a workload's spec:
// `V1NetworkInterface` with the workload API's `V1IPFamily`, `V1VolumeClaim` with its spec and
// `VolumeClaimVolumeClaimPhase`, and the list type `V1WrappedImagePullCredentials` of
// `V1ImagePullCredential` (registry logins, `V1DockerRegistryCredentials`).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/workload/workload_models/container.h"
#include "api/workload/workload_models/metadata.h"
#include "openapi/enum.h"
#include "openapi/record.h"

namespace veltorune::workload_models {

// Distinct from the networking API's enumeration of the same name.
struct V1IPFamily : openapi::PointerEnum<V1IPFamily> {
  using PointerEnum::PointerEnum;
  // The two families are written in mixed case, unlike the unspecified value, and have to be
  // spelled this way on the wire.
  static constexpr std::string_view kValues[] = {"IP_FAMILY_UNSPECIFIED", "IPv4", "IPv6"};
};

struct V1NetworkInterface : openapi::Record<V1NetworkInterface> {
  bool EnableOneToOneNat = false;
  // A list, so one interface can name both families, as in ["IPv4", "IPv6"]. The list and its
  // entries can each be empty and need separate checks. Nothing here links the families to Subnet
  // or IPV6Subnet.
  std::optional<std::vector<std::optional<V1IPFamily>>> IPFamilies;
  std::string IPV6Subnet;
  std::string Network;
  std::string Subnet;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("enableOneToOneNat", &V1NetworkInterface::EnableOneToOneNat,
                                     "EnableOneToOneNat"),
                      openapi::Field("ipFamilies", &V1NetworkInterface::IPFamilies, "IPFamilies"),
                      openapi::Field("ipv6Subnet", &V1NetworkInterface::IPV6Subnet, "IPV6Subnet"),
                      openapi::Field("network", &V1NetworkInterface::Network, "Network"),
                      openapi::Field("subnet", &V1NetworkInterface::Subnet, "Subnet"));
};

// PENDING and UNBOUND are separate values, so code that waits for a usable claim should compare
// with BOUND and not test for the absence of one of the others.
struct VolumeClaimVolumeClaimPhase : openapi::PointerEnum<VolumeClaimVolumeClaimPhase> {
  using PointerEnum::PointerEnum;
  static constexpr std::string_view kValues[] = {"VOLUME_CLAIM_PHASE_UNSPECIFIED", "PENDING",
                                                 "UNBOUND", "BOUND"};
};

struct V1VolumeClaimSpec : openapi::Record<V1VolumeClaimSpec> {
  // The same resource type as an instance's Resources. Without a value the claim states no
  // resources at all, which differs from a record that is present but empty.
  std::optional<V1ResourceRequirements> Resources;
  std::string StorageClass;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("resources", &V1VolumeClaimSpec::Resources, "Resources"),
      openapi::Field("storageClass", &V1VolumeClaimSpec::StorageClass, "StorageClass"));
};

// `id` and `stackId` are the API's.
struct V1VolumeClaim : openapi::Record<V1VolumeClaim> {
  std::string ID;
  // To send back a claim that came in a response, clear the metadata's CreatedAt,
  // DeleteRequestedAt and UpdatedAt as well as the claim's own ID and StackID, because read-only
  // fields are refused in a request.
  std::optional<V1Metadata> Metadata;
  std::string Name;
  // Not marked kReadOnly, unlike ID and StackID, so it is not among the fields refused in a
  // request.
  std::optional<VolumeClaimVolumeClaimPhase> Phase;
  std::string Slug;
  std::optional<V1VolumeClaimSpec> Spec;
  std::string StackID;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("id", &V1VolumeClaim::ID, "ID", openapi::kReadOnly),
      openapi::Field("metadata", &V1VolumeClaim::Metadata, "Metadata"),
      openapi::Field("name", &V1VolumeClaim::Name, "Name"),
      openapi::Field("phase", &V1VolumeClaim::Phase, "Phase"),
      openapi::Field("slug", &V1VolumeClaim::Slug, "Slug"),
      openapi::Field("spec", &V1VolumeClaim::Spec, "Spec"),
      openapi::Field("stackId", &V1VolumeClaim::StackID, "StackID", openapi::kReadOnly));
};

// Four plain strings with no required flag, so an incomplete login is not caught by this table.
// Code that builds one has to make sure the parts it needs are filled in.
struct V1DockerRegistryCredentials : openapi::Record<V1DockerRegistryCredentials> {
  std::string Email;
  std::string Password;
  std::string Server;
  std::string Username;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("email", &V1DockerRegistryCredentials::Email, "Email"),
      openapi::Field("password", &V1DockerRegistryCredentials::Password, "Password"),
      openapi::Field("server", &V1DockerRegistryCredentials::Server, "Server"),
      openapi::Field("username", &V1DockerRegistryCredentials::Username, "Username"));
};

struct V1ImagePullCredential : openapi::Record<V1ImagePullCredential> {
  // The kind of credential is given by which member is set, and a registry login is the one kind
  // here. An entry can exist without a login in it, so check for a value before reading the server
  // or user name.
  std::optional<V1DockerRegistryCredentials> DockerRegistry;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("dockerRegistry", &V1ImagePullCredential::DockerRegistry, "DockerRegistry"));
};

// Unlike plain lists, left out of the JSON when it has no elements.
struct V1WrappedImagePullCredentials : openapi::ListType<V1ImagePullCredential> {
  using ListType::ListType;
};

}  // namespace veltorune::workload_models

// The engine's code for these records is compiled once, in network.cc.
namespace veltorune {
// Lists the records alone. The enumerations and V1WrappedImagePullCredentials do not derive from
// Record and need no line here or in network.cc.
extern template class openapi::Record<workload_models::V1NetworkInterface>;
extern template class openapi::Record<workload_models::V1VolumeClaimSpec>;
extern template class openapi::Record<workload_models::V1VolumeClaim>;
extern template class openapi::Record<workload_models::V1DockerRegistryCredentials>;
extern template class openapi::Record<workload_models::V1ImagePullCredential>;
}  // namespace veltorune
