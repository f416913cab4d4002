#include <mutex>

#include "sdk/rpc.h"
#include "sdk/schema.h"

namespace veltorune::sdk {
namespace {

rpc::Diagnostics ErrorDiag(std::string summary, std::string detail = "") {
  rpc::Diagnostic d;
  d.severity = rpc::Diagnostic::Severity::kError;
  d.summary = std::move(summary);
  d.detail = std::move(detail);
  return {d};
}

class Server final : public rpc::ProviderServer {
 public:
  explicit Server(std::shared_ptr<const Provider> p) : provider_(std::move(p)) {
    schema_ = provider_->GetSchema();
#ifndef NDEBUG
    if (auto st = provider_->InternalValidate()) {
      schema_.diagnostics = ErrorDiag("Invalid provider definition", st->Message());
    }
#endif
  }

  const rpc::GetProviderSchemaResponse& GetProviderSchema() override { return schema_; }

  rpc::PrepareProviderConfigResponse PrepareProviderConfig(
      const rpc::PrepareProviderConfigRequest&) override {
    return {};
  }
  rpc::ValidateResourceTypeConfigResponse ValidateResourceTypeConfig(
      const rpc::ValidateResourceTypeConfigRequest&) override {
    return {};
  }
  rpc::UpgradeResourceStateResponse UpgradeResourceState(
      const rpc::UpgradeResourceStateRequest&) override {
    return {std::nullopt, NotYet()};
  }
  rpc::ConfigureResponse Configure(const rpc::ConfigureRequest&) override { return {}; }
  rpc::ReadResourceResponse ReadResource(const rpc::ReadResourceRequest&) override {
    return {std::nullopt, NotYet(), {}};
  }
  rpc::PlanResourceChangeResponse PlanResourceChange(
      const rpc::PlanResourceChangeRequest&) override {
    rpc::PlanResourceChangeResponse r;
    r.diagnostics = NotYet();
    return r;
  }
  rpc::ApplyResourceChangeResponse ApplyResourceChange(
      const rpc::ApplyResourceChangeRequest&) override {
    rpc::ApplyResourceChangeResponse r;
    r.diagnostics = NotYet();
    return r;
  }
  rpc::ImportResourceStateResponse ImportResourceState(
      const rpc::ImportResourceStateRequest&) override {
    return {{}, NotYet()};
  }
  std::string Stop() override { return ""; }

 private:
  static rpc::Diagnostics NotYet() {
    return ErrorDiag("Unsupported operation",
                     "The provider framework does not serve this call yet.");
  }

  std::shared_ptr<const Provider> provider_;
  rpc::GetProviderSchemaResponse schema_;
};

}  // namespace
}  // namespace veltorune::sdk

namespace veltorune::sdk::rpc {

std::unique_ptr<ProviderServer> NewProviderServer(std::shared_ptr<const Provider> provider) {
  return std::make_unique<Server>(std::move(provider));
}

}  // namespace veltorune::sdk::rpc
