// workload_demo PROVIDER: the demo's last resort when neither Terraform, OpenTofu nor tfmini is
// at hand. It launches the provider as Terraform does and makes Terraform's calls for one
// workload (the values stand below): create, a plan that finds nothing to do, an update of the
// container image, and destroy, printing each step. The provider settings come from the
// environment (VELTORUNE_BASE_URL, VELTORUNE_CLIENT_ID, VELTORUNE_CLIENT_SECRET,
// VELTORUNE_STACK_ID), and SSL_CERT_FILE names the authority the API host is trusted by.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/format.h"
#include "test/workload/terraform_core.h"

namespace veltorune::workloadtest {
namespace {

// Builds the configuration as cty JSON, with the image as the one part that varies between calls.
// %q writes the argument with its own quotes, so the template puts none around it. The volume
// mount refers to the claim through the shared slug "cache", so change both together.
std::string Workload(const std::string& image) {
  return base::Sprintf(
      R"({"name":"web","slug":"web","labels":{"team":"edge"},)"
      R"("network_interface":[{"network":"default"}],)"
      R"("container":[{"name":"app","image":%q,"command":["/bin/web","--listen=:8080"],)"
      R"("env":[{"key":"LOG_LEVEL","value":"info"}],)"
      R"("port":[{"name":"http","port":8080,"protocol":"tcp"}],)"
      R"("readiness_probe":[{"success_threshold":1,"failure_threshold":3,)"
      R"("http_get":[{"path":"/healthz","port":8080}]}],)"
      R"("resources":[{"requests":{"cpu":"1","memory":"2Gi"}}],)"
      R"("volume_mount":[{"slug":"cache","mount_path":"/var/cache/web"}]}],)"
      R"("volume_claim":[{"name":"cache","slug":"cache","resources":[{"requests":{"storage":"10Gi"}}]}],)"
      R"("target":[{"name":"lax","min_replicas":1,"max_replicas":3,)"
      R"("selector":[{"key":"city-code","operator":"In","values":["LAX"]}]}]})",
      image);
}

// An unset variable becomes "", since building a std::string from a null pointer is undefined.
// Configure then receives the setting as an empty string, not as an absent one.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Prints the parts of a state that the steps change. A null state, as after a destroy, has no
// attributes to read, so it returns before the first Attr call.
void Describe(const Value& state) {
  if (state.is_null()) {
    std::printf("   state: (none)\n");
    return;
  }
  // at(0) throws if the state holds no container; Workload always configures exactly one.
  const Value container = state.Attr("container").items().at(0);
  std::printf("   state: id=%s version=%s image=%s instances=%zu\n", state.Attr("id").str().c_str(),
              state.Attr("version").str().c_str(), container.Attr("image").str().c_str(),
              state.Attr("instances").size());
}

// Tests only the error text. The caller must stop on false, because the answer's value may then be
// null or unusable for the next step.
bool Check(const Core::Answer& a, const char* what) {
  if (a.errors.empty()) return true;
  std::printf("   %s failed: %s\n", what, a.errors.c_str());
  return false;
}

int Run(const std::string& binary) {
  plugintest::PluginProcess::Options o;
  o.binary = binary;
  auto plugin = plugintest::PluginProcess::Launch(o);
  if (!plugin.ok()) {
    std::printf("cannot start the provider: %s\n", base::ErrorText(plugin.error()).c_str());
    return 1;
  }
  // Core keeps a reference to the process, so plugin has to be declared first and outlive tf.
  Core tf(**plugin, "veltorune_compute_workload");
  const std::string configured = tf.Configure({{"base_url", Env("VELTORUNE_BASE_URL")},
                                               {"client_id", Env("VELTORUNE_CLIENT_ID")},
                                               {"client_secret", Env("VELTORUNE_CLIENT_SECRET")},
                                               {"stack_id", Env("VELTORUNE_STACK_ID")}});
  // Configure returns the bare error text rather than an Answer, so Check does not fit here.
  if (!configured.empty()) {
    std::printf("configuring the provider failed: %s\n", configured.c_str());
    return 1;
  }
  const auto action = [](Action a) { return sdk::testing::ActionName(a); };

  std::printf("1. create\n");
  Value config = tf.ConfigFromJson(Workload("registry.example.com/web:1.4"));
  // A null prior and empty private data stand for a resource that does not exist yet.
  auto plan = tf.PlanChange(tf.Null(), config, "");
  if (!Check(plan, "plan")) return 1;
  std::printf("   plan: %s\n", action(plan.action));
  auto state = tf.Apply(tf.Null(), plan, config);
  if (!Check(state, "apply")) return 1;
  Describe(state.value);

  std::printf("2. plan again\n");
  // Refresh replaces the value and the private data together; the next plan needs both from the
  // same answer.
  state = tf.Refresh(state.value, state.priv);
  if (!Check(state, "refresh")) return 1;
  plan = tf.PlanChange(state.value, config, state.priv);
  if (!Check(plan, "plan")) return 1;
  std::printf("   plan: %s (nothing to do)\n", action(plan.action));

  std::printf("3. update the container image\n");
  // Only the image tag differs from the first configuration, 1.4 becoming 1.5.
  config = tf.ConfigFromJson(Workload("registry.example.com/web:1.5"));
  plan = tf.PlanChange(state.value, config, state.priv);
  if (!Check(plan, "plan")) return 1;
  std::printf("   plan: %s\n", action(plan.action));
  // Apply plans again before applying, so it must get the same prior and configuration that plan
  // was made from.
  state = tf.Apply(state.value, plan, config);
  if (!Check(state, "apply")) return 1;
  Describe(state.value);

  std::printf("4. destroy\n");
  const auto destroyed = tf.Destroy(state.value, state.priv);
  if (!Check(destroyed, "destroy")) return 1;
  Describe(destroyed.value);
  (*plugin)->Shutdown();
  return 0;
}

}  // namespace
}  // namespace veltorune::workloadtest

int main(int argc, char** argv) {
  // argc counts the program name, so 2 means one argument. Exit status 2 marks wrong usage, 1 a
  // failed step.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PROVIDER_BINARY\n", argv[0]);
    return 2;
  }
  return veltorune::workloadtest::Run(argv[1]);
}
