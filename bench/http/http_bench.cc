// One batch of 100 API calls against a local HTTPS server, made one after another and by 10
// threads at once (Terraform's default parallelism): through the runtime with the provider's
// chain (client with its 60-second limit, logging transport at info level, bearer transport,
// curl transport), and with libcurl directly (one reused easy handle per thread, the same
// headers). Keep-alive in both. After the benchmarks it prints the medians' ratios, which must
// stay at or below 1.2. Each repetition is one batch and the repetitions of the four are
// interleaved at random, so that a load that comes and goes on the machine falls on all of them.
//
// Run: bench_http (defaults: --benchmark_repetitions=101 --benchmark_min_time=0.01)
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <map>
#include <thread>

#include "http/curl_transport.h"
#include "http/logging_transport.h"
#include "http/testing/tls_server.h"
#include "oauth2/oauth2.h"
#include "openapi/operation.h"

namespace veltorune {
namespace {

constexpr int kRequests = 100;
constexpr int kThreads = 10;

struct Thing : openapi::Record<Thing> {
  std::string Name;
  static constexpr auto kFields = openapi::Fields(openapi::Field("name", &Thing::Name, "Name"));
};

// The parameter names match the placeholders in GetThingOperation's path_pattern; rename them
// together.
struct GetThingParams : openapi::OperationParams<GetThingParams> {
  VELTORUNE_PARAM(std::string, StackID)
  VELTORUNE_PARAM(std::string, ThingID)
  static constexpr auto kParams =
      openapi::ParamTable(openapi::PathParam("stack_id", &GetThingParams::StackID),
                          openapi::PathParam("thing_id", &GetThingParams::ThingID));
};

struct GetThingOperation {
  using API = openapi::APIConventions<Thing, openapi::CodeRule::kEveryResponse>;
  using Params = GetThingParams;
  using Payload = Thing;
  static constexpr openapi::OperationInfo kInfo{
      .id = "GetThing",
      .method = "GET",
      .path_pattern = "/workload/v1/stacks/{stack_id}/things/{thing_id}"};
};

// "other" has no field in Thing, so the body holds more than the record declares.
constexpr char kBody[] = R"({"name":"a thing with a name of some length","other":[1,2,3]})";

// The server and both kinds of client, built once and shared by the four benchmarks. pki must stay
// declared before server, which is constructed from it.
struct Env {
  http::testing::TestPKI pki;
  http::testing::TlsServer server{pki};
  std::shared_ptr<openapi::Runtime> runtime;
  std::vector<CURL*> handles;
  curl_slist* headers = nullptr;
  std::string url;

  Env() {
    server.server().Get(R"(/workload/v1/stacks/[^/]+/things/[^/]+)",
                        [](const httplib::Request&, httplib::Response& res) {
                          res.set_content(kBody, "application/json");
                        });
    server.Start();
    // The port is read after Start, and the same host string goes into the direct URL and the
    // runtime, so both sides reach one server.
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    url = "https://" + host + "/workload/v1/stacks/s/things/t";

    // The chain is built from the inside out, each layer taking the one it wraps: curl, bearer,
    // logging, then the client.
    auto curl = std::make_shared<http::CurlTransport>(http::CurlOptions{.ca_file = pki.ca_file()});
    auto bearer = std::make_shared<oauth2::BearerTransport>(
        oauth2::StaticTokenSource({.access_token = "token"}), curl);
    auto logging = std::make_shared<http::LoggingTransport>("VeltoRune", bearer);
    auto client = std::make_shared<http::Client>(logging, std::chrono::seconds(60));
    runtime =
        std::make_shared<openapi::Runtime>(host, "/", std::vector<std::string>{"https"}, client);

    // libcurl keeps a pointer to this list and does not copy it, so the list has to outlive the
    // handles that use it.
    headers = curl_slist_append(headers, "Accept: application/json");
    headers = curl_slist_append(headers, "Authorization: Bearer token");
    // An easy handle must not be used by two threads at once, so each parallel thread gets its
    // own; the sequential run uses handle 0.
    for (int i = 0; i < kThreads; ++i) {
      CURL* h = curl_easy_init();
      curl_easy_setopt(h, CURLOPT_URL, url.c_str());
      curl_easy_setopt(h, CURLOPT_CAINFO, pki.ca_file().c_str());
      // Keeps libcurl from using signals, as it asks of programs with several threads.
      curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
      // The unary plus turns the lambda into a plain function pointer, which the variadic
      // curl_easy_setopt needs. Returning less than s * n would make libcurl abort the transfer.
      curl_easy_setopt(
          h, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* out) {
            static_cast<std::string*>(out)->append(d, s * n);
            return s * n;
          });
      handles.push_back(h);
    }
  }
  // Handles go first because they still point to the header list.
  ~Env() {
    for (CURL* h : handles) curl_easy_cleanup(h);
    curl_slist_free_all(headers);
  }
};

// Benchmark functions receive only a State, so main publishes its Env here for the length of the
// run.
Env* env = nullptr;

// The parameters are built anew for each call, so their cost counts towards the runtime's time.
void ThroughRuntime(benchmark::State& state) {
  GetThingParams params;
  params.Context = base::Context::Background();
  params.StackID = "s";
  params.ThingID = "t";
  auto res = openapi::Submit<GetThingOperation>(env->runtime.get(), nullptr, &params, nullptr, {});
  if (!res.ok()) state.SkipWithError(res.error()->Message().c_str());
  benchmark::DoNotOptimize(res);
}

void DirectCurl(benchmark::State& state, int handle) {
  std::string body;
  CURL* h = env->handles[static_cast<size_t>(handle)];
  // The handle outlives body, so the write target has to be set again before each transfer.
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  long code = 0;
  // The comma expression runs only after a successful transfer: getinfo fills code, then code is
  // compared with 200.
  if (curl_easy_perform(h) != CURLE_OK ||
      (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code), code != 200)) {
    state.SkipWithError("curl request failed");
  }
  benchmark::DoNotOptimize(body);
}

template <bool kRuntime>
void Sequential(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      if constexpr (kRuntime) {
        ThroughRuntime(state);
      } else {
        DirectCurl(state, 0);
      }
    }
  }
  // An iteration is a whole batch, so this makes the reported rate count requests: 3 iterations
  // give 300 items.
  state.SetItemsProcessed(state.iterations() * kRequests);
}

// Each of the 10 threads makes 100 / 10 = 10 requests. kThreads must divide kRequests, or the
// batch falls short of the count reported below. Starting and joining the threads is part of the
// measured time, for both variants alike.
template <bool kRuntime>
void Parallel(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&state, t] {
        for (int i = 0; i < kRequests / kThreads; ++i) {
          if constexpr (kRuntime) {
            ThroughRuntime(state);
          } else {
            DirectCurl(state, t);
          }
        }
      });
    }
    for (auto& t : threads) t.join();
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
}

// Real time is needed because the work waits on the network and, in the parallel case, runs in
// threads other than the one being timed. PrintRatios looks these names up, so they must stay in
// the form kind/runtime and kind/curl.
BENCHMARK(Sequential<true>)
    ->Name("sequential/runtime")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Sequential<false>)->Name("sequential/curl")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Parallel<true>)->Name("parallel/runtime")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Parallel<false>)->Name("parallel/curl")->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's median (or its only run) to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // A median overwrites whatever is stored, while a plain run is stored only if the name has
      // no entry yet. Other aggregates, such as the mean, are passed over.
      if (r.aggregate_name == "median" ||
          (r.aggregate_name.empty() && !medians_.count(r.run_name.function_name))) {
        medians_[r.run_name.function_name] = r.GetAdjustedRealTime();
      }
    }
  }
  void PrintRatios() const {
    for (const char* kind : {"sequential", "parallel"}) {
      const auto rt = medians_.find(std::string(kind) + "/runtime");
      const auto curl = medians_.find(std::string(kind) + "/curl");
      // A benchmark filter can leave out one side of a pair; without both, or with a zero divisor,
      // no ratio is printed.
      if (rt == medians_.end() || curl == medians_.end() || curl->second <= 0) continue;
      // Runtime 11 ms against curl 10 ms prints ratio 1.100.
      std::printf("%-10s %d requests: runtime %.3f ms, curl %.3f ms, ratio %.3f (budget 1.2)\n",
                  kind, kRequests, rt->second, curl->second, rt->second / curl->second);
    }
  }

 private:
  std::map<std::string, double> medians_;
};

}  // namespace
}  // namespace veltorune

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  // Medians of interleaved repetitions unless the caller says otherwise.
  std::string reps = "--benchmark_repetitions=101";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  std::string min_time = "--benchmark_min_time=0.01";
  // The defaults go after the program name but before the caller's flags, which are parsed later
  // and so win.
  args.insert(args.begin() + 1,
              {reps.data(), interleave.data(), aggregates.data(), min_time.data()});
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  // Must come before Env, whose constructor creates easy handles and starts the server.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  veltorune::Env env;
  veltorune::env = &env;
  veltorune::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  // Cleared while the Env is still alive; its destructor runs when main returns.
  veltorune::env = nullptr;
  benchmark::Shutdown();
  return 0;
}
