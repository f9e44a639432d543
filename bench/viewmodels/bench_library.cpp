/*
 * Builds the database that the view-model benchmarks read, and opens further connections to it. A
 * library is set up in one pass: a temporary folder, a migrated database filled by a single
 * statement, then the repository layers stacked on the connection. Finished libraries stay in a
 * map keyed by size, so benchmarks that ask for the same size share one database and whatever they
 * change in it.
 */
#include "bench/viewmodels/bench_library.h"

#include <stdlib.h>

#include <filesystem>

#include "core/base/text_handler.h"
#include "core/db/queries/open.h"
#include "core/db/repo/secret_store.h"

namespace brendolax::viewmodels::bench {

namespace {

constexpr int64_t kFirstUnix = 1'420'070'400;  // 2015-01-01T00:00:00Z
// Divided by the media count to give whole seconds between media: 315,360,000 / 100,000 gives
// 3153, so the last of 100,000 falls just inside the span. The count must not be zero.
constexpr int64_t kSpanSeconds = int64_t{10} * 365 * 86400;

// Every medium in one statement: ids 1…n, newest last, the sort key made as the
// repository makes it (seconds since 1900 above the id's 30 bits).
constexpr std::string_view kFillLibrary =
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?1)\n"
    "INSERT INTO media (id, file_name, type, state, ts, sort_order, local_size)\n"
    "SELECT i + 1, 'IMG_' || (i + 1) || '.jpg', CASE WHEN i % 5 = 0 THEN 1 ELSE 0 END, 1,\n"
    "  strftime('%Y-%m-%d %H:%M:%S', ?2 + i * ?3, 'unixepoch') || '+00:00',\n"
    "  ((?2 + i * ?3 + 2208988800) << 30) | (i + 1), 1000000 + i % 7919\n"
    "FROM n";

}  // namespace

base::Logger Quiet() {
  auto silent = std::make_shared<base::LevelVar>(base::kLevelError + 1);
  return base::Logger(std::make_shared<base::TextHandler>([](std::string_view) {}, silent));
}

Library::Library(int64_t media) : media_(media) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "bx-viewmodels-bench-XXXXXX").string();
  dir_ = mkdtemp(pattern.data()) ? pattern : "";
  path_ = dir_ + "/data.sqlite";
  auto db = db::OpenDatabaseConnection(Ctx(), path_, Quiet());
  if (!db || !db->Migrate() ||
      !db->ExecContext(Ctx(), kFillLibrary, media, kFirstUnix, kSpanSeconds / media) ||
      !db->ExecContext(Ctx(), "PRAGMA wal_checkpoint(TRUNCATE)")) {
    // Leaves reader_ null, which is how ok() reports the failure; it is built last, so a non-null
    // reader means the layers below it exist.
    return;
  }
  db_.emplace(*db);
  repo_ = std::make_unique<db::Repo>(*db, Quiet(), db::LibrarySecretStore(path_));
  grid_repo_ = std::make_unique<RepoGridRepository>(*repo_);
  reader_ = std::make_unique<GridReader>(*grid_repo_, *translations_, Quiet(), base::SystemClock());
}

Library::~Library() {
  // Layers go in reverse order of construction, since each was built over the one below; the
  // connection closes before its folder is deleted.
  reader_.reset();
  grid_repo_.reset();
  repo_.reset();
  if (db_) (void)db_->Close();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

const GridStructure* Library::Structure(const std::string& grouping) {
  // A failed load leaves a null entry, so the next call tries again.
  auto& structure = structures_[grouping];
  if (!structure) {
    auto loaded = reader_->LoadStructure(Ctx(), {}, grouping);
    if (!loaded) return nullptr;
    structure = std::make_unique<GridStructure>(std::move(*loaded));
  }
  return structure.get();
}

OpenedAnew::OpenedAnew(const std::string& path) {
  auto db = db::OpenDatabaseConnection(Ctx(), path, Quiet());
  if (!db) return;
  db_.emplace(*db);
  repo_ = std::make_unique<db::Repo>(*db, Quiet(), db::LibrarySecretStore(path));
  grid_repo_ = std::make_unique<RepoGridRepository>(*repo_);
}

OpenedAnew::~OpenedAnew() {
  // Only the connection is released here; the file belongs to the Library.
  grid_repo_.reset();
  repo_.reset();
  if (db_) (void)db_->Close();
}

Library* LibraryOf(benchmark::State& state, int64_t media) {
  static std::map<int64_t, std::unique_ptr<Library>> libraries;
  auto& library = libraries[media];
  if (!library) library = std::make_unique<Library>(media);
  // A library that failed stays in the map, so later benchmarks of that size skip too, without
  // another attempt.
  if (!library->ok()) {
    state.SkipWithError("library set-up failed");
    return nullptr;
  }
  return library.get();
}

}  // namespace brendolax::viewmodels::bench
