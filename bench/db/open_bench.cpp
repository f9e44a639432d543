// Opening a library as the program starts: connection, options, verification of every
// recorded step (with the repository work the code steps do at each start).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/base/text_handler.h"
#include "core/db/queries/db.h"
#include "core/db/queries/open.h"

namespace brendolax::db {
namespace {

constexpr int kMedia = 100'000;

base::Logger Quiet() {
  return base::Logger(std::make_shared<base::TextHandler>(
      [](std::string_view) {}, std::make_shared<base::LevelVar>(base::kLevelError + 1)));
}

void Check(const base::Result<>& result, benchmark::State& state) {
  if (!result) state.SkipWithError(result.error().Message().c_str());
}

// A migrated library of kMedia media that all have their sizes: nothing to repair.
class Library {
 public:
  explicit Library(benchmark::State& state) {
    std::string pattern = (std::filesystem::temp_directory_path() / "bx-db-bench-XXXXXX").string();
    dir_ = mkdtemp(pattern.data()) ? pattern : "";
    auto db = OpenDatabaseConnection(base::Context::Background(), path(), Quiet());
    if (!db) {
      Check(db.error(), state);
      return;
    }
    Check(db->Migrate(), state);
    const Bytes meta_data(180, 0x2a), sha1(20, 0x11);
    Check(Tx(*db,
             [&](const Db& tx) -> base::Result<> {
               auto insert = BX_TRY(tx.PrepareContext(base::Context::Background(), R"sql(
                   INSERT INTO media (sha1, ts, remote_id, local_size, meta_data, type, state,
                     file_name, sort_order) VALUES (?, ?, ?, ?, ?, 0, 1, ?, ?))sql"));
               for (int i = 1; i <= kMedia; ++i) {
                 BX_TRY(insert.ExecContext(base::Context::Background(), sha1,
                                           base::Time::FromUnix(1'700'000'000 + i),
                                           std::to_string(1'000'000 + i), 3'000'000 + i, meta_data,
                                           "IMG_" + std::to_string(i) + ".jpg", int64_t{i}));
               }
               return base::Ok();
             }),
          state);
    Check(db->Close(), state);
  }
  ~Library() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string path() const { return dir_ + "/data.sqlite"; }

 private:
  std::string dir_;
};

// Made once for every benchmark of the run.
const Library& SharedLibrary(benchmark::State& state) {
  static const Library library(state);
  return library;
}

// Opens the library, runs `work` on it and closes it again, once per iteration.
template <class Work>
void OpenRunClose(benchmark::State& state, Work work) {
  const Library& library = SharedLibrary(state);
  for (auto _ : state) {
    auto db = OpenDatabaseConnection(base::Context::Background(), library.path(), Quiet());
    if (!db) {
      Check(db.error(), state);
      break;
    }
    Check(work(*db), state);
    Check(db->Close(), state);
  }
}

void BM_OpenAndVerifyLibrary(benchmark::State& state) {
  OpenRunClose(state, [](const Db& db) { return db.Migrate(); });
}
BENCHMARK(BM_OpenAndVerifyLibrary)->Unit(benchmark::kMillisecond);

// The share of the above that is opening alone.
void BM_OpenLibrary(benchmark::State& state) {
  OpenRunClose(state, [](const Db&) { return base::Ok(); });
}
BENCHMARK(BM_OpenLibrary)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brendolax::db
