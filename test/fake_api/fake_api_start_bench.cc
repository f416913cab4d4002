// How long a test waits for a fake API: start until ready, and a whole start, first token and
// stop. Run: build/test/fake_api/fake_api_start_bench
#include <benchmark/benchmark.h>

#include "test/fake_api/fake_api.h"

namespace veltorune::fake_api {
namespace {

void BM_StartUntilReady(benchmark::State& state) {
  for (auto _ : state) {
    auto fake = FakeApi::Start();
    if (!fake) state.SkipWithError(fake.error().c_str());
    state.PauseTiming();
    fake->Stop();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartUntilReady)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_StartTokenStop(benchmark::State& state) {
  for (auto _ : state) {
    auto fake = FakeApi::Start();
    if (!fake || fake->FetchToken().empty()) state.SkipWithError("no fake or no token");
  }
}
BENCHMARK(BM_StartTokenStop)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace
}  // namespace veltorune::fake_api

BENCHMARK_MAIN();
