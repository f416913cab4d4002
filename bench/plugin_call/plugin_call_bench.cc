// plugin_call_bench [ROUNDS] [CALLS] [PROVIDER] [GO_PROVIDER]: a small protocol call through
// the launched provider against the same call to the Go test provider (go-plugin and grpc-go,
// the floor every Go provider pays), in one run (bench/plugin_call/run). Each round launches
// both as Terraform does (AutoMTLS), calls GetSchema and Configure, reads their resident
// memory, and then alternates the calls between the two: ValidateResourceTypeConfig and
// PlanResourceChange (a create) of a small resource each, CALLS times. Prints the medians, the
// ratios against the Go floor (budget 1.0) and the memory after GetSchema and Configure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/format.h"
#include "sdk/codec.h"
#include "test/fake_api/fake_api.h"
#include "test/workload/terraform_core.h"

namespace veltorune::plugincallbench {
namespace {

using Clock = std::chrono::steady_clock;
using Us = std::chrono::duration<double, std::micro>;
using plugintest::EnvChange;
using plugintest::PluginProcess;
using workloadtest::Core;

// A ratio up to and including the budget counts as within: medians of 450 and 500 microseconds
// give 0.90. The verdict is only printed and doesn't change the exit status.
constexpr double kCallBudget = 1.0;    // ours against the Go floor's
constexpr double kMemoryBudget = 1.0;  // the same
// Calls of each kind made before the timed ones, with no sample vector passed, so the cost of the
// first calls stays out of the medians.
constexpr int kWarmupCalls = 20;

// Takes its own copy to sort, which leaves the caller's samples in the order they were taken. An
// even count averages the middle two, so 1, 2, 3, 10 gives 2.5; no samples give 0.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Picks an existing sample without interpolating, with p between 0 and 1. The index is rounded
// down: for 200 samples and p 0.9, 0.9 * 199 = 179.1 selects index 179 of the sorted values.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

// Fields of /proc/PID/status in MB.
double StatusMb(pid_t pid, const std::string& key) {
  // The kernel writes these lines as a key, blanks, a number and often kB. Parsing skips the
  // blanks and stops at the unit, so 12288 kB becomes 12.0. A key that isn't found, or a process
  // that is gone, gives 0.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) / 1024.0;
  }
  return 0;
}

// One provider's setup together with its samples. It outlives the launches, which hold a reference
// to it and append to its vectors, so the medians pool all rounds.
struct Subject {
  std::string label, binary, type_name, config_json;
  std::vector<EnvChange> env;
  std::vector<std::pair<std::string, std::string>> settings;  // Configure's
  // Samples over all rounds.
  std::vector<double> validate_us, plan_us, rss_mb, anon_mb, file_mb, hwm_mb, threads;
};

// One launched provider with its requests made once.
class Launched {
 public:
  // Launches and configures the provider, samples its memory, encodes the requests and warms up,
  // in that order. Returns null if a step fails. The object keeps a reference to s, which must
  // outlive it.
  static std::unique_ptr<Launched> Start(Subject& s) {
    PluginProcess::Options o;
    o.binary = s.binary;
    o.env = s.env;
    auto p = PluginProcess::Launch(o);
    if (!p.ok()) {
      std::fprintf(stderr, "%s: %s\n", s.label.c_str(), base::ErrorText(p.error()).c_str());
      return nullptr;
    }
    // The constructor is private, so std::make_unique can't reach it.
    auto l = std::unique_ptr<Launched>(new Launched(s, std::move(*p)));
    const std::string err = l->tf_.Configure(s.settings);
    if (!err.empty()) {
      std::fprintf(stderr, "%s: configure: %s\n", s.label.c_str(), err.c_str());
      return nullptr;
    }
    // Memory is read here, ahead of the request encoding and the warm-up, so the figures show the
    // configured provider before it has served a validate or plan call.
    const pid_t pid = l->p_->pid();
    s.rss_mb.push_back(StatusMb(pid, "VmRSS:"));
    s.anon_mb.push_back(StatusMb(pid, "RssAnon:"));
    s.file_mb.push_back(StatusMb(pid, "RssFile:"));
    // Threads is a plain count, not kB, so this undoes the division in StatusMb.
    s.threads.push_back(StatusMb(pid, "Threads:") * 1024.0);
    if (const char* keep = std::getenv("PLUGIN_CALL_BENCH_SMAPS"); keep && *keep) {
      // Where the pages are: each launch's /proc/PID/smaps at this point, for a look at them.
      std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
      // The number in the name is the count of memory samples, already including this launch's, so
      // the first launch writes 1 and later rounds don't overwrite it. A binary path without a
      // slash is used whole, because npos + 1 wraps to 0.
      std::ofstream(base::Sprintf("%s/%s.%d.smaps", keep, s.binary.substr(s.binary.rfind('/') + 1),
                                  s.rss_mb.size()))
          << in.rdbuf();
    }
    const sdk::Value config = l->tf_.ConfigFromJson(s.config_json);
    // A null prior state is what makes the plan a create.
    const sdk::Value null = l->tf_.Null();
    l->validate_.set_type_name(s.type_name);
    l->validate_.mutable_config()->set_msgpack(sdk::EncodeMsgpack(config));
    l->plan_.set_type_name(s.type_name);
    l->plan_.mutable_prior_state()->set_msgpack(sdk::EncodeMsgpack(null));
    l->plan_.mutable_proposed_new_state()->set_msgpack(
        sdk::EncodeMsgpack(sdk::testing::ProposedNew(l->tf_.schema(), null, config)));
    l->plan_.mutable_config()->set_msgpack(sdk::EncodeMsgpack(config));
    for (int i = 0; i < kWarmupCalls; ++i) {
      if (!l->Validate() || !l->Plan()) return nullptr;
    }
    return l;
  }

  // One call each, timed; false on a failed call or an error diagnostic.
  bool Validate(std::vector<double>* us = nullptr) {
    // A client context serves a single call, so each call makes a new one; the encoded request is
    // reused.
    grpc::ClientContext ctx;
    tfplugin5::ValidateResourceTypeConfig::Response resp;
    const auto t0 = Clock::now();
    const grpc::Status st = p_->provider().ValidateResourceTypeConfig(&ctx, validate_, &resp);
    // The clock is read before the response is checked, so the checking isn't timed. A null
    // vector, as in the warm-up, records nothing.
    if (us) us->push_back(Us(Clock::now() - t0).count());
    return Check("ValidateResourceTypeConfig", st, resp.diagnostics());
  }
  bool Plan(std::vector<double>* us = nullptr) {
    grpc::ClientContext ctx;
    tfplugin5::PlanResourceChange::Response resp;
    const auto t0 = Clock::now();
    const grpc::Status st = p_->provider().PlanResourceChange(&ctx, plan_, &resp);
    if (us) us->push_back(Us(Clock::now() - t0).count());
    // A plan without a planned state also counts as failed, even when the status is fine and there
    // are no errors.
    return Check("PlanResourceChange", st, resp.diagnostics()) && resp.has_planned_state();
  }

  void Stop() {
    // The peak has to be read while the process is still running, since its /proc entry goes away
    // with it. Taken at the end, it covers the warm-up and the timed calls too.
    s_.hwm_mb.push_back(StatusMb(p_->pid(), "VmHWM:"));
    p_->Shutdown();
    p_->WaitExit(std::chrono::seconds(3));
  }

 private:
  Launched(Subject& s, std::unique_ptr<PluginProcess> p)
      : s_(s), p_(std::move(p)), tf_(*p_, s.type_name) {}

  bool Check(const char* rpc, const grpc::Status& st,
             const google::protobuf::RepeatedPtrField<tfplugin5::Diagnostic>& diags) {
    // A failed status is reported first. Among the diagnostics only an error fails the call;
    // warnings pass.
    if (!st.ok()) {
      std::fprintf(stderr, "%s: %s failed: %s\n", s_.label.c_str(), rpc,
                   st.error_message().c_str());
      return false;
    }
    for (const auto& d : diags) {
      if (d.severity() == tfplugin5::Diagnostic::ERROR) {
        std::fprintf(stderr, "%s: %s: %s\n", s_.label.c_str(), rpc, d.summary().c_str());
        return false;
      }
    }
    return true;
  }

  Subject& s_;
  // Must stay declared before tf_, which is constructed from the process it points to and is
  // destroyed before it.
  std::unique_ptr<PluginProcess> p_;
  Core tf_;
  tfplugin5::ValidateResourceTypeConfig::Request validate_;
  tfplugin5::PlanResourceChange::Request plan_;
};

// Prepares the fake API and the two subjects, then runs the rounds and prints the tables. A failed
// launch or call ends the run with 1 before anything is printed to stdout, so there are no partial
// results.
int Run(int rounds, int calls, const std::string& ours, const std::string& go) {
  auto fake =
      fake_api::FakeApi::Start({.client_id = "bench-client", .client_secret = "bench-secret"});
  if (!fake) {
    std::fprintf(stderr, "the fake API did not start: %s\n", fake.error().c_str());
    return 1;
  }
  for (const std::string* binary : {&ours, &go}) plugintest::DropCachedPages(*binary);
  plugintest::TempDir dir;
  // Both providers start from this same environment; each then adds what it alone needs.
  const std::vector<EnvChange> quiet = {{"PLUGIN_UNIX_SOCKET_DIR", dir.path()},
                                        {"TF_LOG", std::nullopt},
                                        {"TF_LOG_PROVIDER", std::nullopt}};
  Subject subjects[2];
  Subject& ours_s = subjects[0];
  ours_s.label = "this provider";
  ours_s.binary = ours;
  ours_s.type_name = "veltorune_compute_workload";
  ours_s.config_json = R"({"name":"rt","slug":"rt","network_interface":[{"network":"default"}],)"
                       R"("container":[{"name":"app","image":"app:1",)"
                       R"("resources":[{"requests":{"cpu":"1","memory":"1Gi"}}]}],)"
                       R"("target":[{"name":"lax","min_replicas":1,)"
                       R"("selector":[{"key":"city-code","operator":"In","values":["LAX"]}]}]})";
  ours_s.env = quiet;
  // Lets the provider verify the fake API's TLS certificate against the fake's own CA file.
  ours_s.env.push_back({"SSL_CERT_FILE", fake->ca_file()});
  ours_s.settings = {{"base_url", fake->base_url()},
                     {"client_id", "bench-client"},
                     {"client_secret", "bench-secret"},
                     {"stack_id", "s1"}};
  Subject& go_s = subjects[1];
  go_s.label = "Go floor";
  go_s.binary = go;
  go_s.type_name = "veltorune_compute_vpc_network";
  go_s.config_json = R"({"name":"net","region":"lax","tags":{"team":"edge"}})";
  go_s.env = quiet;
  // The store lives in the run's temporary directory, apart from any other run's.
  go_s.env.push_back({"VELTORUNE_TEST_STORE", dir.path() + "/store.json"});

  for (int round = 0; round < rounds; ++round) {
    std::unique_ptr<Launched> launched[2];
    for (int k = 0; k < 2; ++k) {  // the launch order alternates
      // Round 0 launches index 0 and then 1, round 1 the reverse, so neither provider always
      // starts first. Both then run side by side for the whole round.
      const int i = (round + k) % 2;
      launched[i] = Launched::Start(subjects[i]);
      if (!launched[i]) return 1;
    }
    for (int c = 0; c < calls; ++c) {
      // Each provider gets one validate call, then each gets one plan call, so a slow spell of the
      // machine falls on both rather than on one provider's block of calls.
      for (int i = 0; i < 2; ++i) {
        if (!launched[i]->Validate(&subjects[i].validate_us)) return 1;
      }
      for (int i = 0; i < 2; ++i) {
        if (!launched[i]->Plan(&subjects[i].plan_us)) return 1;
      }
    }
    for (auto& l : launched) l->Stop();
  }

  std::printf(
      "A small resource's calls through the launched plugin (AutoMTLS, one connection, one\n"
      "call at a time), alternating between the two providers; %d rounds of a fresh launch\n"
      "each, %d calls of each kind a round. Medians (10th-90th percentile) in microseconds.\n\n",
      rounds, calls);
  std::printf("  %-14s %-30s %26s %26s\n", "", "resource", "ValidateResourceTypeConfig",
              "PlanResourceChange");
  for (const Subject& s : subjects) {
    std::printf("  %-14s %-30s %8.0f (%5.0f-%5.0f)        %8.0f (%5.0f-%5.0f)\n", s.label.c_str(),
                s.type_name.c_str(), Median(s.validate_us), Percentile(s.validate_us, 0.1),
                Percentile(s.validate_us, 0.9), Median(s.plan_us), Percentile(s.plan_us, 0.1),
                Percentile(s.plan_us, 0.9));
  }
  const Subject &a = subjects[0], &b = subjects[1];
  // The medians run over the pooled samples: 10 rounds of 200 calls give 2000 of each kind. Since
  // main keeps rounds and calls at 1 or more, the vectors aren't empty here.
  const double validate_ratio = Median(a.validate_us) / Median(b.validate_us);
  const double plan_ratio = Median(a.plan_us) / Median(b.plan_us);
  std::printf("  %-14s %-30s %8.2f (budget %.1f: %-6s)     %8.2f\n\n", "ratio", "", validate_ratio,
              kCallBudget, validate_ratio <= kCallBudget ? "within" : "over", plan_ratio);

  std::printf("Resident memory after GetSchema and Configure, medians over the launches, MB:\n");
  std::printf("  %-14s %8s %8s %8s %14s %8s\n", "", "resident", "anon", "file", "peak (calls)",
              "threads");
  for (const Subject& s : subjects) {
    std::printf("  %-14s %8.1f %8.1f %8.1f %14.1f %8.0f\n", s.label.c_str(), Median(s.rss_mb),
                Median(s.anon_mb), Median(s.file_mb), Median(s.hwm_mb), Median(s.threads));
  }
  const double memory_ratio = Median(a.rss_mb) / Median(b.rss_mb);
  std::printf("  %-14s %8.2f (budget %.1f: %s)\n", "ratio", memory_ratio, kMemoryBudget,
              memory_ratio <= kMemoryBudget ? "within" : "over");
  return 0;
}

}  // namespace
}  // namespace veltorune::plugincallbench

int main(int argc, char** argv) {
  // Text that isn't a number parses as 0 and is raised to 1, as are zero and negative counts, so
  // at least one round with one call of each kind runs.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const int calls = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
  // Without a path argument, the binary comes from a macro that the build has to define.
  const std::string ours = argc > 3 ? argv[3] : VELTORUNE_PROVIDER_BINARY;
  const std::string go = argc > 4 ? argv[4] : VELTORUNE_GO_TEST_PROVIDER;
  return veltorune::plugincallbench::Run(rounds, calls, ours, go);
}
