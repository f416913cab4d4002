// The API status record family, written once over an API tag: the status record that every
// error body holds (code, message, details), the detail records chosen by their "@type"
// member, their decoders, and the page information record of list responses. Each API's models
// expose the family under that API's names as distinct types (workload_models/status.h,
// ipam_models/status.h, storage_models/status.h), so that a status record tells which API it
// came from.
//
// An API tag names the API's models package and status record:
//   struct WorkloadAPI {
//     static constexpr std::string_view kPackage = "workload_models";
//     static constexpr std::string_view kStatusName = "VeltoruneapiStatus";
//   };
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/format.h"
#include "base/result.h"
#include "json/json.h"
#include "openapi/json_input.h"
#include "openapi/record.h"

namespace veltorune::api_common {

// The interface of the detail records.
template <class Api>
class APIStatusDetail {
 public:
  virtual ~APIStatusDetail() = default;

  // The record's fixed "@type" value, whatever the record holds.
  virtual std::string AtType() const = 0;
  virtual base::Status ContextValidate(const base::ContextPtr& ctx,
                                       const openapi::FormatRegistry* formats = nullptr) const = 0;
  // Changes nothing: a kind's "@type" is fixed.
  virtual void SetAtType(std::string_view at_type) = 0;
  virtual base::Status Validate(const openapi::FormatRegistry* formats = nullptr) const = 0;

  // The JSON form of the kind, and its name for %T ("workload_models.VeltoruneRPCHelp").
  virtual base::Status ReadJSON(const json::Value& v) = 0;
  virtual base::Status WriteJSON(json::Writer& w) const = 0;
  virtual std::string TypeName() const = 0;

  friend bool operator==(const APIStatusDetail& a, const APIStatusDetail& b) {
    return typeid(a) == typeid(b) && a.Equals(b);
  }
  friend void AppendFormat(std::string& out, const APIStatusDetail& d,
                           const base::FormatSpec& spec) {
    d.AppendText(out, spec);
  }
  friend std::string GoTypeName(const APIStatusDetail& d) { return d.TypeName(); }

 protected:
  virtual bool Equals(const APIStatusDetail& other) const = 0;  // other has the same type
  virtual void AppendText(std::string& out, const base::FormatSpec& spec) const = 0;
};

template <class Api>
using APIStatusDetailPtr = std::shared_ptr<APIStatusDetail<Api>>;
template <class Api>
using APIStatusDetails = std::vector<APIStatusDetailPtr<Api>>;

namespace internal {

// "@type" of a detail item as text: null or missing reads as empty; an item that is not an
// object, or a "@type" that is not a string, is a JSON reading failure. Every "@type" member
// counts, exactly or in other letter case; the later one wins.
inline base::Result<std::string> ReadAtType(const json::Value& item) {
  if (item.is_null()) return std::string();
  if (!item.is_object()) return openapi::internal::TypeError(item, "", "object");
  std::string at_type;
  for (const auto& [name, value] : item.members()) {
    if (!json::EqualFoldAscii(name, "@type")) continue;
    if (auto st = openapi::internal::Decode(value, at_type, "@type")) return st;
  }
  return at_type;
}

// Code 422, "invalid @type value: %q".
inline base::ErrorPtr InvalidAtType(std::string_view at_type) {
  return std::make_shared<const openapi::CodedError>(
      422, base::Sprintf("invalid @type value: %q", at_type));
}

}  // namespace internal

// What the nine kinds share. D gives kName (its type name), kAtType and kFields; kOwnJSON says
// whether D reads and writes its own JSON (the eight detail records: members, then "@type") or
// is the base record (any object, written as an empty one).
template <class Api, class D, bool kOwnJSON>
class DetailCore : public APIStatusDetail<Api> {
 public:
  std::string AtType() const override { return std::string(D::kAtType); }
  void SetAtType(std::string_view) override {}
  base::Status Validate(const openapi::FormatRegistry* formats = nullptr) const override;
  base::Status ContextValidate(const base::ContextPtr& ctx,
                               const openapi::FormatRegistry* formats = nullptr) const override;

  // The members, then a "@type" that must equal the kind's exactly; the record is replaced
  // only on success.
  base::Status ReadJSON(const json::Value& v) override;
  // The members, then "@type".
  base::Status WriteJSON(json::Writer& w) const override;
  std::string TypeName() const override;

  friend bool operator==(const D& a, const D& b) { return a.Equals(b); }
  friend void AppendFormat(std::string& out, const D& d, const base::FormatSpec& spec) {
    d.AppendText(out, spec);
  }

 protected:
  bool Equals(const APIStatusDetail<Api>& other) const override;
  void AppendText(std::string& out, const base::FormatSpec& spec) const override;

  const D& self() const { return static_cast<const D&>(*this); }
};

// The eight detail records: the core and their byte forms. Only the first JSON value is read.
template <class Api, class D>
class DetailRecord : public DetailCore<Api, D, true> {
 public:
  base::Status UnmarshalJSON(std::string_view data);
  base::Result<std::string> MarshalJSON() const;
  base::Result<std::string> MarshalBinary() const { return MarshalJSON(); }
  base::Status UnmarshalBinary(std::string_view data) {
    return UnmarshalJSON(openapi::internal::TrimNul(data));
  }
};

template <class Api, class D, bool kOwnJSON>
base::Status DetailCore<Api, D, kOwnJSON>::Validate(const openapi::FormatRegistry* formats) const {
  return openapi::internal::ValidateFields(self(), formats);
}

template <class Api, class D, bool kOwnJSON>
base::Status DetailCore<Api, D, kOwnJSON>::ContextValidate(
    const base::ContextPtr& ctx, const openapi::FormatRegistry* formats) const {
  return openapi::internal::ContextValidateFields(self(), ctx, formats);
}

template <class Api, class D, bool kOwnJSON>
base::Status DetailCore<Api, D, kOwnJSON>::ReadJSON(const json::Value& v) {
  D fresh;
  if (auto st = openapi::DecodeFields(v, fresh)) return st;
  if constexpr (kOwnJSON) {
    auto at_type = internal::ReadAtType(v);
    if (!at_type.ok()) return at_type.error();
    if (*at_type != D::kAtType) return internal::InvalidAtType(*at_type);
  }
  static_cast<D&>(*this) = std::move(fresh);
  return nullptr;
}

template <class Api, class D, bool kOwnJSON>
base::Status DetailCore<Api, D, kOwnJSON>::WriteJSON(json::Writer& w) const {
  w.BeginObject();
  if (auto st = openapi::EncodeMembers(w, self())) return st;
  if constexpr (kOwnJSON) w.Key("@type").String(D::kAtType);
  w.EndObject();
  return nullptr;
}

template <class Api, class D, bool kOwnJSON>
std::string DetailCore<Api, D, kOwnJSON>::TypeName() const {
  return std::string(Api::kPackage) + "." + std::string(D::kName);
}

template <class Api, class D>
base::Status DetailRecord<Api, D>::UnmarshalJSON(std::string_view data) {
  auto dom = openapi::ParseFirstValue(data);
  if (!dom.ok()) return dom.error();
  return this->ReadJSON(*dom);
}

template <class Api, class D>
base::Result<std::string> DetailRecord<Api, D>::MarshalJSON() const {
  json::Writer w(/*escape_html=*/true);
  if (auto st = this->WriteJSON(w)) return st;
  return w.Take();
}

template <class Api, class D, bool kOwnJSON>
bool DetailCore<Api, D, kOwnJSON>::Equals(const APIStatusDetail<Api>& other) const {
  return openapi::internal::FieldsEqual(self(), static_cast<const D&>(other));
}

template <class Api, class D, bool kOwnJSON>
void DetailCore<Api, D, kOwnJSON>::AppendText(std::string& out,
                                              const base::FormatSpec& spec) const {
  openapi::internal::FormatRecord(out, self(), spec);
}

// The base record: holds nothing.
template <class Api>
struct apiStatusDetail : DetailCore<Api, apiStatusDetail<Api>, false> {
  static constexpr std::string_view kName = "apiStatusDetail";
  static constexpr std::string_view kAtType = "apiStatusDetail";
  static constexpr auto kFields = openapi::Fields();
};

template <class Api>
struct VeltoruneRPCBadRequestFieldViolation
    : openapi::Record<VeltoruneRPCBadRequestFieldViolation<Api>> {
  std::string Description;
  std::string Field;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("description", &VeltoruneRPCBadRequestFieldViolation::Description,
                     "Description"),
      openapi::Field("field", &VeltoruneRPCBadRequestFieldViolation::Field, "Field"));
  static std::string TypeName() {
    return std::string(Api::kPackage) + ".VeltoruneRPCBadRequestFieldViolation";
  }
};

template <class Api>
struct VeltoruneRPCBadRequest : DetailRecord<Api, VeltoruneRPCBadRequest<Api>> {
  static constexpr std::string_view kName = "VeltoruneRPCBadRequest";
  static constexpr std::string_view kAtType = "veltorune.rpc.BadRequest";
  // Absent entries are possible (a null in the body); consumers skip them.
  std::optional<std::vector<std::optional<VeltoruneRPCBadRequestFieldViolation<Api>>>>
      FieldViolations;
  static constexpr auto kFields = openapi::Fields(openapi::Field(
      "fieldViolations", &VeltoruneRPCBadRequest::FieldViolations, "FieldViolations"));
};

template <class Api>
struct VeltoruneRPCHelpLink : openapi::Record<VeltoruneRPCHelpLink<Api>> {
  std::string Description;
  std::string URL;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("description", &VeltoruneRPCHelpLink::Description, "Description"),
      openapi::Field("url", &VeltoruneRPCHelpLink::URL, "URL"));
  static std::string TypeName() { return std::string(Api::kPackage) + ".VeltoruneRPCHelpLink"; }
};

template <class Api>
struct VeltoruneRPCHelp : DetailRecord<Api, VeltoruneRPCHelp<Api>> {
  static constexpr std::string_view kName = "VeltoruneRPCHelp";
  static constexpr std::string_view kAtType = "veltorune.rpc.Help";
  std::optional<std::vector<std::optional<VeltoruneRPCHelpLink<Api>>>> Links;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("links", &VeltoruneRPCHelp::Links, "Links"));
};

template <class Api>
struct VeltoruneRPCLocalizedMessage : DetailRecord<Api, VeltoruneRPCLocalizedMessage<Api>> {
  static constexpr std::string_view kName = "VeltoruneRPCLocalizedMessage";
  static constexpr std::string_view kAtType = "veltorune.rpc.LocalizedMessage";
  std::string Locale;
  std::string Message;
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("locale", &VeltoruneRPCLocalizedMessage::Locale, "Locale"),
                      openapi::Field("message", &VeltoruneRPCLocalizedMessage::Message, "Message"));
};

template <class Api>
struct VeltoruneRPCPreconditionFailureViolation
    : openapi::Record<VeltoruneRPCPreconditionFailureViolation<Api>> {
  std::string Description;
  std::string Subject;
  std::string Type;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("description", &VeltoruneRPCPreconditionFailureViolation::Description,
                     "Description"),
      openapi::Field("subject", &VeltoruneRPCPreconditionFailureViolation::Subject, "Subject"),
      openapi::Field("type", &VeltoruneRPCPreconditionFailureViolation::Type, "Type"));
  static std::string TypeName() {
    return std::string(Api::kPackage) + ".VeltoruneRPCPreconditionFailureViolation";
  }
};

template <class Api>
struct VeltoruneRPCPreconditionFailure : DetailRecord<Api, VeltoruneRPCPreconditionFailure<Api>> {
  static constexpr std::string_view kName = "VeltoruneRPCPreconditionFailure";
  static constexpr std::string_view kAtType = "veltorune.rpc.PreconditionFailure";
  std::optional<std::vector<std::optional<VeltoruneRPCPreconditionFailureViolation<Api>>>>
      Violations;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("violations", &VeltoruneRPCPreconditionFailure::Violations, "Violations"));
};

template <class Api>
struct VeltoruneRPCQuotaFailureViolation : openapi::Record<VeltoruneRPCQuotaFailureViolation<Api>> {
  std::string Description;
  std::string Subject;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("description", &VeltoruneRPCQuotaFailureViolation::Description, "Description"),
      openapi::Field("subject", &VeltoruneRPCQuotaFailureViolation::Subject, "Subject"));
  static std::string TypeName() {
    return std::string(Api::kPackage) + ".VeltoruneRPCQuotaFailureViolation";
  }
};

template <class Api>
struct VeltoruneRPCQuotaFailure : DetailRecord<Api, VeltoruneRPCQuotaFailure<Api>> {
  static constexpr std::string_view kName = "VeltoruneRPCQuotaFailure";
  static constexpr std::string_view kAtType = "veltorune.rpc.QuotaFailure";
  std::optional<std::vector<std::optional<VeltoruneRPCQuotaFailureViolation<Api>>>> Violations;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("violations", &VeltoruneRPCQuotaFailure::Violations, "Violations"));
};

template <class Api>
struct VeltoruneRPCRequestInfo : DetailRecord<Api, VeltoruneRPCRequestInfo<Api>> {
  static constexpr std::string_view kName = "VeltoruneRPCRequestInfo";
  static constexpr std::string_view kAtType = "veltorune.rpc.RequestInfo";
  std::string RequestID;
  std::string ServingData;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("requestId", &VeltoruneRPCRequestInfo::RequestID, "RequestID"),
      openapi::Field("servingData", &VeltoruneRPCRequestInfo::ServingData, "ServingData"));
};

template <class Api>
struct VeltoruneRPCResourceInfo : DetailRecord<Api, VeltoruneRPCResourceInfo<Api>> {
  static constexpr std::string_view kName = "VeltoruneRPCResourceInfo";
  static constexpr std::string_view kAtType = "veltorune.rpc.ResourceInfo";
  std::string Description;
  std::string Owner;
  std::string ResourceName;
  std::string ResourceType;
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("description", &VeltoruneRPCResourceInfo::Description, "Description"),
      openapi::Field("owner", &VeltoruneRPCResourceInfo::Owner, "Owner"),
      openapi::Field("resourceName", &VeltoruneRPCResourceInfo::ResourceName, "ResourceName"),
      openapi::Field("resourceType", &VeltoruneRPCResourceInfo::ResourceType, "ResourceType"));
};

template <class Api>
struct VeltoruneRPCRetryInfo : DetailRecord<Api, VeltoruneRPCRetryInfo<Api>> {
  static constexpr std::string_view kName = "VeltoruneRPCRetryInfo";
  static constexpr std::string_view kAtType = "veltorune.rpc.RetryInfo";
  std::string RetryDelay;  // a delay as text, never interpreted
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("retryDelay", &VeltoruneRPCRetryInfo::RetryDelay, "RetryDelay"));
};

namespace internal {

// A new record of the kind that `at_type` names exactly, or null.
template <class Api, class... Kinds>
APIStatusDetailPtr<Api> MakeKind(std::string_view at_type) {
  APIStatusDetailPtr<Api> made;
  (void)((at_type == Kinds::kAtType ? (made = std::make_shared<Kinds>(), true) : false) || ...);
  return made;
}

// One detail item, chosen by its "@type" and read by its kind's own reader.
template <class Api>
base::Result<APIStatusDetailPtr<Api>> DecodeDetail(const json::Value& item) {
  auto at_type = ReadAtType(item);
  if (!at_type.ok()) return at_type.error();
  if (at_type->empty()) return openapi::RequiredError("@type", openapi::kInBody, "");
  APIStatusDetailPtr<Api> detail =
      MakeKind<Api, apiStatusDetail<Api>, VeltoruneRPCBadRequest<Api>, VeltoruneRPCHelp<Api>,
               VeltoruneRPCLocalizedMessage<Api>, VeltoruneRPCPreconditionFailure<Api>,
               VeltoruneRPCQuotaFailure<Api>, VeltoruneRPCRequestInfo<Api>,
               VeltoruneRPCResourceInfo<Api>, VeltoruneRPCRetryInfo<Api>>(*at_type);
  if (!detail) return InvalidAtType(*at_type);
  if (auto st = detail->ReadJSON(item)) return st;
  return detail;
}

// The detail list: null or an empty array gives no entries; the first failing item fails it
// all.
template <class Api>
base::Result<APIStatusDetails<Api>> DecodeDetails(const json::Value& v) {
  if (v.is_null()) return APIStatusDetails<Api>();
  if (!v.is_array()) return openapi::internal::TypeError(v, "details", "array");
  APIStatusDetails<Api> details;
  details.reserve(v.items().size());
  for (const json::Value& item : v.items()) {
    auto detail = DecodeDetail<Api>(item);
    if (!detail.ok()) return detail.error();
    details.push_back(std::move(*detail));
  }
  return details;
}

}  // namespace internal

// Reads the detail list from a stream of JSON text (its first value). An empty stream is the
// end-of-input failure (openapi::EndOfInput()).
template <class Api>
base::Result<APIStatusDetails<Api>> UnmarshalAPIStatusDetailSlice(std::string_view stream) {
  auto dom = openapi::ParseFirstValue(stream);
  if (!dom.ok()) return dom.error();
  return internal::DecodeDetails<Api>(*dom);
}

// The status record of error bodies.
template <class Api>
class StatusRecord : public openapi::Record<StatusRecord<Api>> {
 public:
  int32_t Code = 0;  // a gRPC-style status code
  std::string Message;

  // The held list itself; absent, or only present entries in the order of the body after
  // reading.
  const std::optional<APIStatusDetails<Api>>& Details() const { return detailsField_; }
  void SetDetails(std::optional<APIStatusDetails<Api>> details) {
    detailsField_ = std::move(details);
  }

  // "code" and "message" as they stand, then "details" by "@type". A failure leaves the record
  // as it was; null reads as an empty record.
  base::Status ReadJSON(const json::Value& v);
  // The same straight from the text; "details" is read whole, its items being chosen by
  // "@type".
  base::Status ReadJSON(json::Reader& r);
  // "code" and "message" when not empty, then "details" always (null when absent).
  base::Status WriteJSON(json::Writer& w) const;
  // Reads only the first JSON value of `data`.
  base::Status UnmarshalJSON(std::string_view data);
  base::Result<std::string> MarshalJSON() const { return this->MarshalBinary(); }

  static std::string TypeName() {
    return std::string(Api::kPackage) + "." + std::string(Api::kStatusName);
  }

 private:
  // Takes code and message and reads the detail list once all members have been read; the
  // record is left as it was on failure.
  base::Status Assign(int32_t code, std::string message, const json::Value* details);

  std::optional<APIStatusDetails<Api>> detailsField_;

 public:
  static constexpr auto kFields =
      openapi::Fields(openapi::Field("code", &StatusRecord::Code, "Code"),
                      openapi::Field("details", &StatusRecord::detailsField_, "detailsField"),
                      openapi::Field("message", &StatusRecord::Message, "Message"));
};

template <class Api>
base::Status StatusRecord<Api>::WriteJSON(json::Writer& w) const {
  w.BeginObject();
  if (Code != 0) w.Key("code").Int(Code);
  if (!Message.empty()) w.Key("message").String(Message);
  w.Key("details");
  if (auto st = openapi::EncodeJSON(w, detailsField_)) return st;
  w.EndObject();
  return nullptr;
}

template <class Api>
base::Status StatusRecord<Api>::UnmarshalJSON(std::string_view data) {
  auto dom = openapi::ParseFirstValue(data);
  if (!dom.ok()) return dom.error();
  return ReadJSON(*dom);
}

template <class Api>
base::Status StatusRecord<Api>::ReadJSON(const json::Value& v) {
  if (v.is_null()) {
    *this = StatusRecord();
    return nullptr;
  }
  if (!v.is_object()) return openapi::internal::TypeError(v, "", Api::kStatusName);
  static constexpr std::string_view kKeys[] = {"code", "details", "message"};
  int32_t code = 0;
  std::string message;
  const json::Value* details = nullptr;
  for (const auto& [name, value] : v.members()) {
    switch (openapi::internal::MatchField(kKeys, 3, name)) {
      case 0:
        if (auto st = openapi::internal::Decode(value, code, "code")) return st;
        break;
      case 1:
        details = &value;  // looked at once code and message have been read
        break;
      case 2:
        if (auto st = openapi::internal::Decode(value, message, "message")) return st;
        break;
      default:
        break;
    }
  }
  return Assign(code, std::move(message), details);
}

template <class Api>
base::Status StatusRecord<Api>::Assign(int32_t code, std::string message,
                                       const json::Value* details) {
  std::optional<APIStatusDetails<Api>> list;
  if (details != nullptr) {
    auto decoded = internal::DecodeDetails<Api>(*details);
    if (!decoded.ok()) return decoded.error();
    if (!decoded->empty()) list = std::move(*decoded);
  }
  Code = code;
  detailsField_ = std::move(list);
  Message = std::move(message);
  return nullptr;
}

template <class Api>
base::Status StatusRecord<Api>::ReadJSON(json::Reader& r) {
  json::Kind kind;
  if (!r.Peek(kind)) return json::Reader::Malformed();
  if (kind == json::Kind::kNull) {
    if (!r.ReadNull()) return json::Reader::Malformed();
    *this = StatusRecord();
    return nullptr;
  }
  if (kind != json::Kind::kObject) return openapi::internal::TypeError(kind, "", Api::kStatusName);
  static constexpr std::string_view kKeys[] = {"code", "details", "message"};
  int32_t code = 0;
  std::string message;
  std::optional<json::Value> details;  // the later of duplicates wins, as above
  r.BeginObject();
  std::string_view name;
  while (r.NextMember(name)) {
    switch (openapi::internal::MatchField(kKeys, 3, name)) {
      case 0:
        if (auto st = openapi::internal::Decode(r, code, "code")) return st;
        break;
      case 1: {
        auto value = r.ReadValue();
        if (!value.ok()) return value.error();
        details = std::move(*value);
        break;
      }
      case 2:
        if (auto st = openapi::internal::Decode(r, message, "message")) return st;
        break;
      default:
        if (!r.Skip()) return json::Reader::Malformed();
        break;
    }
  }
  if (r.failed()) return json::Reader::Malformed();
  return Assign(code, std::move(message), details ? &*details : nullptr);
}

// The page information of list responses.
template <class Api>
struct PaginationPageInfo : openapi::Record<PaginationPageInfo<Api>> {
  std::string EndCursor;
  bool HasNextPage = false;
  bool HasPreviousPage = false;
  std::string StartCursor;
  std::string TotalCount;  // a count carried as text, never converted
  static constexpr auto kFields = openapi::Fields(
      openapi::Field("endCursor", &PaginationPageInfo::EndCursor, "EndCursor"),
      openapi::Field("hasNextPage", &PaginationPageInfo::HasNextPage, "HasNextPage"),
      openapi::Field("hasPreviousPage", &PaginationPageInfo::HasPreviousPage, "HasPreviousPage"),
      openapi::Field("startCursor", &PaginationPageInfo::StartCursor, "StartCursor"),
      openapi::Field("totalCount", &PaginationPageInfo::TotalCount, "TotalCount"));
  static std::string TypeName() { return std::string(Api::kPackage) + ".PaginationPageInfo"; }
};

}  // namespace veltorune::api_common

// The explicit instantiations of the family for one API tag, so that it compiles once per API:
// the API's status.h declares them with `VR_STATUS_FAMILY_INSTANCES(extern, Tag)` and its
// status.cc defines them with `VR_STATUS_FAMILY_INSTANCES(, Tag)`, both in namespace veltorune.
#define VR_STATUS_FAMILY_INSTANCES(EXTERN, API)                                                    \
  EXTERN template class api_common::APIStatusDetail<API>;                                          \
  EXTERN template class api_common::DetailCore<API, api_common::apiStatusDetail<API>, false>;      \
  EXTERN template class api_common::DetailCore<API, api_common::VeltoruneRPCBadRequest<API>,       \
                                               true>;                                              \
  EXTERN template class api_common::DetailRecord<API, api_common::VeltoruneRPCBadRequest<API>>;    \
  EXTERN template class api_common::DetailCore<API, api_common::VeltoruneRPCHelp<API>, true>;      \
  EXTERN template class api_common::DetailRecord<API, api_common::VeltoruneRPCHelp<API>>;          \
  EXTERN template class api_common::DetailCore<API, api_common::VeltoruneRPCLocalizedMessage<API>, \
                                               true>;                                              \
  EXTERN template class api_common::DetailRecord<API,                                              \
                                                 api_common::VeltoruneRPCLocalizedMessage<API>>;   \
  EXTERN template class api_common::DetailCore<                                                    \
      API, api_common::VeltoruneRPCPreconditionFailure<API>, true>;                                \
  EXTERN template class api_common::DetailRecord<                                                  \
      API, api_common::VeltoruneRPCPreconditionFailure<API>>;                                      \
  EXTERN template class api_common::DetailCore<API, api_common::VeltoruneRPCQuotaFailure<API>,     \
                                               true>;                                              \
  EXTERN template class api_common::DetailRecord<API, api_common::VeltoruneRPCQuotaFailure<API>>;  \
  EXTERN template class api_common::DetailCore<API, api_common::VeltoruneRPCRequestInfo<API>,      \
                                               true>;                                              \
  EXTERN template class api_common::DetailRecord<API, api_common::VeltoruneRPCRequestInfo<API>>;   \
  EXTERN template class api_common::DetailCore<API, api_common::VeltoruneRPCResourceInfo<API>,     \
                                               true>;                                              \
  EXTERN template class api_common::DetailRecord<API, api_common::VeltoruneRPCResourceInfo<API>>;  \
  EXTERN template class api_common::DetailCore<API, api_common::VeltoruneRPCRetryInfo<API>, true>; \
  EXTERN template class api_common::DetailRecord<API, api_common::VeltoruneRPCRetryInfo<API>>;     \
  EXTERN template class openapi::Record<api_common::VeltoruneRPCBadRequestFieldViolation<API>>;    \
  EXTERN template class openapi::Record<api_common::VeltoruneRPCHelpLink<API>>;                    \
  EXTERN template class openapi::Record<                                                           \
      api_common::VeltoruneRPCPreconditionFailureViolation<API>>;                                  \
  EXTERN template class openapi::Record<api_common::VeltoruneRPCQuotaFailureViolation<API>>;       \
  EXTERN template class openapi::Record<api_common::StatusRecord<API>>;                            \
  EXTERN template class openapi::Record<api_common::PaginationPageInfo<API>>;                      \
  EXTERN template class api_common::StatusRecord<API>;                                             \
  EXTERN template base::Result<api_common::APIStatusDetails<API>>                                  \
  api_common::internal::DecodeDetails<API>(const json::Value&)
