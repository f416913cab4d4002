// Any input read as an error body: reading never crashes; what reads validates, prints and
// writes, and what it writes reads back equal (but for base entries, which are written as {}
// and rightly cannot be read back). The client's reading straight from the text answers as the
// DOM does. The detail decoders and readers get the same input.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "api/workload/workload_models/status.h"

namespace {

using namespace veltorune::workload_models;  // NOLINT

bool HasBaseEntry(const VeltoruneapiStatus& s) {
  if (!s.Details()) return false;
  for (const auto& d : *s.Details()) {
    if (dynamic_cast<const apiStatusDetail*>(d.get()) != nullptr) return true;
  }
  return false;
}

template <class D>
void OwnReader(std::string_view text) {
  D d;
  if (d.UnmarshalBinary(text) != nullptr) return;
  auto bytes = d.MarshalBinary();
  D back;
  if (!bytes.ok() || back.UnmarshalBinary(*bytes) != nullptr || !(back == d)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  VeltoruneapiStatus s;
  const auto read = s.UnmarshalBinary(text);
  VeltoruneapiStatus streamed;
  const auto streamed_read =
      veltorune::openapi::DecodeFirstValue(veltorune::openapi::internal::TrimNul(text), streamed);
  if (veltorune::base::ErrorText(read) != veltorune::base::ErrorText(streamed_read) ||
      (read == nullptr && !(streamed == s))) {
    std::abort();
  }
  if (read == nullptr) {
    if (s.Validate() != nullptr) std::abort();
    if (s.ContextValidate(veltorune::openapi::WithOperationRequest(nullptr)) != nullptr) {
      std::abort();
    }
    (void)veltorune::base::Sprintf("%+v %v %T", &s, s, s);
    auto bytes = s.MarshalBinary();
    if (!bytes.ok()) std::abort();
    VeltoruneapiStatus back;
    const auto st = back.UnmarshalBinary(*bytes);
    if (!HasBaseEntry(s) && (st != nullptr || !(back == s))) std::abort();
  }
  (void)UnmarshalAPIStatusDetailSlice(text);
  OwnReader<VeltoruneRPCBadRequest>(text);
  OwnReader<VeltoruneRPCHelp>(text);
  OwnReader<VeltoruneRPCRequestInfo>(text);
  OwnReader<VeltoruneRPCResourceInfo>(text);
  return 0;
}
