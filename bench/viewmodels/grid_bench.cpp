// The timeline grid over libraries of 100,000 media (1,000,000 too when
// BX_GRID_BENCH_MILLION is set, whose set-up takes a while), spread evenly over ten
// years:
// - a 50-position block by the grid's section-bounded paging at the start, the middle
//   and the end, against the repository's own entries page over the same positions in
//   the same run;
// - a jump of the loaded window to a far part of the grid, as a shell's scroll reports
//   it, rendered for a listener;
// - the grid's structure with its labels, against the bare structure query;
// - rendering and encoding a state of 250 entries.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/base/text_handler.h"
#include "core/db/open.h"
#include "core/db/repo.h"
#include "core/db/secret_store.h"
#include "core/protobuf/wire.h"
#include "core/viewmodels/grid/grid_reader.h"
#include "core/viewmodels/grid/grid_view_model.h"
#include "core/viewmodels/grid/repo_grid_repository.h"

namespace brendolax::viewmodels {
namespace {

constexpr int64_t kBlock = 50;
constexpr int64_t kFirstUnix = 1'420'070'400;  // 2015-01-01T00:00:00Z
constexpr int64_t kSpanSeconds = int64_t{10} * 365 * 86400;

base::Context Ctx() { return base::Context::Background(); }

// Nothing below an error reaches it, and errors are dropped too.
base::Logger Quiet() {
  auto silent = std::make_shared<base::LevelVar>(base::kLevelError + 1);
  return base::Logger(std::make_shared<base::TextHandler>([](std::string_view) {}, silent));
}

// Every medium in one statement: ids 1…n, newest last, the sort key made as the
// repository makes it (seconds since 1900 above the id's 30 bits).
constexpr std::string_view kFillLibrary =
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?1)\n"
    "INSERT INTO media (id, file_name, type, state, ts, sort_order, local_size)\n"
    "SELECT i + 1, 'IMG_' || (i + 1) || '.jpg', CASE WHEN i % 5 = 0 THEN 1 ELSE 0 END, 1,\n"
    "  strftime('%Y-%m-%d %H:%M:%S', ?2 + i * ?3, 'unixepoch') || '+00:00',\n"
    "  ((?2 + i * ?3 + 2208988800) << 30) | (i + 1), 1000000 + i % 7919\n"
    "FROM n";

class Library {
 public:
  explicit Library(int64_t media) : media_(media) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "bx-viewmodels-bench-XXXXXX").string();
    dir_ = mkdtemp(pattern.data()) ? pattern : "";
    const std::string path = dir_ + "/data.sqlite";
    auto db = db::OpenDatabaseConnection(Ctx(), path, Quiet());
    if (!db || !db->Migrate() ||
        !db->ExecContext(Ctx(), kFillLibrary, media, kFirstUnix, kSpanSeconds / media)) {
      return;
    }
    db_.emplace(*db);
    repo_ = std::make_unique<db::Repo>(*db, Quiet(), db::LibrarySecretStore(path));
    grid_repo_ = std::make_unique<RepoGridRepository>(*repo_);
    reader_ = std::make_unique<GridReader>(*grid_repo_, *translations_, Quiet(),
                                           base::SystemClock());
  }
  ~Library() {
    reader_.reset();
    grid_repo_.reset();
    repo_.reset();
    if (db_) (void)db_->Close();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  bool ok() const { return reader_ != nullptr; }
  int64_t media() const { return media_; }
  db::Repo& repo() const { return *repo_; }
  GridRepository& grid_repo() const { return *grid_repo_; }
  const GridReader& reader() const { return *reader_; }
  const i18n::Translations& translations() const { return *translations_; }

  // The timeline's sections by `grouping`, loaded once.
  const GridStructure* Structure(const std::string& grouping) {
    auto& structure = structures_[grouping];
    if (!structure) {
      auto loaded = reader_->LoadStructure(Ctx(), {}, grouping);
      if (!loaded) return nullptr;
      structure = std::make_unique<GridStructure>(std::move(*loaded));
    }
    return structure.get();
  }

 private:
  int64_t media_;
  std::string dir_;
  std::optional<db::Db> db_;
  std::unique_ptr<db::Repo> repo_;
  std::unique_ptr<RepoGridRepository> grid_repo_;
  std::unique_ptr<i18n::Translations> translations_ = i18n::NewTranslations();
  std::unique_ptr<GridReader> reader_;
  std::map<std::string, std::unique_ptr<GridStructure>> structures_;
};

Library* LibraryOf(benchmark::State& state, int64_t media) {
  static std::map<int64_t, std::unique_ptr<Library>> libraries;
  auto& library = libraries[media];
  if (!library) library = std::make_unique<Library>(media);
  if (!library->ok()) {
    state.SkipWithError("library set-up failed");
    return nullptr;
  }
  return library.get();
}

const char* GroupingOf(int64_t arg) { return arg == 0 ? "day" : "month"; }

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
  BlockBenchmark(state, [](Library& library, const char* grouping, const GridStructure& s,
                           int64_t start) {
    return library.reader().EntriesPage(Ctx(), {}, grouping, s.anchors, s.total, start, kBlock);
  });
}

// The peer: the repository numbers the whole grid for every page.
void BM_RepoEntriesBlock(benchmark::State& state) {
  BlockBenchmark(state, [](Library& library, const char* grouping, const GridStructure&,
                           int64_t start) {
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
BENCHMARK(BM_GridWindowJump)->Apply(SizesAndGroupings);
BENCHMARK(BM_GridStructureWithLabels)->Apply(SizesAndGroupings);
BENCHMARK(BM_RepoStructure)->Apply(SizesAndGroupings);
BENCHMARK(BM_GridRenderEncode250)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brendolax::viewmodels
