// records_bench: the response bodies of a workload's create, get and instances calls, as the
// fake API answers them, read into their payload records straight from the text (what each
// call's answer costs the provider before flattening), and the create request record written as
// its request body. Run: build/bench/records/records_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "api/workload/workload_models/instance.h"
#include "api/workload/workload_models/workload.h"
#include "openapi/record.h"
#include "test/fake_api/fake_api.h"

namespace veltorune {
namespace {

using workload_models::V1CreateWorkloadRequest;
using workload_models::V1CreateWorkloadResponse;
using workload_models::V1GetWorkloadInstancesResponse;
using workload_models::V1GetWorkloadResponse;

// A workload of the size the lifecycle benchmark creates: two containers, probes, a volume
// claim, two targets.
constexpr const char* kCreateBody =
    R"({"workload":{"metadata":{"labels":{"team":"edge"}},"name":"web","slug":"web","spec":{)"
    R"("containers":{"app":{"command":["/bin/web"],"env":{"LOG_LEVEL":{"value":"info"},)"
    R"("KEY":{"secretValue":"s"}},"image":"web:1","ports":{"http":{"port":8080,)"
    R"("protocol":"TCP"}},"readinessProbe":{"failureThreshold":3,"httpGet":{"path":"/",)"
    R"("port":8080,"scheme":"HTTP"},"periodSeconds":60,"successThreshold":1,)"
    R"("timeoutSeconds":10},"resources":{"requests":{"cpu":"1","memory":"2Gi"}},)"
    R"("volumeMounts":[{"mountPath":"/var/cache","slug":"cache"}]},"sidecar":{)"
    R"("image":"agent:2","resources":{"requests":{"cpu":"250m","memory":"64Mi"}}}},)"
    R"("networkInterfaces":[{"network":"default"}],"volumeClaimTemplates":[{"name":"cache",)"
    R"("slug":"cache","spec":{"resources":{"requests":{"storage":"1Gi"}}}}]},"targets":{)"
    R"("lax":{"spec":{"deploymentScope":"cityCode","deployments":{"maxReplicas":3,)"
    R"("minReplicas":1,"selectors":[{"key":"city-code","operator":"In","values":["LAX"]}]}}},)"
    R"("nyc":{"spec":{"deploymentScope":"cityCode","deployments":{"minReplicas":1,)"
    R"("selectors":[{"key":"city-code","operator":"In","values":["NYC"]}]}}}}}})";

struct Bodies {
  std::string create, get, instances;
  std::string error;
};

// The three answers from a fake API started for the purpose.
Bodies Fetch() {
  Bodies b;
  auto fake = fake_api::FakeApi::Start({.client_id = "bench", .client_secret = "bench"});
  if (!fake) {
    b.error = "the fake API did not start: " + fake.error();
    return b;
  }
  const std::string token = fake->FetchToken(&b.error);
  if (token.empty()) return b;
  const std::string workloads = "/workload/v1/stacks/s1/workloads";
  const auto created = fake->Call("POST", workloads, kCreateBody, token);
  V1CreateWorkloadResponse answer;
  if (created.status != 200 || openapi::DecodeFirstValue(created.body, answer) ||
      !answer.Workload) {
    b.error = "create: " + std::to_string(created.status) + " " + created.body;
    return b;
  }
  const std::string path = workloads + "/" + answer.Workload->ID;
  b.create = created.body;
  b.get = fake->Call("GET", path, "", token).body;
  b.instances = fake->Call("GET", path + "/instances", "", token).body;
  return b;
}

const Bodies& TheBodies() {
  static const Bodies kBodies = Fetch();
  return kBodies;
}

template <class P>
void Read(benchmark::State& state, const std::string& body) {
  for (auto _ : state) {
    P payload;
    if (auto st = openapi::DecodeFirstValue(body, payload)) {
      state.SkipWithError(base::ErrorText(st).c_str());
      return;
    }
    benchmark::DoNotOptimize(payload);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

void ReadCreateAnswer(benchmark::State& state) {
  Read<V1CreateWorkloadResponse>(state, TheBodies().create);
}
void ReadGetAnswer(benchmark::State& state) { Read<V1GetWorkloadResponse>(state, TheBodies().get); }
void ReadInstancesAnswer(benchmark::State& state) {
  Read<V1GetWorkloadInstancesResponse>(state, TheBodies().instances);
}

// The request body as the runtime writes it: HTML characters as they are.
void WriteCreateRequest(benchmark::State& state) {
  V1CreateWorkloadRequest request;
  if (auto st = openapi::DecodeFirstValue(kCreateBody, request)) {
    state.SkipWithError(base::ErrorText(st).c_str());
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    auto text = openapi::Marshal(request, /*escape_html=*/false);
    bytes = text.ok() ? text->size() : 0;
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

BENCHMARK(ReadCreateAnswer);
BENCHMARK(ReadGetAnswer);
BENCHMARK(ReadInstancesAnswer);
BENCHMARK(WriteCreateRequest);

}  // namespace
}  // namespace veltorune

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const auto& bodies = veltorune::TheBodies();
  if (!bodies.error.empty()) {
    std::fprintf(stderr, "%s\n", bodies.error.c_str());
    return 1;
  }
  std::printf("answers: create %zu bytes, get %zu, instances %zu\n", bodies.create.size(),
              bodies.get.size(), bodies.instances.size());
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
