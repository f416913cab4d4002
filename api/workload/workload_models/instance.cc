/*
 * Writes out the method family of the initial password response by hand and instantiates the
 * record engine for the other records of the header. The password response does not derive from
 * openapi::Record, so its checks, its encoding and its text form are spelled out here. Encoding
 * and decoding work on the real password, and AppendFormat alone masks it.
 */
#include "api/workload/workload_models/instance.h"

namespace veltorune::workload_models {

using PasswordResponse = V1GetWorkloadInstanceInitialPasswordResponse;

base::Status PasswordResponse::Validate(const openapi::FormatRegistry*) const { return nullptr; }

base::Status PasswordResponse::ContextValidate(const base::ContextPtr&,
                                               const openapi::FormatRegistry*) const {
  return nullptr;
}

base::Result<std::string> PasswordResponse::MarshalBinary() const {
  return openapi::Marshal(*this, true);
}

base::Status PasswordResponse::UnmarshalBinary(std::string_view data) {
  return openapi::Unmarshal(openapi::internal::TrimNul(data), *this);
}

// The record text of every other record, with the one value masked.
void AppendFormat(std::string& out, const PasswordResponse& v, const base::FormatSpec& spec) {
  // A pointer met inside another value prints as its address. At depth 0 it prints as & followed
  // by the contents.
  if (spec.via_pointer && spec.depth > 0) {
    openapi::internal::AppendAddress(out, &v);
    return;
  }
  if (spec.via_pointer) out += '&';
  out += '{';
  if (spec.plus) out += "Password:";
  // The password "abc" gives {***}, or {Password:***} with plus. An empty one gives {} or
  // {Password:}, so the text tells whether a password is set but not how long it is.
  if (!v.Password.empty()) out += PasswordResponse::kMaskedPassword;
  out += '}';
}

}  // namespace veltorune::workload_models

namespace veltorune {
template class openapi::Record<workload_models::Workloadv1Location>;
template class openapi::Record<workload_models::Workloadv1NetworkInterfaceStatus>;
template class openapi::Record<workload_models::ContainerStatusRunning>;
template class openapi::Record<workload_models::ContainerStatusTerminated>;
template class openapi::Record<workload_models::ContainerStatusWaiting>;
template class openapi::Record<workload_models::V1ContainerStatus>;
template class openapi::Record<workload_models::V1VirtualMachineStatus>;
template class openapi::Record<workload_models::Workloadv1Instance>;
template class openapi::Record<workload_models::V1GetWorkloadInstanceResponse>;
template class openapi::Record<workload_models::V1GetWorkloadInstancesResponse>;
template class openapi::Record<workload_models::V1GetLocationsResponse>;
template class openapi::Record<workload_models::V1LogChunk>;
}  // namespace veltorune
