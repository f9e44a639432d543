// The viewer over a library of 100,000 media:
// - opening it at the middle medium until its window of pages is shown, with the medium
//   loaded in the grid (the shell shows it) and not (its place read from its section),
//   against the repository's own lookup of that place;
// - stepping forward from there, 100 media and back to the middle: what each step
//   reads (the current medium's flags, metadata and labels, its neighbours, the window
//   shaped for forward travel with its pages, and the prefetch order), against the
//   repository's own numbered entries page over the same positions in the same run.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bench/viewmodels/bench_library.h"
#include "core/viewmodels/grid/grid_view_model.h"
#include "core/viewmodels/testing/fake_grid_delegate.h"
#include "core/viewmodels/viewer/viewer_page_window.h"

namespace brendolax::viewmodels {
namespace {

using bench::Ctx;
using bench::GroupingOf;
using bench::Library;
using bench::LibraryOf;
using bench::Quiet;

constexpr int64_t kMedia = 100'000;
constexpr int64_t kSteps = 100;
// How far the neighbour search reads on each side.
constexpr int64_t kReach = 10;

// A grid over the library with a delegate that answers at once, waiting for the
// viewer's window after each opening.
class ViewerBench {
 public:
  ViewerBench(Library& library, const char* grouping) {
    library.repo().SetSetting(Ctx(), "gridGrouping", grouping).value();
    grid_ = std::make_unique<GridViewModel>(library.grid_repo(), library.translations(), Quiet());
    grid_->SetDelegate(delegate_);
    grid_->SetHandler([this](const GridViewSnapshot& state) {
      if (state.viewer().pageitems_size() <= 1) return;
      std::lock_guard lock(mu_);
      shown_ = state.viewer().currentpage().mediaid();
      cv_.notify_all();
    });
  }
  ~ViewerBench() { grid_->Close(); }

  // Opens the viewer at `id` and waits until its window is shown.
  void Open(int64_t id) {
    {
      std::lock_guard lock(mu_);
      shown_ = 0;
    }
    grid_->viewer().OpenWithContext(Ctx(), id);
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return shown_ == id; });
  }

  GridViewModel& grid() { return *grid_; }
  testing::FakeGridDelegate& delegate() { return *delegate_; }

 private:
  std::shared_ptr<testing::FakeGridDelegate> delegate_ =
      std::make_shared<testing::FakeGridDelegate>();
  std::unique_ptr<GridViewModel> grid_;
  std::mutex mu_;
  std::condition_variable cv_;
  int64_t shown_ = 0;
};

// The middle of the grid's order (newest first): ids count up from the oldest.
int64_t MiddleId() { return kMedia / 2; }

// The middle medium's visual index, or nothing when the library cannot tell.
std::optional<int64_t> MiddleVisual(Library& library, const char* grouping) {
  const auto middle = library.repo().GetGridMediaVisualIndex(Ctx(), {}, grouping, MiddleId());
  if (!middle || !middle->found) return std::nullopt;
  return middle->index;
}

// Args: grouping (0 day, 1 month), whether the grid has loaded the medium (the shell
// shows it) or not (a widget opens it).
void BM_ViewerOpenMiddle(benchmark::State& state) {
  Library* library = LibraryOf(state, kMedia);
  if (!library) return;
  const char* grouping = GroupingOf(state.range(0));
  ViewerBench bench(*library, grouping);
  const bool loaded = state.range(1) != 0;
  if (loaded) {
    const std::optional<int64_t> visual = MiddleVisual(*library, grouping);
    if (!visual) return state.SkipWithError("no middle medium");
    bench.grid().SetInView(*visual - 10, *visual + 10);
  }
  for (auto _ : state) {
    bench.Open(MiddleId());
    bench.grid().viewer().Close();
  }
  state.SetLabel(std::string(grouping) + (loaded ? ", loaded" : ", not loaded"));
}

// The peer of opening a medium not loaded: the repository numbers the whole grid to
// find its place. Args: grouping.
void BM_RepoMediaVisualIndex(benchmark::State& state) {
  Library* library = LibraryOf(state, kMedia);
  if (!library) return;
  const char* grouping = GroupingOf(state.range(0));
  for (auto _ : state) {
    if (!MiddleVisual(*library, grouping)) return state.SkipWithError("no middle medium");
  }
  state.SetLabel(grouping);
}

struct Position {
  int64_t id = 0;
  int64_t visual = 0;
};

// Runs `step` (library, bench, grouping, position) once per iteration, from the middle
// 100 media forward and over again; `step` returns the next medium's position. Args:
// grouping.
template <class Step>
void StepBenchmark(benchmark::State& state, Step step) {
  Library* library = LibraryOf(state, kMedia);
  if (!library) return;
  const char* grouping = GroupingOf(state.range(0));
  ViewerBench bench(*library, grouping);
  bench.Open(MiddleId());
  const std::optional<int64_t> middle = MiddleVisual(*library, grouping);
  if (!middle) return state.SkipWithError("no middle medium");
  Position at;
  int64_t steps = 0;
  for (auto _ : state) {
    if (steps++ % kSteps == 0) {
      at = {MiddleId(), *middle};
      state.PauseTiming();
      bench.delegate().TakePrefetches();
      state.ResumeTiming();
    }
    at = step(*library, bench, grouping, at);
    if (at.id == 0) return state.SkipWithError("no next medium");
  }
  state.SetLabel(std::string(grouping) + ", per step");
}

void BM_ViewerStepForward(benchmark::State& state) {
  StepBenchmark(state, [](Library&, ViewerBench& bench, const char*, Position at) {
    testing::FakeGridDelegate& delegate = bench.delegate();
    benchmark::DoNotOptimize(delegate.GetItem(at.id));
    benchmark::DoNotOptimize(delegate.GetMetaData(at.id));
    benchmark::DoNotOptimize(delegate.GetViewerLabels(at.id));
    const ViewerNeighbours next = bench.grid().LoadAdjacentViewerIDs(Ctx(), at.visual);
    const std::vector<ViewerPage> pages =
        bench.grid().LoadViewerPageItems(Ctx(), &delegate, at.visual, 1);
    int64_t media_index = 0;
    for (const ViewerPage& p : pages) {
      if (p.id == at.id) media_index = p.page.mediaindex();
    }
    PrefetchViewerMediaWithContext(Ctx(), &delegate,
                                   ViewerPrefetchIDsFromPageItems(pages, media_index, 1));
    return Position{next.next_id, next.next_visual};
  });
}

// The peer: the repository numbers the whole grid to read the same positions.
void BM_RepoStepForward(benchmark::State& state) {
  StepBenchmark(state, [](Library& library, ViewerBench&, const char* grouping, Position at) {
    auto rows =
        library.repo().GetGridEntriesPage(Ctx(), {}, grouping, at.visual - kReach, 2 * kReach + 1);
    if (!rows) return Position{};
    for (const db::GridEntryRow& row : *rows) {
      if (row.index > at.visual && row.medium) return Position{row.medium->id, row.index};
    }
    return Position{};
  });
}

BENCHMARK(BM_ViewerOpenMiddle)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RepoMediaVisualIndex)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerStepForward)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RepoStepForward)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brendolax::viewmodels
