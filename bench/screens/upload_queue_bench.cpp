// The upload queue under the load of an upload pass:
// - rendering and encoding a snapshot of 1,000 items in every state, as the host does for
//   each state it hands to a shell (goal: under 1 ms);
// - byte progress from five workers at once that changes nothing on screen, the common
//   case of a large upload (goal: well under a microsecond per report).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/base/fake_clock.h"
#include "core/viewmodels/screens/upload_view_model.h"

namespace brendolax::screens {
namespace {

constexpr int64_t kStates[] = {kUploadPending,  kUploadProcessing, kUploadUploading,
                               kUploadIndexing, kUploadDone,       kUploadFailed};

void BM_RenderAndEncodeSnapshot(benchmark::State& state) {
  base::FakeClock clock;
  UploadViewModel upload(clock);
  const int64_t items = state.range(0);
  upload.SetTotalItems(items);
  for (int64_t id = 0; id < items; ++id) {
    upload.AddItem(id, id % 3, kUploadPending, "IMG_" + std::to_string(id) + ".HEIC",
                   "/Users/me/Pictures/2024/IMG_" + std::to_string(id) + ".HEIC", 4'000'000 + id);
    upload.SetItemProgress(id, id * 1000, 4'000'000 + id);
    const int64_t item_state = kStates[id % std::size(kStates)];
    if (item_state == kUploadFailed) {
      upload.SetItemError(id, "failed to upload: connection reset by peer");
    } else {
      upload.SetItemState(id, item_state);
    }
  }
  size_t bytes = 0;
  for (auto _ : state) {
    base::Result<std::string> snapshot = upload.GetSnapshotBytes();
    if (!snapshot) return state.SkipWithError(snapshot.error().Message().c_str());
    bytes = snapshot->size();
    benchmark::DoNotOptimize(snapshot);
  }
  state.SetLabel(std::to_string(items) + " items, " + std::to_string(bytes / 1024) + " kB");
}
BENCHMARK(BM_RenderAndEncodeSnapshot)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Each worker reports its own item of a 100 GB upload, a byte more each time: neither the
// percentage nor a size text changes, so nothing is pushed.
void BM_SetItemProgressUnchanged(benchmark::State& state) {
  static base::FakeClock clock;
  static std::unique_ptr<UploadViewModel> upload;
  static std::atomic<int64_t> pushes;
  constexpr int64_t kTotal = int64_t{100} << 30;
  constexpr int64_t kStart = int64_t{10} << 30;
  if (state.thread_index() == 0) {
    upload = std::make_unique<UploadViewModel>(clock);
    pushes = 0;
    upload->SetHandler([](const UploadViewModelSnapshot&) { ++pushes; });
    for (int64_t id = 0; id < state.threads(); ++id) {
      upload->AddItem(id, 0, kUploadUploading, "x", "y", kTotal);
      upload->SetItemProgress(id, kStart, kTotal);
    }
    pushes = 0;
  }
  const int64_t id = state.thread_index();
  int64_t uploaded = kStart;
  for (auto _ : state) upload->SetItemProgress(id, ++uploaded, kTotal);
  // The time a worker spends in one call, waiting for the others' turns included (the
  // benchmark's own figure is the time per call of all workers together).
  state.counters["per_call"] = benchmark::Counter(
      static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert | benchmark::Counter::kAvgThreads);
  if (state.thread_index() == 0) {
    state.counters["pushes"] = static_cast<double>(pushes.load());
    upload.reset();
  }
}
BENCHMARK(BM_SetItemProgressUnchanged)->Threads(1)->Threads(5)->UseRealTime();

}  // namespace
}  // namespace brendolax::screens
