// Virtual machine images of a stack: `V1Image` with its conditions, deprecation dates and
// metadata, the source of a new image (`V1ImageSourceInstanceVolume`), the image states, and the
// request and response envelopes of the image operations. The deprecation record is also the
// whole body of the deprecation update.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/workload/workload_models/metadata.h"
#include "api/workload/workload_models/page.h"
#include "api/workload/workload_models/status.h"
#include "openapi/enum.h"
#include "openapi/record.h"

namespace veltorune::workload_models {

// The strings are the wire values, so a status has to be spelled exactly as in kValues. The
// unknown value carries the IMAGE_STATUS_ prefix, while the four others are bare words.
struct V1ImageStatus : openapi::PointerEnum<V1ImageStatus> {
  using PointerEnum::PointerEnum;
  static constexpr std::string_view kValues[] = {"IMAGE_STATUS_UNKNOWN", "PENDING", "PROCESSING",
                                                 "READY", "FAILED"};
};

// Three-valued rather than a bool. Code that tests a condition has to compare with TRUE, because a
// test for "not FALSE" would let the unknown value through.
struct V1ImageConditionStatus : openapi::PointerEnum<V1ImageConditionStatus> {
  using PointerEnum::PointerEnum;
  static constexpr std::string_view kValues[] = {"IMAGE_CONDITION_STATUS_UNKNOWN", "TRUE", "FALSE"};
};

// The type is free text.
struct V1ImageCondition : openapi::Record<V1ImageCondition> {
  openapi::DateTime CheckedAt;
  std::string Message;
  std::string Reason;
  // Optional, so a condition can come without a status, which is a different case from
  // IMAGE_CONDITION_STATUS_UNKNOWN. Check for a value before reading it.
  std::optional<V1ImageConditionStatus> Status;
  openapi::DateTime TransitionedAt;
  std::string Type;
  // Ties each member to its JSON key and to its own name as text. C++ cannot list a struct's
  // members with their names, so a new member needs an entry here before the engine can see it.
  // Keys and members stand in the same alphabetical order.
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("checkedAt", &V1ImageCondition::CheckedAt, "CheckedAt"),
      openapi::Field("message", &V1ImageCondition::Message, "Message"),
      openapi::Field("reason", &V1ImageCondition::Reason, "Reason"),
      openapi::Field("status", &V1ImageCondition::Status, "Status"),
      openapi::Field("transitionedAt", &V1ImageCondition::TransitionedAt, "TransitionedAt"),
      openapi::Field("type", &V1ImageCondition::Type, "Type"));
};

// The three dates are held by value: a date not set goes out as the zero date-time.
struct V1ImageDeprecation : openapi::Record<V1ImageDeprecation> {
  // The members are in alphabetical order, not in order of time, and nothing here compares the
  // dates. As the record is the whole body of the deprecation update, setting just DeprecationDate
  // would send the other two as zero date-times, so copy the dates to keep into the record first.
  openapi::DateTime DeletionDate;
  openapi::DateTime DeprecationDate;
  openapi::DateTime ObsoletionDate;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("deletionDate", &V1ImageDeprecation::DeletionDate, "DeletionDate"),
      openapi::Field("deprecationDate", &V1ImageDeprecation::DeprecationDate, "DeprecationDate"),
      openapi::Field("obsoletionDate", &V1ImageDeprecation::ObsoletionDate, "ObsoletionDate"));
};

// Like V1Metadata without version and deletion date.
struct V1ImageMetadata : openapi::Record<V1ImageMetadata> {
  V1StringMapEntry Annotations;
  // Optional, unlike the dates of V1ImageDeprecation, so that a request can leave it empty. The
  // field is read-only and has to be empty there, and a date held by value has no empty state.
  std::optional<openapi::DateTime> CreatedAt;
  V1StringMapEntry Labels;
  std::optional<openapi::DateTime> UpdatedAt;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("annotations", &V1ImageMetadata::Annotations, "Annotations"),
      openapi::Field("createdAt", &V1ImageMetadata::CreatedAt, "CreatedAt", openapi::kReadOnly),
      openapi::Field("labels", &V1ImageMetadata::Labels, "Labels"),
      openapi::Field("updatedAt", &V1ImageMetadata::UpdatedAt, "UpdatedAt", openapi::kReadOnly));
};

// A new image's source: one volume claim of one instance of a workload.
struct V1ImageSourceInstanceVolume : openapi::Record<V1ImageSourceInstanceVolume> {
  std::string InstanceName;
  // The claim is given by its slug, while the workload is given by its ID. As plain strings have
  // no absent state, an empty one stands for a missing one, and no entry of the table marks a part
  // as required.
  std::string VolumeClaimSlug;
  std::string WorkloadID;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("instanceName", &V1ImageSourceInstanceVolume::InstanceName, "InstanceName"),
      openapi::Field("volumeClaimSlug", &V1ImageSourceInstanceVolume::VolumeClaimSlug,
                     "VolumeClaimSlug"),
      openapi::Field("workloadId", &V1ImageSourceInstanceVolume::WorkloadID, "WorkloadID"));
};

// An image of a stack, named by family and tag. The sizes are text, never computed.
struct V1Image : openapi::Record<V1Image> {
  std::optional<std::vector<std::string>> Capabilities;
  // Two levels can be empty, the list as a whole and a single entry of it, so check both before
  // reading a condition.
  std::optional<std::vector<std::optional<V1ImageCondition>>> Conditions;
  // No value means there is no deprecation record. A record whose dates are not set is another
  // state and holds three zero date-times.
  std::optional<V1ImageDeprecation> Deprecation;
  std::string Description;
  std::string Family;
  std::string ID;
  std::string ImageSize;
  std::optional<std::vector<std::string>> Licenses;
  std::optional<V1ImageMetadata> Metadata;
  std::string StackID;
  // Not marked kReadOnly, in contrast to Conditions, ID, ImageSize, StackID and VolumeSize, so the
  // engine's read-only rule does not cover it.
  std::optional<V1ImageStatus> Status;
  std::string Tag;
  std::string VolumeSize;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("capabilities", &V1Image::Capabilities, "Capabilities"),
      openapi::Field("conditions", &V1Image::Conditions, "Conditions", openapi::kReadOnly),
      openapi::Field("deprecation", &V1Image::Deprecation, "Deprecation"),
      openapi::Field("description", &V1Image::Description, "Description"),
      openapi::Field("family", &V1Image::Family, "Family"),
      openapi::Field("id", &V1Image::ID, "ID", openapi::kReadOnly),
      openapi::Field("imageSize", &V1Image::ImageSize, "ImageSize", openapi::kReadOnly),
      openapi::Field("licenses", &V1Image::Licenses, "Licenses"),
      openapi::Field("metadata", &V1Image::Metadata, "Metadata"),
      openapi::Field("stackId", &V1Image::StackID, "StackID", openapi::kReadOnly),
      openapi::Field("status", &V1Image::Status, "Status"),
      openapi::Field("tag", &V1Image::Tag, "Tag"),
      openapi::Field("volumeSize", &V1Image::VolumeSize, "VolumeSize", openapi::kReadOnly));
};

struct V1CreateImageRequest : openapi::Record<V1CreateImageRequest> {
  // Image and source are both optional and neither is flagged as required, so filling in both is
  // up to the caller.
  std::optional<V1Image> Image;
  std::optional<V1ImageSourceInstanceVolume> InstanceVolumeSource;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("image", &V1CreateImageRequest::Image, "Image"),
      openapi::Field("instanceVolumeSource", &V1CreateImageRequest::InstanceVolumeSource,
                     "InstanceVolumeSource"));
};

// The envelopes that carry one image under "image". Each is a type of its own.
template <class Self>
struct ImageEnvelope : openapi::Record<Self> {
  // Declared in the template so that the envelopes below need no member or field table of their
  // own. Passing Self on to Record gives each envelope a separate base, so one cannot stand in for
  // another although they have the same content.
  std::optional<V1Image> Image;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("image", &ImageEnvelope::Image, "Image"));
};

struct V1CreateImageResponse : ImageEnvelope<V1CreateImageResponse> {};
struct V1GetImageResponse : ImageEnvelope<V1GetImageResponse> {};
// An image taken from V1GetImageResponse cannot go back unchanged. Its read-only fields have to be
// cleared first: Conditions, ID, ImageSize, StackID and VolumeSize, and in its metadata CreatedAt
// and UpdatedAt.
struct V1UpdateImageRequest : ImageEnvelope<V1UpdateImageRequest> {};
struct V1UpdateImageResponse : ImageEnvelope<V1UpdateImageResponse> {};
struct V1UpdateImageDeprecationResponse : ImageEnvelope<V1UpdateImageDeprecationResponse> {};

struct V1GetImagesResponse : ResultsPage<V1GetImagesResponse, V1Image> {};
struct V1GetImagesForFamilyResponse : ResultsPage<V1GetImagesForFamilyResponse, V1Image> {};

}  // namespace veltorune::workload_models

// The engine's code for these records is compiled once, in image.cc.
namespace veltorune {
// Each line needs its counterpart in image.cc, or code that uses the record fails to link. The
// block sits in veltorune because an explicit instantiation has to appear in a namespace that
// encloses the template, and workload_models does not.
extern template class openapi::Record<workload_models::V1ImageCondition>;
extern template class openapi::Record<workload_models::V1ImageDeprecation>;
extern template class openapi::Record<workload_models::V1ImageMetadata>;
extern template class openapi::Record<workload_models::V1ImageSourceInstanceVolume>;
extern template class openapi::Record<workload_models::V1Image>;
extern template class openapi::Record<workload_models::V1CreateImageRequest>;
extern template class openapi::Record<workload_models::V1CreateImageResponse>;
extern template class openapi::Record<workload_models::V1GetImageResponse>;
extern template class openapi::Record<workload_models::V1UpdateImageRequest>;
extern template class openapi::Record<workload_models::V1UpdateImageResponse>;
extern template class openapi::Record<workload_models::V1UpdateImageDeprecationResponse>;
extern template class openapi::Record<workload_models::V1GetImagesResponse>;
extern template class openapi::Record<workload_models::V1GetImagesForFamilyResponse>;
}  // namespace veltorune
