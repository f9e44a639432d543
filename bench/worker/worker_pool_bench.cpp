// Dispatch cost of the worker pool: 100,000 empty tasks through 8 workers, against
// calling the same tasks one after another on the submitting thread.
#include <benchmark/benchmark.h>

#include "core/worker/worker_pool.h"

namespace brendolax::worker {
namespace {

constexpr int kTasks = 100'000;

void BM_PoolDispatch(benchmark::State& state) {
  for (auto _ : state) {
    auto pool = NewWorkerPool(base::Context::Background(), 8);
    pool->Start();
    for (int i = 0; i < kTasks; ++i) {
      if (!pool->Submit([](const base::Context&) {})) state.SkipWithError("refused");
    }
    pool->Wait();
  }
  state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_PoolDispatch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InlineCalls(benchmark::State& state) {
  const base::Context ctx = base::Context::Background();
  for (auto _ : state) {
    for (int i = 0; i < kTasks; ++i) {
      Task task = [](const base::Context&) {};
      task(ctx);
      benchmark::DoNotOptimize(task);
    }
  }
  state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_InlineCalls)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace brendolax::worker
