// A plugin serving a scripted protocol server, for tests of the serving layer under slow or
// stuck calls. ApplyResourceChange by type name: "wait_for_stop" returns once Stop is called,
// "stuck" never returns; anything else answers at once.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sdk/serve/serve.h"

namespace {

using namespace veltorune::sdk;

// Apply calls and Stop meet through stopped_, which mu_ guards and cv_ announces. The other calls
// touch none of the three and answer with default-built responses.
class ScriptedServer final : public rpc::ProviderServer {
 public:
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
    return {};
  }
  rpc::ConfigureResponse Configure(const rpc::ConfigureRequest&) override { return {}; }
  rpc::ReadResourceResponse ReadResource(const rpc::ReadResourceRequest&) override { return {}; }
  rpc::PlanResourceChangeResponse PlanResourceChange(
      const rpc::PlanResourceChangeRequest&) override {
    return {};
  }
  rpc::ApplyResourceChangeResponse ApplyResourceChange(
      const rpc::ApplyResourceChangeRequest& req) override {
    std::unique_lock lock(mu_);
    // The wait gives up mu_ while it sleeps, so Stop and other applies can still take it. The
    // predicate is tested first, so an apply that arrives after Stop does not wait.
    if (req.type_name == "wait_for_stop") cv_.wait(lock, [&] { return stopped_; });
    // The constant false sends the thread back to sleep after a notify too, so Stop does not
    // release it.
    if (req.type_name == "stuck") cv_.wait(lock, [] { return false; });
    rpc::ApplyResourceChangeResponse out;
    // An apply that never waited also gets this diagnostic if Stop ran before it.
    if (stopped_) {
      rpc::Diagnostic d;
      d.summary = "stopped";
      out.diagnostics.push_back(d);
    }
    return out;
  }
  rpc::ImportResourceStateResponse ImportResourceState(
      const rpc::ImportResourceStateRequest&) override {
    return {};
  }
  std::string Stop() override {
    {
      std::lock_guard lock(mu_);
      stopped_ = true;
    }
    // Notifying after the lock is dropped lets a woken apply take mu_ at once.
    cv_.notify_all();
    return "";
  }

 private:
  // A member because GetProviderSchema returns a reference to it.
  rpc::GetProviderSchemaResponse schema_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopped_ = false;
};

}  // namespace

int main() {
  return ServeProviderServer([] { return std::make_unique<ScriptedServer>(); });
}
