// The whole timeline as a list of items, for libraries of 10,000 and 100,000
// media, beside the same statement stepped through sqlite3 alone (every column
// read): the difference is what the repository's decoding and the mapping to
// items cost.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "core/db/queries/medium_columns.h"
#include "core/library/media_reads.h"
#include "core/library/testing/library_fixture.h"

namespace brendolax::library {
namespace {

// Times one read two ways over a generated library: through MediaReads, and through a second,
// plain sqlite3 connection to the fixture's database file. Each case fills its library before the
// loop and counts rows as items, so the rates compare directly. The state filter drops none of the
// generated rows, whose states are 1 and -5.
constexpr const char *kTimeline = BX_MEDIUM_SELECT
    " from media WHERE state <= 1 AND hidden = 0 AND NOT "
    "from_share ORDER BY sort_order DESC";

// A logged-in library of `n` media: every tenth a video, a fifth not yet
// uploaded.
std::unique_ptr<testing::LibraryFixture> Library(int64_t n) {
  auto f = std::make_unique<testing::LibraryFixture>();
  f->LogIn();
  // The recursion yields 1 to n. Row 10, for example, gets type 1, state -5, sort_order 10 and
  // local_size 1010; as multiples of ten are also multiples of five, every video is among those
  // not uploaded.
  f->db().Exec(
      "WITH RECURSIVE i(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM i WHERE n "
      "< " +
      std::to_string(n) +
      ") INSERT INTO media(id, file_name, local_reference, ts, type, state, "
      "sort_order, "
      "local_size, updated_at) SELECT n, 'IMG_' || n || '.jpg', '/photos/IMG_' "
      "|| n || '.jpg', "
      "'2024-03-01T10:00:00Z', CASE WHEN n % 10 = 0 THEN 1 ELSE 0 END, "
      "CASE WHEN n % 5 = 0 THEN -5 ELSE 1 END, n, 1000 + n, "
      "'2024-03-01T10:00:00Z' FROM i");
  return f;
}

// Asks SQLite itself for the path of the main database, so that another connection can open the
// same file.
std::string FileOf(testing::LibraryFixture &f) {
  std::string path;
  (void)f.db()
      .db()
      .QueryRowContext(base::Context::Background(),
                       "SELECT file FROM pragma_database_list WHERE name = 'main'")
      .Scan(path);
  return path;
}

void BM_GetMediaTimeline(benchmark::State &state) {
  auto f = Library(state.range(0));
  MediaReads reads(f->parts());
  for (auto _ : state) {
    auto items = reads.GetMedia("");
    if (!items) state.SkipWithError(items.error().Message().c_str());
    benchmark::DoNotOptimize(items);
  }
  // Counts rows, not calls: 3 iterations over 10,000 media make 30,000 items.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GetMediaTimeline)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_Sqlite3Timeline(benchmark::State &state) {
  auto f = Library(state.range(0));
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(FileOf(*f).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    state.SkipWithError("open failed");
  }
  sqlite3_stmt *stmt = nullptr;
  // Prepared once, outside the loop, so parsing and planning are not timed. If opening or
  // preparing fails, stmt stays null and the checks below pass over it.
  if (db && sqlite3_prepare_v2(db, kTimeline, -1, &stmt, nullptr) != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(db));
  }
  for (auto _ : state) {
    int64_t rows = 0;
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        // The blob is fetched before its length, because fetching it may convert the value and so
        // change the byte count.
        benchmark::DoNotOptimize(sqlite3_column_blob(stmt, c));
        benchmark::DoNotOptimize(sqlite3_column_bytes(stmt, c));
      }
      ++rows;
    }
    // Rewinds the statement so the next iteration runs the query from its first row.
    if (stmt) sqlite3_reset(stmt);
    benchmark::DoNotOptimize(rows);
  }
  // Must precede the close, which SQLite refuses while a statement is open; both calls accept
  // null.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Sqlite3Timeline)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brendolax::library
