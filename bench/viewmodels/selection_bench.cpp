// The grid's selection and change notifications over a library of 100,000 media:
// - the media ids of a whole section at the start, the middle and the end, read by the
//   section's sort-key range, against the same section read by visual positions in the
//   same run;
// - a burst of 50 thumbnail arrivals for loaded tiles, merged into one state rendered on
//   the grid's thread, against 50 like reports that each push a state of their own: the
//   cost on the reporting thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "bench/viewmodels/bench_library.h"
#include "core/base/fake_clock.h"
#include "core/viewmodels/grid/grid_view_model.h"
#include "core/viewmodels/testing/fake_grid_delegate.h"

namespace brendolax::viewmodels {
namespace {

using bench::Ctx;
using bench::GroupingOf;
using bench::Library;
using bench::LibraryOf;
using bench::Quiet;

constexpr int64_t kMedia = 100'000;
constexpr int64_t kBurst = 50;

// Runs `read` (library, grouping, sections, section position) once per iteration and
// checks it gives the whole section. Args: grouping (0 day, 1 month), depth in percent.
template <class Read>
void SectionBenchmark(benchmark::State& state, Read read) {
  Library* library = LibraryOf(state, kMedia);
  if (!library) return;
  const char* grouping = GroupingOf(state.range(0));
  const GridStructure* s = library->Structure(grouping);
  if (!s || s->anchors.empty()) return state.SkipWithError("no structure");
  const size_t section = (s->anchors.size() - 1) * static_cast<size_t>(state.range(1)) / 100;
  const int64_t end = section + 1 < s->anchors.size()
                          ? s->anchors[section + 1].media_offset
                          : s->total - static_cast<int64_t>(s->anchors.size());
  const size_t size = static_cast<size_t>(end - s->anchors[section].media_offset);
  for (auto _ : state) {
    auto ids = read(*library, grouping, *s, section);
    if (!ids || ids->size() != size) state.SkipWithError("not the whole section");
    benchmark::DoNotOptimize(ids);
  }
  state.SetLabel(std::string(grouping) + ", depth " + std::to_string(state.range(1)) + "%, " +
                 std::to_string(size) + " media");
}

void BM_SectionIdsBySortOrder(benchmark::State& state) {
  SectionBenchmark(
      state, [](Library& library, const char* grouping, const GridStructure& s, size_t section) {
        return library.reader().MediaIDsInSection(Ctx(), {}, grouping, s.anchors, s.total, section);
      });
}

// The peer: the repository numbers the grid up to the section.
void BM_SectionIdsByPosition(benchmark::State& state) {
  SectionBenchmark(
      state, [](Library& library, const char* grouping, const GridStructure& s, size_t section) {
        const int64_t start = s.anchors[section].index;
        const int64_t end = section + 1 < s.anchors.size() ? s.anchors[section + 1].index : s.total;
        return library.reader().MediaIDsInVisualRange(Ctx(), {}, grouping, start, end);
      });
}

// A grid over the library by day, its first screens loaded, with a delegate and a
// listener counting states; `report` (grid, delegate, round) runs once per iteration and
// returns how many states it waits for.
template <class Report>
void NotifyBenchmark(benchmark::State& state, Report report) {
  Library* library = LibraryOf(state, kMedia);
  if (!library) return;
  library->repo().SetSetting(Ctx(), "gridGrouping", "day").value();
  base::FakeClock clock;
  GridViewModel grid(library->grid_repo(), library->translations(), Quiet(), clock);
  auto delegate = std::make_shared<testing::FakeGridDelegate>();
  grid.SetDelegate(delegate);
  std::atomic<int64_t> states = 0;
  grid.SetHandler([&](const GridViewSnapshot&) { states.fetch_add(1); });
  grid.SetInView(0, kBurst);
  int64_t round = 0;
  for (auto _ : state) {
    const int64_t before = states.load();
    const int64_t awaited = report(grid, *delegate, clock, ++round);
    // A merged state is rendered on the grid's own thread; waiting for it to be
    // scheduled is not the reporter's cost.
    state.PauseTiming();
    while (states.load() < before + awaited) std::this_thread::yield();
    state.ResumeTiming();
  }
  grid.Close();
  state.counters["states"] =
      benchmark::Counter(static_cast<double>(states.load()), benchmark::Counter::kAvgIterations);
}

// The ids of the first loaded media: the day headers take some positions.
std::vector<int64_t> LoadedIds(GridViewModel& grid) {
  std::vector<int64_t> ids;
  const GridViewSnapshot shown = grid.Render();
  for (const GridEntry& e : shown.entries()) {
    if (e.has_media() && static_cast<int64_t>(ids.size()) < kBurst) ids.push_back(e.media().id());
  }
  return ids;
}

void BM_ThumbnailBurstMerged(benchmark::State& state) {
  std::vector<int64_t> ids;
  NotifyBenchmark(state,
                  [&](GridViewModel& grid, testing::FakeGridDelegate& delegate,
                      base::FakeClock& clock, int64_t round) -> int64_t {
                    if (ids.empty()) ids = LoadedIds(grid);
                    for (int64_t id : ids) {
                      delegate.SetMediaUrl(
                          id, "/cache/" + std::to_string(round) + "/" + std::to_string(id));
                      grid.MediaChanged(id);
                    }
                    clock.Advance(kMediaNotifyDelay);
                    return 1;
                  });
}

void BM_LikeReportsRenderedEach(benchmark::State& state) {
  std::vector<int64_t> ids;
  NotifyBenchmark(state,
                  [&](GridViewModel& grid, testing::FakeGridDelegate&, base::FakeClock&,
                      int64_t round) -> int64_t {
                    if (ids.empty()) ids = LoadedIds(grid);
                    for (int64_t id : ids) grid.MediaLikeChanged(id, round % 2 == 1);
                    return static_cast<int64_t>(ids.size());
                  });
}

BENCHMARK(BM_SectionIdsBySortOrder)
    ->ArgsProduct({{0, 1}, {0, 50, 100}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SectionIdsByPosition)
    ->ArgsProduct({{0, 1}, {0, 50, 100}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThumbnailBurstMerged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LikeReportsRenderedEach)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brendolax::viewmodels
