// The timeline grid over libraries of 100,000 media (1,000,000 too when
// BX_GRID_BENCH_MILLION is set, whose set-up takes a while), spread evenly over ten
// years:
// - a 50-position block by the grid's section-bounded paging at the start, the middle
//   and the end, against the repository's own entries page over the same positions in
//   the same run;
// - the grid's first open, on a warm library and on one just opened, where its sections
//   are summed from the timeline's hours against the same sections tallied from every
//   medium;
// - a jump of the loaded window to a far part of the grid, as a shell's scroll reports
//   it, rendered for a listener;
// - the grid's structure with its labels, against the bare structure query;
// - rendering and encoding a state of 250 entries.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bench/viewmodels/bench_library.h"
#include "core/base/scope_exit.h"
#include "core/db/sql/timeline_hour.h"
#include "core/protobuf/wire.h"
#include "core/viewmodels/grid/grid_view_model.h"

namespace brendolax::viewmodels {
namespace {

using bench::Ctx;
using bench::GroupingOf;
using bench::Library;
using bench::LibraryOf;
using bench::Quiet;

constexpr int64_t kBlock = 50;

// The first position of a block at `depth` percent of the grid.
int64_t BlockAt(int64_t total, int64_t depth) {
  return std::max<int64_t>((total - kBlock) * depth / 100, 0);
}

void Label(benchmark::State& state, const char* grouping, int64_t depth) {
  state.SetLabel(std::string(grouping) + ", depth " + std::to_string(depth) + "%");
}

// Runs `read` (library, grouping, sections, first position) once per iteration. Args:
// media, grouping (0 day, 1 month), depth in percent.
template <class Read>
void BlockBenchmark(benchmark::State& state, Read read) {
  Library* library = LibraryOf(state, state.range(0));
  if (!library) return;
  const char* grouping = GroupingOf(state.range(1));
  const GridStructure* structure = library->Structure(grouping);
  if (!structure) return state.SkipWithError("no structure");
  const int64_t start = BlockAt(structure->total, state.range(2));
  for (auto _ : state) {
    auto rows = read(*library, grouping, *structure, start);
    if (!rows || static_cast<int64_t>(rows->size()) != kBlock) state.SkipWithError("short block");
    benchmark::DoNotOptimize(rows);
  }
  Label(state, grouping, state.range(2));
}

void BM_GridSectionBlock(benchmark::State& state) {
  BlockBenchmark(
      state, [](Library& library, const char* grouping, const GridStructure& s, int64_t start) {
        return library.reader().EntriesPage(Ctx(), {}, grouping, s.anchors, s.total, start, kBlock);
      });
}

// The peer: the repository numbers the whole grid for every page.
void BM_RepoEntriesBlock(benchmark::State& state) {
  BlockBenchmark(state,
                 [](Library& library, const char* grouping, const GridStructure&, int64_t start) {
                   return library.repo().GetGridEntriesPage(Ctx(), {}, grouping, start, kBlock);
                 });
}

// A shell that scrolls far: every report lands where nothing is loaded yet.
void BM_GridWindowJump(benchmark::State& state) {
  Library* library = LibraryOf(state, state.range(0));
  if (!library) return;
  library->repo().SetSetting(Ctx(), "gridGrouping", GroupingOf(state.range(1))).value();
  GridViewModel grid(library->grid_repo(), library->translations(), Quiet());
  int64_t states = 0;
  grid.SetHandler([&](const GridViewSnapshot&) { ++states; });
  const int64_t total = grid.Render().totalcount();
  int64_t depth = 0;
  for (auto _ : state) {
    depth = (depth + 37) % 101;
    const int64_t start = BlockAt(total, depth);
    grid.SetInView(start, start + 29);
  }
  benchmark::DoNotOptimize(states);
  state.SetLabel(GroupingOf(state.range(1)));
}

// The grid's first open, as a shell makes it: the view model made and its first listener
// set, which reads the settings, the sections with their labels and the first page.
void BM_GridFirstOpen(benchmark::State& state) {
  Library* library = LibraryOf(state, state.range(0));
  if (!library) return;
  library->repo().SetSetting(Ctx(), "gridGrouping", GroupingOf(state.range(1))).value();
  for (auto _ : state) {
    GridViewModel grid(library->grid_repo(), library->translations(), Quiet());
    int64_t entries = 0;
    grid.SetHandler([&](const GridViewSnapshot&) {});
    entries = grid.Render().entries_size();
    if (entries == 0) state.SkipWithError("nothing shown");
    benchmark::DoNotOptimize(entries);
  }
  state.SetLabel(GroupingOf(state.range(1)));
}

// The same on a library just opened: every iteration opens its own connection (not
// timed), whose page cache is empty; the operating system's file cache is warm. Args:
// media, grouping, and the way the sections are read: 0 summed from the timeline's
// hours, 1 (the peer) tallied from every medium, where a stray hour sends the read.
void BM_GridFirstOpenJustOpened(benchmark::State& state) {
  Library* library = LibraryOf(state, state.range(0));
  if (!library) return;
  library->repo().SetSetting(Ctx(), "gridGrouping", GroupingOf(state.range(1))).value();
  const bool tallied = state.range(2) != 0;
  const std::string stray_hour(db::kStrayHourSql);
  if (tallied) {
    library->db()
        .ExecContext(Ctx(), "INSERT INTO timeline_hours VALUES (" + stray_hour + ", 1, 0)")
        .value();
  }
  // The benchmarks after this one read the library as the program keeps it.
  const base::ScopeExit restore([&] {
    (void)library->db().ExecContext(Ctx(), "DELETE FROM timeline_hours WHERE hour = " + stray_hour);
  });
  library->db().ExecContext(Ctx(), "PRAGMA wal_checkpoint(TRUNCATE)").value();
  for (auto _ : state) {
    state.PauseTiming();
    auto opened = std::make_unique<bench::OpenedAnew>(library->path());
    if (!opened->ok()) return state.SkipWithError("the library did not open");
    state.ResumeTiming();
    GridViewModel grid(opened->grid_repo(), library->translations(), Quiet());
    grid.SetHandler([&](const GridViewSnapshot&) {});
    const int64_t entries = grid.Render().entries_size();
    if (entries == 0) state.SkipWithError("nothing shown");
    benchmark::DoNotOptimize(entries);
    state.PauseTiming();
    opened.reset();
    state.ResumeTiming();
  }
  state.SetLabel(std::string(GroupingOf(state.range(1))) + (tallied ? ", tallied" : ", summed"));
}

// Runs `read` (library, grouping) once per iteration. Args: media, grouping.
template <class Read>
void StructureBenchmark(benchmark::State& state, Read read) {
  Library* library = LibraryOf(state, state.range(0));
  if (!library) return;
  const char* grouping = GroupingOf(state.range(1));
  for (auto _ : state) {
    auto structure = read(*library, grouping);
    if (!structure) state.SkipWithError(structure.error().Message().c_str());
    benchmark::DoNotOptimize(structure);
  }
  state.SetLabel(grouping);
}

void BM_GridStructureWithLabels(benchmark::State& state) {
  StructureBenchmark(state, [](Library& library, const char* grouping) {
    return library.reader().LoadStructure(Ctx(), {}, grouping);
  });
}

void BM_RepoStructure(benchmark::State& state) {
  StructureBenchmark(state, [](Library& library, const char* grouping) {
    return library.repo().GetGridStructure(Ctx(), {}, grouping);
  });
}

// A scrolled grid holding 250 entries, rendered and encoded as the host sends it.
void BM_GridRenderEncode250(benchmark::State& state) {
  Library* library = LibraryOf(state, 100'000);
  if (!library) return;
  library->repo().SetSetting(Ctx(), "gridGrouping", "month").value();
  GridViewModel grid(library->grid_repo(), library->translations(), Quiet());
  grid.SetHandler([](const GridViewSnapshot&) {});
  grid.SetInView(5'020, 5'229);  // loads the blocks 5000..5249
  if (grid.Render().entries_size() != 250) return state.SkipWithError("not 250 entries");
  size_t bytes = 0;
  for (auto _ : state) {
    auto encoded = protobuf::Encode(grid.Render());
    if (!encoded) state.SkipWithError("encoding failed");
    bytes = encoded->size();
    benchmark::DoNotOptimize(encoded);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

bool Million() { return getenv("BX_GRID_BENCH_MILLION") != nullptr; }

void Blocks(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{100'000}, {0, 1}, {0, 50, 100}});
  if (Million()) b->ArgsProduct({{1'000'000}, {0, 1}, {0, 50, 100}});
  b->Unit(benchmark::kMillisecond);
}
void SizesAndGroupings(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{100'000}, {0, 1}});
  if (Million()) b->ArgsProduct({{1'000'000}, {0, 1}});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_GridSectionBlock)->Apply(Blocks);
BENCHMARK(BM_RepoEntriesBlock)->Apply(Blocks);
BENCHMARK(BM_GridFirstOpen)->Apply(SizesAndGroupings);
BENCHMARK(BM_GridFirstOpenJustOpened)->Apply([](benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{100'000}, {0, 1}, {0, 1}});
  if (Million()) b->ArgsProduct({{1'000'000}, {0, 1}, {0, 1}});
  b->Unit(benchmark::kMillisecond);
});
BENCHMARK(BM_GridWindowJump)->Apply(SizesAndGroupings);
BENCHMARK(BM_GridStructureWithLabels)->Apply(SizesAndGroupings);
BENCHMARK(BM_RepoStructure)->Apply(SizesAndGroupings);
BENCHMARK(BM_GridRenderEncode250)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brendolax::viewmodels
