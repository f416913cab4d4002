/*
 * Turns the error of a failed API operation into the one a user is shown. NewVeltoRuneError looks
 * for a token endpoint refusal first, then tries the status record of the IPAM, workload and
 * storage APIs in turn, gathering what it reads in a Translation that becomes an APIError. An
 * error that fits none of these comes back as the same pointer. NewVeltoRuneCreateError and
 * GoneOrFailed build on that result, and GoneOrFailed tests for a 404 on the original error before
 * it translates.
 */
#include "provider/errors.h"

#include <iterator>
#include <string_view>
#include <utility>

#include "api/ipam/ipam_models/status.h"
#include "api/storage/storage_models/status.h"
#include "api/workload/workload_models/status.h"
#include "base/format.h"
#include "base/log.h"
#include "http/http.h"
#include "oauth2/oauth2.h"
#include "openapi/operation.h"

namespace veltorune::provider {
namespace {

// The text so far goes back in as a %s argument, not as the format, so a percent sign in an API
// message is printed as it stands. Status 400, message m, violations a: bad and b: worse and ID r
// give: a 400 error was returned from VeltoRune: "m". The following fields have errors: a: bad, b:
// worse (request ID r).
std::string ErrorText(int statusCode, const std::string& message, const std::string& requestID,
                      const std::vector<fieldViolation>& violations) {
  std::string text =
      base::Sprintf("a %d error was returned from VeltoRune: \"%s\"", statusCode, message);
  if (!violations.empty()) {
    text = base::Sprintf("%s. The following fields have errors:", text);
    for (size_t i = 0; i < violations.size(); ++i) {
      if (i > 0) text = base::Sprintf("%s,", text);
      text = base::Sprintf("%s %s: %s", text, violations[i].field, violations[i].description);
    }
  }
  if (!requestID.empty()) text = base::Sprintf("%s (request ID %s)", text, requestID);
  return text;
}

// What a status record contributes to an APIError.
struct Translation {
  // An HTTP status, already mapped from the record's code: code 5 is held here as 404.
  int statusCode = 0;
  std::string message;
  std::string requestID;
  std::vector<fieldViolation> fieldViolations;
};

// Reads the status record that `err` carries as the payload of an error response of the API
// whose status record is S. False when `err` carries none of that type.
template <class S>
bool ReadStatusRecord(const base::ErrorPtr& err, std::string_view api, Translation& out) {
  using Status = typename S::StatusRecord;
  using RequestInfo = typename S::RequestInfo;
  using BadRequest = typename S::BadRequest;
  const auto* carrier = dynamic_cast<const openapi::PayloadCarrier<Status>*>(err.get());
  // Returning before the first write leaves `out` untouched, so the caller can pass the same
  // Translation to the next API's attempt.
  if (carrier == nullptr || !carrier->GetPayload()) return false;
  const Status& status = *carrier->GetPayload();
  out.statusCode = HTTPStatusFromCode(status.Code);
  out.message = status.Message;
  if (!status.Details()) return true;
  for (const auto& detail : *status.Details()) {
    if (const auto* info = dynamic_cast<const RequestInfo*>(detail.get())) {
      // Assigned, so the last request information wins, whereas violations of several bad requests
      // add up in order.
      out.requestID = info->RequestID;
    } else if (const auto* bad = dynamic_cast<const BadRequest*>(detail.get())) {
      if (!bad->FieldViolations) continue;
      for (const auto& v : *bad->FieldViolations) {
        // A null entry of the body names no field; it is skipped.
        if (v) out.fieldViolations.push_back({v->Description, v->Field});
      }
    } else if (!detail) {
      // Both casts above yield null for a null pointer, so an absent detail ends up here and is
      // kept away from the branch that formats it.
      base::Logf("Received a <nil> detail from a VeltoRune API %s service error: <nil>", api);
    } else {
      base::Logf("Received a %T detail from a VeltoRune API %s service error: %v", detail, api,
                 detail);
    }
  }
  return true;
}

// Bundles one API's three record types, so that ReadStatusRecord is written once and instantiated
// for each API.
template <class Status, class Info, class Bad>
struct StatusTypes {
  using StatusRecord = Status;
  using RequestInfo = Info;
  using BadRequest = Bad;
};
using IpamStatus = StatusTypes<ipam_models::APIStatus, ipam_models::VeltoruneRPCRequestInfo,
                               ipam_models::VeltoruneRPCBadRequest>;
using WorkloadStatus =
    StatusTypes<workload_models::VeltoruneapiStatus, workload_models::VeltoruneRPCRequestInfo,
                workload_models::VeltoruneRPCBadRequest>;
using StorageStatus =
    StatusTypes<storage_models::VeltoruneapiStatus, storage_models::VeltoruneRPCRequestInfo,
                storage_models::VeltoruneRPCBadRequest>;

// The token endpoint's refusal of 401 or 404 behind the HTTP client's request error, as the
// provider's own error; null otherwise.
base::ErrorPtr TokenRefusal(const base::ErrorPtr& err) {
  const auto* request_error = dynamic_cast<const http::RequestError*>(err.get());
  if (request_error == nullptr) return nullptr;
  const auto* refusal = dynamic_cast<const oauth2::RetrieveError*>(request_error->Cause().get());
  if (refusal == nullptr) return nullptr;
  switch (refusal->StatusCode()) {
    case 401:
      return std::make_shared<InvalidClientSecretError>();
    case 404:
      return std::make_shared<InvalidClientIDError>();
    default:
      return nullptr;
  }
}

}  // namespace

// The base is initialised before the members, so ErrorText reads the arguments while they are
// still whole; the moves come after.
APIError::APIError(int statusCode, std::string message, std::string requestID,
                   std::vector<fieldViolation> fieldViolations)
    : base::Error(ErrorText(statusCode, message, requestID, fieldViolations)),
      statusCode_(statusCode),
      message_(std::move(message)),
      requestID_(std::move(requestID)),
      fieldViolations_(std::move(fieldViolations)) {}

bool IsNotFoundError(const base::ErrorPtr& err) {
  const auto coder = base::As<StatusCoder>(err);
  return coder && coder->Code() == 404;
}

base::ErrorPtr NewVeltoRuneError(const base::ErrorPtr& err) {
  if (!err) return err;
  if (auto refused = TokenRefusal(err)) return refused;
  Translation t;
  // The first API whose record type matches ends the chain.
  const bool found = ReadStatusRecord<IpamStatus>(err, "IPAM", t) ||
                     ReadStatusRecord<WorkloadStatus>(err, "workload", t) ||
                     ReadStatusRecord<StorageStatus>(err, "storage", t);
  // A record without a message would give an empty quotation, so the original error is kept.
  if (!found || t.message.empty()) return err;
  base::Logf("Error received from the VeltoRune API: %s", err->Message());
  // The constructor is private and this function is its friend; std::make_shared could not call
  // it.
  return base::ErrorPtr(new APIError(t.statusCode, std::move(t.message), std::move(t.requestID),
                                     std::move(t.fieldViolations)));
}

base::ErrorPtr NewVeltoRuneCreateError(const base::ErrorPtr& err) {
  base::ErrorPtr translated = NewVeltoRuneError(err);
  // A request error with this cause passes through translation unchanged, so the cause can still
  // be found here.
  if (!base::As<http::OutcomeUnknownError>(translated)) return translated;
  return base::Errorf("%w. The object may exist: import it rather than create it again",
                      translated);
}

int HTTPStatusFromCode(int32_t code) {
  static constexpr int kStatus[] = {200, 408, 500, 400, 504, 404, 409, 403, 429,
                                    400, 409, 400, 501, 500, 503, 500, 401};
  // The negative test must precede the lookup; 16 is the last index, so 17 and -1 both give 500.
  if (code < 0 || code >= static_cast<int32_t>(std::size(kStatus))) return 500;
  return kStatus[code];
}

sdk::diag::Diagnostics GoneOrFailed(sdk::ResourceData& d, const base::ErrorPtr& err,
                                    std::string_view format) {
  if (IsNotFoundError(err)) {
    d.SetId("");
    return {};
  }
  return sdk::diag::Errorf(format, NewVeltoRuneError(err));
}

}  // namespace veltorune::provider
