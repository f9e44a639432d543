// The timeline grid at library scale (10,000 and 100,000 media; 1,000,000 too when
// BX_GRID_BENCH_MILLION is set, whose set-up takes a while): building the structure,
// media pages at the start and the end, a section's page by sort-key range at several
// depths, and the bucket function per row against SQLite's own strftime with
// 'localtime' over the same column in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/base/text_handler.h"
#include "core/db/queries/db.h"
#include "core/db/queries/open.h"
#include "core/db/repo/repo.h"
#include "core/db/repo/secret_store.h"
#include "core/utils/number/sort_order.h"

namespace brendolax::db {
namespace {

constexpr int64_t kPage = 100;
// The library's media spread evenly over ten years, newest last.
const base::Time kFirst = base::Time::FromUnix(1'420'070'400, 0, 3600);  // 2015-01-01
constexpr int64_t kSpanSeconds = int64_t{10} * 365 * 86400;

const base::Context& Ctx() {
  static const base::Context ctx = base::Context::Background();
  return ctx;
}

base::Logger Quiet() {
  return base::Logger(std::make_shared<base::TextHandler>(
      [](std::string_view) {}, std::make_shared<base::LevelVar>(base::kLevelError + 1)));
}

base::Time CaptureTime(int64_t i, int64_t media) {
  return kFirst.Add(base::seconds(i * (kSpanSeconds / media)));
}

// Rows 500 at a time by a hand-written statement, in one transaction; every size is a
// multiple of the batch.
base::Result<> BulkInsert(const Db& db, int64_t media) {
  constexpr int kBatch = 500;
  std::string sql =
      "INSERT INTO media (id, file_name, type, state, ts, sort_order, local_size) VALUES ";
  for (int i = 0; i < kBatch; ++i) sql += i == 0 ? "(?,?,?,1,?,?,?)" : ",(?,?,?,1,?,?,?)";
  return Tx(db, [&](const Db& tx) -> base::Result<> {
    std::vector<Arg> args;
    for (int64_t i = 0; i < media; ++i) {
      const int64_t id = i + 1;
      const base::Time ts = CaptureTime(i, media);
      for (Arg arg : {Arg(id), Arg("IMG_" + std::to_string(id) + ".jpg"), Arg(i % 5 == 0 ? 1 : 0),
                      Arg(ts), Arg(utils::CalculateOrder(ts, id)), Arg(1'000'000 + i % 7919)}) {
        args.push_back(std::move(arg));
      }
      if (args.size() == 6 * kBatch) {
        BX_TRY(tx.ExecContext(Ctx(), sql, Args(args)));
        args.clear();
      }
    }
    return base::Ok();
  });
}

// One library of `media` media per size, made once for the run.
class Library {
 public:
  explicit Library(int64_t media) : media_(media) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "bx-grid-bench-XXXXXX").string();
    dir_ = mkdtemp(pattern.data()) ? pattern : "";
    const std::string path = dir_ + "/data.sqlite";
    auto db = OpenDatabaseConnection(Ctx(), path, Quiet());
    if (!db || !db->Migrate() || !BulkInsert(*db, media)) return;
    db_.emplace(*db);
    repo_ = std::make_unique<Repo>(*db, Quiet(), LibrarySecretStore(path));
  }
  ~Library() {
    repo_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  Repo* repo() const { return repo_.get(); }
  const Db& db() const { return *db_; }
  int64_t media() const { return media_; }

 private:
  int64_t media_;
  std::string dir_;
  std::optional<Db> db_;
  std::unique_ptr<Repo> repo_;
};

const Library* LibraryOf(benchmark::State& state) {
  static std::map<int64_t, std::unique_ptr<Library>> libraries;
  auto& library = libraries[state.range(0)];
  if (!library) library = std::make_unique<Library>(state.range(0));
  if (!library->repo()) {
    state.SkipWithError("library set-up failed");
    return nullptr;
  }
  return library.get();
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10'000)->Arg(100'000);
  if (getenv("BX_GRID_BENCH_MILLION")) b->Arg(1'000'000);
  b->Unit(benchmark::kMillisecond);
}

void BM_GridStructure(benchmark::State& state) {
  const Library* library = LibraryOf(state);
  if (!library) return;
  for (auto _ : state) {
    auto rows = library->repo()->GetGridStructure(Ctx(), {}, "day");
    if (!rows) state.SkipWithError(rows.error().Message().c_str());
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_GridStructure)->Apply(Sizes);

void MediaPage(benchmark::State& state, bool at_end) {
  const Library* library = LibraryOf(state);
  if (!library) return;
  const int64_t offset = at_end ? library->media() - kPage : 0;
  for (auto _ : state) {
    auto page = library->repo()->GetGridQueryMediaPage(Ctx(), {}, offset, kPage);
    if (!page || page->size() != kPage) state.SkipWithError("short page");
    benchmark::DoNotOptimize(page);
  }
}
void BM_GridMediaPageStart(benchmark::State& state) { MediaPage(state, false); }
void BM_GridMediaPageEnd(benchmark::State& state) { MediaPage(state, true); }
BENCHMARK(BM_GridMediaPageStart)->Apply(Sizes);
BENCHMARK(BM_GridMediaPageEnd)->Apply(Sizes);

// Entries with their headers from the grid's start: the whole grid is numbered for it.
void BM_GridEntriesPageStart(benchmark::State& state) {
  const Library* library = LibraryOf(state);
  if (!library) return;
  for (auto _ : state) {
    auto page = library->repo()->GetGridEntriesPage(Ctx(), {}, "day", 0, kPage);
    if (!page || page->size() != kPage) state.SkipWithError("short page");
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_GridEntriesPageStart)->Apply(Sizes);

// The page of one local day, as the view model asks for a section: newest (depth 0),
// middle (50) and oldest (100) sections of the library.
void BM_GridSortRangePage(benchmark::State& state) {
  const Library* library = LibraryOf(state);
  if (!library) return;
  const int64_t i = (library->media() - 1) * (100 - state.range(1)) / 100;
  const base::CivilTime day = CaptureTime(i, library->media()).Local().Civil();
  const base::Time start =
      base::Time::FromCivil(day.year, day.month, day.day, 0, 0, 0, 0,
                            CaptureTime(i, library->media()).Local().OffsetSeconds());
  const int64_t from = utils::CalculateOrder(start, 0);
  const int64_t to = utils::CalculateOrder(start.Add(base::hours(24)), 0);
  for (auto _ : state) {
    auto page =
        library->repo()->GetGridQueryMediaPageInSortOrderRange(Ctx(), {}, from, to, 0, kPage);
    if (!page || page->empty()) state.SkipWithError("empty section");
    benchmark::DoNotOptimize(page);
  }
  state.SetLabel("depth " + std::to_string(state.range(1)) + "%");
}
BENCHMARK(BM_GridSortRangePage)
    ->ArgsProduct({{10'000, 100'000}, {0, 50, 100}})
    ->Unit(benchmark::kMicrosecond);
const bool kMillionSortRangePages = [] {
  if (getenv("BX_GRID_BENCH_MILLION")) {
    benchmark::RegisterBenchmark("BM_GridSortRangePage", BM_GridSortRangePage)
        ->ArgsProduct({{1'000'000}, {0, 50, 100}})
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

// The key of every row, counted so that no row is skipped; items per second is rows.
void KeyEveryRow(benchmark::State& state, const char* expr) {
  const Library* library = LibraryOf(state);
  if (!library) return;
  const std::string sql = std::string("SELECT COUNT(DISTINCT ") + expr + ") FROM media";
  for (auto _ : state) {
    int64_t keys = 0;
    auto read = library->db().QueryRowContext(Ctx(), sql).Scan(keys);
    if (!read || keys == 0) state.SkipWithError("no keys");
  }
  state.SetItemsProcessed(state.iterations() * library->media());
}
void BM_BucketFunctionPerRow(benchmark::State& state) {
  KeyEveryRow(state, "bx_grid_bucket(ts, 'day')");
}
void BM_StrftimePerRow(benchmark::State& state) {
  KeyEveryRow(state, "strftime('%Y-%m-%d', ts, 'localtime')");
}
BENCHMARK(BM_BucketFunctionPerRow)->Apply(Sizes);
BENCHMARK(BM_StrftimePerRow)->Apply(Sizes);

}  // namespace
}  // namespace brendolax::db
