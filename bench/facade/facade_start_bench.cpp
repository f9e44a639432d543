// The start and the close of the facade, offline, on a fresh library and on a migrated
// library of 100,000 media, against opening the same database with the sqlite3 shell, and
// the start on the library of 100,000 against the start on an empty migrated library,
// side by side.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/peer_ratio.h"
#include "core/base/text_handler.h"
#include "core/db/queries/db.h"
#include "core/db/queries/open.h"
#include "core/facade/brendolax_core.h"
#include "core/platform/desktop/desktop_platform.h"
#include "core/utils/number/sort_order.h"

namespace brendolax::facade {
namespace {

constexpr int kMedia = 100'000;
// Nothing listens there: the crash upload and every request fail at once.
constexpr std::string_view kOffline = "http://127.0.0.1:1";

base::Logger Quiet() {
  return base::Logger(std::make_shared<base::TextHandler>(
      [](std::string_view) {}, std::make_shared<base::LevelVar>(base::kLevelError + 1)));
}

void Check(const base::Result<>& result, benchmark::State& state) {
  if (!result) state.SkipWithError(result.error().Message().c_str());
}

class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "bx-facade-bench-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::shared_ptr<platform::DesktopPlatform> HostOf(const std::string& folder) {
  return platform::NewDesktopPlatform("bench", folder, Quiet(), true);
}

// Builds the facade over the host and closes it again.
base::Result<> StartAndClose(const std::shared_ptr<platform::DesktopPlatform>& host) {
  app::CoreOptions options;
  options.logger = Quiet();
  options.base_url = std::string(kOffline);
  auto facade = BX_TRY(NewBrendolaxCore(host, options));
  return facade->Close();
}

// A library the facade made once, then filled with kMedia uploaded media whose rows need
// no repair at a start (their hash and sort key are in place).
class Library {
 public:
  explicit Library(benchmark::State& state, int media = kMedia) : host_(HostOf(dir_.path())) {
    Check(StartAndClose(host_), state);
    if (media == 0) return;
    auto db = db::OpenDatabaseConnection(base::Context::Background(), path(), Quiet());
    if (!db) {
      Check(db.error(), state);
      return;
    }
    const db::Bytes meta_data(180, 0x2a), sha1(20, 0x11);
    Check(db::Tx(*db,
                 [&](const db::Db& tx) -> base::Result<> {
                   auto insert = BX_TRY(tx.PrepareContext(base::Context::Background(), R"sql(
                   INSERT INTO media (id, sha1, xxh3, ts, remote_id, local_size, meta_data, type,
                     state, file_name, sort_order) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 1, ?, ?))sql"));
                   for (int64_t id = 1; id <= media; ++id) {
                     const base::Time taken = base::Time::FromUnix(1'700'000'000 + id);
                     BX_TRY(insert.ExecContext(base::Context::Background(), id, sha1, id, taken,
                                               std::to_string(1'000'000 + id), 3'000'000 + id,
                                               meta_data, "IMG_" + std::to_string(id) + ".jpg",
                                               utils::CalculateOrder(taken, id)));
                   }
                   return base::Ok();
                 }),
          state);
    Check(db->Close(), state);
  }

  const std::shared_ptr<platform::DesktopPlatform>& host() const { return host_; }
  std::string path() const { return dir_.path() + "/data.sqlite"; }

 private:
  TempDir dir_;
  std::shared_ptr<platform::DesktopPlatform> host_;
};

const Library& SharedLibrary(benchmark::State& state) {
  static const Library library(state);
  return library;
}

void BM_StartAndCloseOnMigratedLibrary(benchmark::State& state) {
  const Library& library = SharedLibrary(state);
  for (auto _ : state) Check(StartAndClose(library.host()), state);
}
BENCHMARK(BM_StartAndCloseOnMigratedLibrary)->Unit(benchmark::kMillisecond);

// The start on the library of 100,000 media and on an empty one the facade made, in turns:
// "beyond_empty_ms" is what the media add to a start.
void BM_StartAgainstEmptyLibrary(benchmark::State& state) {
  const Library& library = SharedLibrary(state);
  static const Library empty(state, 0);
  bench::PeerRatio ratio;
  for (auto _ : state) {
    ratio.Round([&] { Check(StartAndClose(library.host()), state); },
                [&] { Check(StartAndClose(empty.host()), state); });
  }
  ratio.Report(state);
  state.counters["beyond_empty_ms"] = (state.counters["ours_s"] - state.counters["peer_s"]) * 1000;
}
BENCHMARK(BM_StartAgainstEmptyLibrary)->Unit(benchmark::kMillisecond)->Iterations(21);

void BM_StartAndCloseOnFreshLibrary(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = std::make_unique<TempDir>();
    auto host = HostOf(dir->path());
    state.ResumeTiming();
    Check(StartAndClose(host), state);
    state.PauseTiming();
    host.reset();
    dir.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartAndCloseOnFreshLibrary)->Unit(benchmark::kMillisecond);

// The floor: a process that opens the same database and runs one statement.
void BM_Sqlite3SelectOne(benchmark::State& state) {
  const Library& library = SharedLibrary(state);
  const std::string command = "sqlite3 '" + library.path() + "' 'select 1' >/dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 failed");
  }
}
BENCHMARK(BM_Sqlite3SelectOne)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brendolax::facade
