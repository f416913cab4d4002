// lifecycle_bench [RUNS] [PROVIDER]: one compute workload's create, no-op plan and destroy
// against the fake API, three ways in the same run, interleaved: through the built provider
// launched as Terraform launches it (Terraform's calls for each step, over gRPC); through the
// same provider definition served in this process (the framework's server without gRPC: what
// the provider itself adds to the requests it sends); and the very HTTP requests the plugin
// sent, replayed directly with libcurl (one keep-alive connection, the same token and headers).
// Prints the medians per step, the ratios against the direct requests (budget 1.2 for the
// provider's own overhead), the processor time the calling thread spent on the in-process calls
// and on the direct requests (what separates the provider's own work from waiting on the fake
// API, which this machine's scheduling makes noisy), the plugin's peak resident memory, and the
// whole provider's GetSchema time and resident memory after GetSchema and Configure against
// their budgets.
#include <curl/curl.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/format.h"
#include "provider/provider.h"
#include "sdk/codec.h"
#include "sdk/rpc.h"
#include "test/fake_api/fake_api.h"
#include "test/workload/terraform_core.h"

namespace veltorune::workloadtest {
namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// Processor time of the calling thread: its own work, in the kernel too, without its waiting.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Wall and processor time of a stretch of the calling thread's work.
struct Timed {
  Clock::time_point wall = Clock::now();
  double cpu = ThreadCpuMs();
  void Stop(double* wall_ms, double* cpu_ms) {
    *wall_ms = Ms(Clock::now() - wall).count();
    *cpu_ms = ThreadCpuMs() - cpu;
  }
};

constexpr double kOverheadBudget = 1.2;
constexpr double kSchemaBudgetMs = 1;
constexpr double kMemoryBudgetMb = 20;

constexpr const char* kWorkload =
    R"({"name":"web","slug":"web","labels":{"team":"edge"},)"
    R"("network_interface":[{"network":"default"}],)"
    R"("container":[{"name":"app","image":"web:1","command":["/bin/web"],)"
    R"("env":[{"key":"LOG_LEVEL","value":"info"},{"key":"KEY","secret_value":"s"}],)"
    R"("port":[{"name":"http","port":8080}],)"
    R"("readiness_probe":[{"success_threshold":1,"failure_threshold":3,"http_get":[{"port":8080}]}],)"
    R"("resources":[{"requests":{"cpu":"1","memory":"2Gi"}}],)"
    R"("volume_mount":[{"slug":"cache","mount_path":"/var/cache"}]},)"
    R"({"name":"sidecar","image":"agent:2","resources":[{"requests":{"cpu":"250m","memory":"64Mi"}}]}],)"
    R"("volume_claim":[{"name":"cache","slug":"cache","resources":[{"requests":{"storage":"1Gi"}}]}],)"
    R"("target":[{"name":"lax","min_replicas":1,"max_replicas":3,)"
    R"("selector":[{"key":"city-code","operator":"In","values":["LAX"]}]}]})";

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double StatusMb(pid_t pid, const char* key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::string(key).size())) / 1024.0;
  }
  return 0;
}

size_t Keep(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// The same requests, sent directly: one handle, so one kept-alive connection.
class Direct {
 public:
  Direct(const fake_api::FakeApi& fake, std::string token)
      : base_(fake.base_url()), ca_(fake.ca_file()), token_(std::move(token)) {
    curl_ = curl_easy_init();
  }
  ~Direct() { curl_easy_cleanup(curl_); }

  // Sends `e` (with the workload identifier `from` replaced by `to`); the answer's body.
  std::string Send(const fake_api::JournalEntry& e, const std::string& from, const std::string& to,
                   long* status) {
    std::string target = e.path + (e.query.empty() ? "" : "?" + e.query);
    if (!from.empty()) {
      for (size_t at = target.find(from); at != std::string::npos; at = target.find(from, at)) {
        target.replace(at, from.size(), to);
      }
    }
    const std::string url = base_ + target;
    std::string body;
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_CAINFO, ca_.c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);  // ends what a request with a body set
    if (!e.body.empty()) {
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, e.body.c_str());
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(e.body.size()));
    }
    curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, e.method == "GET" ? nullptr : e.method.c_str());
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, Keep);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body);
    struct curl_slist* headers = nullptr;
    const std::string auth = "Authorization: Bearer " + token_;
    headers = curl_slist_append(headers, auth.c_str());
    headers = curl_slist_append(headers, "Accept: application/json");
    if (!e.body.empty()) headers = curl_slist_append(headers, "Content-Type: application/json");
    if (const auto agent = e.Header("User-Agent")) {  // the plugin's, so the bytes are the same
      headers = curl_slist_append(headers, ("User-Agent: " + *agent).c_str());
    }
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
    *status = 0;
    if (curl_easy_perform(curl_) == CURLE_OK) {
      curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, status);
    }
    curl_slist_free_all(headers);
    return body;
  }

 private:
  std::string base_, ca_, token_;
  CURL* curl_ = nullptr;
};

// The provider definition served in this process: the calls that send the requests, timed.
class InProcess {
 public:
  InProcess(const Core& tf) : server_(sdk::rpc::NewProviderServer(provider::Provider())) {
    const auto& schema = server_->GetProviderSchema();
    provider_type_ = sdk::testing::ImpliedType(schema.provider.block);
    block_ = schema.resource_schemas.at("veltorune_compute_workload").block;
    type_ = tf.type();
  }
  std::string Configure(const fake_api::FakeApi& fake) {
    sdk::rpc::ConfigureRequest req;
    req.config.msgpack = sdk::EncodeMsgpack(
        Value::Object(provider_type_, {{"base_url", Value::String(fake.base_url())},
                                       {"client_id", Value::String("bench-client")},
                                       {"client_secret", Value::String("bench-secret")},
                                       {"stack_id", Value::String("s1")}}));
    const auto resp = server_->Configure(req);
    return resp.diagnostics.empty() ? "" : resp.diagnostics[0].summary;
  }
  // Create, read and delete of `config`; the wall and processor time of each, or false on a
  // failure.
  bool Cycle(const Value& config, double ms[3], double cpu[3]) {
    const Value null = Value::Null(type_);
    sdk::rpc::PlanResourceChangeRequest plan;
    plan.type_name = "veltorune_compute_workload";
    plan.prior_state.msgpack = sdk::EncodeMsgpack(null);
    plan.proposed_new_state.msgpack =
        sdk::EncodeMsgpack(sdk::testing::ProposedNew(block_, null, config));
    plan.config.msgpack = sdk::EncodeMsgpack(config);
    const auto planned = server_->PlanResourceChange(plan);
    if (!planned.planned_state || !planned.diagnostics.empty()) return false;
    sdk::rpc::ApplyResourceChangeRequest create;
    create.type_name = plan.type_name;
    create.prior_state = plan.prior_state;
    create.planned_state = *planned.planned_state;
    create.config = plan.config;
    create.planned_private = planned.planned_private;
    Timed t;
    const auto created = server_->ApplyResourceChange(create);
    t.Stop(&ms[0], &cpu[0]);
    if (!created.new_state || !created.diagnostics.empty()) return false;
    sdk::rpc::ReadResourceRequest read;
    read.type_name = plan.type_name;
    read.current_state = *created.new_state;
    read.private_ = created.private_;
    t = Timed();
    const auto refreshed = server_->ReadResource(read);
    t.Stop(&ms[1], &cpu[1]);
    if (!refreshed.new_state || !refreshed.diagnostics.empty()) return false;
    sdk::rpc::ApplyResourceChangeRequest del;
    del.type_name = plan.type_name;
    del.prior_state = *refreshed.new_state;
    del.planned_state.msgpack = sdk::EncodeMsgpack(null);
    del.config.msgpack = del.planned_state.msgpack;
    t = Timed();
    const auto deleted = server_->ApplyResourceChange(del);
    t.Stop(&ms[2], &cpu[2]);
    return deleted.diagnostics.empty();
  }

 private:
  std::unique_ptr<sdk::rpc::ProviderServer> server_;
  sdk::rpc::SchemaBlock block_;
  sdk::Type type_, provider_type_;
};

struct Step {
  explicit Step(const char* n) : name(n) {}
  const char* name;
  std::vector<double> provider_ms, rpc_ms, inproc_ms, direct_ms, inproc_cpu, direct_cpu;
  size_t requests = 0;
};

int Run(int runs, const std::string& binary) {
  auto fake =
      fake_api::FakeApi::Start({.client_id = "bench-client", .client_secret = "bench-secret"});
  if (!fake) {
    std::fprintf(stderr, "the fake API did not start: %s\n", fake.error().c_str());
    return 1;
  }
  plugintest::DropCachedPages(binary);
  plugintest::TempDir dir;
  plugintest::PluginProcess::Options o;
  o.binary = binary;
  o.env = {{"PLUGIN_UNIX_SOCKET_DIR", dir.path()},
           {"SSL_CERT_FILE", fake->ca_file()},
           {"TF_LOG", std::nullopt},
           {"TF_LOG_PROVIDER", std::nullopt}};
  auto plugin = plugintest::PluginProcess::Launch(o);
  if (!plugin.ok()) {
    std::fprintf(stderr, "%s\n", base::ErrorText(plugin.error()).c_str());
    return 1;
  }
  plugintest::PluginProcess& p = **plugin;

  // GetSchema of the whole provider, the first answer left out (the connection's first use).
  std::vector<double> schema_ms;
  for (int i = 0; i < 21; ++i) {
    grpc::ClientContext ctx;
    tfplugin5::GetProviderSchema::Response resp;
    const auto t0 = Clock::now();
    if (!p.provider().GetSchema(&ctx, {}, &resp).ok()) return 1;
    if (i > 0) schema_ms.push_back(Ms(Clock::now() - t0).count());
  }
  const double schema_mb = StatusMb(p.pid(), "VmRSS:");
  Core tf(p, "veltorune_compute_workload");
  const std::string configured = tf.Configure({{"base_url", fake->base_url()},
                                               {"client_id", "bench-client"},
                                               {"client_secret", "bench-secret"},
                                               {"stack_id", "s1"}});
  if (!configured.empty()) {
    std::fprintf(stderr, "configure: %s\n", configured.c_str());
    return 1;
  }
  const double idle_mb = StatusMb(p.pid(), "VmRSS:");

  // The provider in this process trusts the fake as the plugin does, and logs nothing.
  setenv("SSL_CERT_FILE", fake->ca_file().c_str(), 1);
  setenv("TF_LOG_PROVIDER", "OFF", 1);
  InProcess inproc(tf);
  if (const std::string err = inproc.Configure(*fake); !err.empty()) {
    std::fprintf(stderr, "configure in process: %s\n", err.c_str());
    return 1;
  }
  std::string token_error;
  Direct direct(*fake, fake->FetchToken(&token_error));
  const Value config = tf.ConfigFromJson(kWorkload);
  Step steps[] = {Step("create"), Step("no-op plan"), Step("destroy")};

  int64_t seen = 0;                        // journal entries before the run
  for (int run = 0; run <= runs; ++run) {  // run 0 warms up (token, connections, caches)
    std::vector<int64_t> marks;
    const auto mark = [&] {
      const int64_t before = marks.empty() ? seen : marks.back();
      const auto j = fake->Journal(before);
      marks.push_back(j.empty() ? before : j.back().seq);
    };
    double took[3], rpc[3];
    mark();
    auto t0 = Clock::now();
    auto plan = tf.PlanChange(tf.Null(), config, "");
    auto state = tf.Apply(tf.Null(), plan, config);
    took[0] = Ms(Clock::now() - t0).count();
    rpc[0] = tf.last_rpc_ms();
    mark();
    t0 = Clock::now();
    auto refreshed = tf.Refresh(state.value, state.priv);
    rpc[1] = tf.last_rpc_ms();
    auto noop = tf.PlanChange(refreshed.value, config, refreshed.priv);
    took[1] = Ms(Clock::now() - t0).count();
    mark();
    t0 = Clock::now();
    auto destroyed = tf.Destroy(refreshed.value, refreshed.priv);
    took[2] = Ms(Clock::now() - t0).count();
    rpc[2] = tf.last_rpc_ms();
    mark();
    for (const auto* a : {&plan, &state, &refreshed, &noop, &destroyed}) {
      if (!a->errors.empty()) {
        std::fprintf(stderr, "run %d: %s\n", run, a->errors.c_str());
        return 1;
      }
    }
    if (noop.action != Action::kNoOp) {
      std::fprintf(stderr, "run %d: the second plan is not empty\n", run);
      return 1;
    }

    // The same requests, directly; the workload the replayed POST creates stands in for the
    // provider's in the later paths, and is deleted by the replayed DELETE.
    const std::string id = state.value.Attr("id").str();
    std::string replay_id;
    const auto journal = fake->Journal(marks[0]);
    for (int s = 0; s < 3; ++s) {
      std::vector<fake_api::JournalEntry> sent;
      for (const auto& e : journal) {
        if (e.seq > marks[s] && e.seq <= marks[s + 1] && e.path.starts_with("/workload/")) {
          sent.push_back(e);
        }
      }
      Timed d;
      for (const auto& e : sent) {
        long status = 0;
        const std::string body = direct.Send(e, replay_id.empty() ? "" : id, replay_id, &status);
        if (status != e.status) {
          std::fprintf(stderr, "replay of %s %s: %ld, the provider's got %d\n", e.method.c_str(),
                       e.path.c_str(), status, e.status);
          return 1;
        }
        if (e.method == "POST" && replay_id.empty()) {
          const size_t at = body.find(R"("id":")");
          if (at != std::string::npos) replay_id = body.substr(at + 6, id.size());
        }
      }
      double direct_ms = 0, direct_cpu = 0;
      d.Stop(&direct_ms, &direct_cpu);
      if (run == 0) continue;
      steps[s].provider_ms.push_back(took[s]);
      steps[s].rpc_ms.push_back(rpc[s]);
      steps[s].direct_ms.push_back(direct_ms);
      steps[s].direct_cpu.push_back(direct_cpu);
      steps[s].requests = sent.size();
    }
    double inproc_ms[3], inproc_cpu[3];
    if (!inproc.Cycle(config, inproc_ms, inproc_cpu)) {
      std::fprintf(stderr, "run %d: the cycle in process failed\n", run);
      return 1;
    }
    if (run > 0) {
      for (int s = 0; s < 3; ++s) {
        steps[s].inproc_ms.push_back(inproc_ms[s]);
        steps[s].inproc_cpu.push_back(inproc_cpu[s]);
      }
    }
    const auto after = fake->Journal(marks.back());
    seen = after.empty() ? marks.back() : after.back().seq;
  }

  std::printf(
      "One compute workload against the same HTTP requests made directly (libcurl, one\n"
      "kept-alive connection), %d runs, medians in ms. Through the plugin: \"step\" is all of\n"
      "Terraform's calls for the step (validate, plans, then apply or refresh), \"call\" the one\n"
      "call that sends the requests (ApplyResourceChange, or ReadResource for the plan);\n"
      "\"in process\" is that call made to the provider served in this process (no gRPC).\n\n",
      runs);
  std::printf("  %-11s %8s %8s %8s %10s %8s %11s %11s\n", "", "requests", "step", "call",
              "in process", "direct", "call/direct", "in process/direct");
  double all[4] = {0, 0, 0, 0};
  for (const Step& s : steps) {
    const double m[4] = {Median(s.provider_ms), Median(s.rpc_ms), Median(s.inproc_ms),
                         Median(s.direct_ms)};
    for (int i = 0; i < 4; ++i) all[i] += m[i];
    std::printf("  %-11s %8zu %8.2f %8.2f %10.2f %8.2f %11.2f %11.2f\n", s.name, s.requests, m[0],
                m[1], m[2], m[3], m[1] / m[3], m[2] / m[3]);
  }
  const double ratio = all[2] / all[3];
  std::printf("  %-11s %8s %8.2f %8.2f %10.2f %8.2f %11.2f %11.2f  (budget %.1f: %s)\n\n",
              "all three", "", all[0], all[1], all[2], all[3], all[1] / all[3], ratio,
              kOverheadBudget, ratio <= kOverheadBudget ? "within" : "over");
  double cpu[2] = {0, 0};
  for (const Step& s : steps) {
    cpu[0] += Median(s.inproc_cpu);
    cpu[1] += Median(s.direct_cpu);
  }
  std::printf(
      "  processor time of this thread, all three: in process %.2f ms, direct %.2f ms;\n"
      "  wall less processor time, waiting on the fake API: in process %.2f ms, direct %.2f ms\n\n",
      cpu[0], cpu[1], all[2] - cpu[0], all[3] - cpu[1]);
  const double schema = Median(schema_ms);
  std::printf("  GetSchema of the whole provider: %.3f ms median (budget %.0f ms: %s)\n", schema,
              kSchemaBudgetMs, schema <= kSchemaBudgetMs ? "within" : "over");
  std::printf(
      "  resident after GetSchema: %.1f MB; after Configure too: %.1f MB (budget %.0f MB: "
      "%s)\n",
      schema_mb, idle_mb, kMemoryBudgetMb, idle_mb <= kMemoryBudgetMb ? "within" : "over");
  std::printf("  peak resident of the provider over the runs: %.1f MB\n",
              StatusMb(p.pid(), "VmHWM:"));
  p.Shutdown();
  return 0;
}

}  // namespace
}  // namespace veltorune::workloadtest

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const std::string binary = argc > 2 ? argv[2] : VELTORUNE_PROVIDER_BINARY;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  return veltorune::workloadtest::Run(runs, binary);
}
