// The export against the tools a user would reach for: its downloads of 16 media of
// 8 MiB from the fake on the loopback (rate, and peak memory per worker) against `curl`
// fetching the same objects four at a time through the same redirect (curl keeps them
// sealed, the export opens them too), and its link tree for 100,000 memberships against
// `cp -al` copying that same tree.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/db/repo/testing/repo_fixture.h"
#include "core/sharing/export.h"
#include "core/sharing/testing/export_fixture.h"
#include "peer.h"

namespace brendolax::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kExportMedia = 16;
constexpr int64_t kExportMediumBytes = int64_t{8} << 20;

// curl is timed once, ahead of the loop; the export then runs three times, each into a folder of
// its own.
void BM_ExportDownloadsFromLoopbackFake(benchmark::State& state) {
  sharing::testing::ExportFixture f;
  std::mt19937_64 random(42);
  std::string content(static_cast<size_t>(kExportMediumBytes), '\0');
  // curl gets as many parallel transfers as the export has workers. -L follows the redirect and -f
  // turns an HTTP error into a failure.
  std::string curl = "curl -s -f -L -Z --parallel-max " + std::to_string(sharing::kExportWorkers);
  const std::string curl_folder = f.root() + "/curl";
  fs::create_directory(curl_folder);
  for (int i = 0; i < kExportMedia; ++i) {
    for (char& byte : content) byte = static_cast<char>(random());
    const api::ID id = f.Serve({.name = "p" + std::to_string(i) + ".jpg", .content = content});
    // The quotes keep the shell from reading the & in the URL as an operator.
    curl += " -o " + curl_folder + "/" + std::to_string(i) + " '" + f.fake().BaseUrl() +
            "/api/v1/media/url?id=" + id.String() + "&rep=orig'";
  }
  // Pulled only after the last Serve, so that the library can learn of all the media before the
  // export reads it.
  f.Pull();
  const double curl_seconds = SecondsOfCommand(curl);

  double shortest = 0;
  int64_t peak_growth = 0;
  int run = 0;
  for (auto _ : state) {
    // A new folder for each run means no file of an earlier run is there to be found in place of a
    // download.
    const std::string target = f.root() + "/run-" + std::to_string(run++);
    fs::create_directory(target);
    const int64_t before = CurrentMemory();
    // Without the reset, a higher peak from the setup or an earlier run would be counted as growth
    // of this one.
    ResetPeakMemory();
    shortest = ShortestRun(shortest, [&] {
      auto report = f.exporter().ExportCtx(f.ctx(), target, f.observer());
      // A run that fetched fewer media would look faster than it is, so it ends the benchmark as
      // an error.
      if (!report || report->downloaded_ids.size() != kExportMedia) {
        state.SkipWithError(report ? "not every medium was downloaded"
                                   : report.error().Message().c_str());
      }
    });
    peak_growth = std::max(peak_growth, PeakMemory() - before);
    fs::remove_all(target);
  }
  // 16 media of 8 MiB are 134,217,728 bytes; at 0.5 s that gives about 268 MB/s, in units of 10^6
  // bytes, while the memory figure below is in MiB.
  const double bytes = static_cast<double>(kExportMedia * kExportMediumBytes);
  state.counters["MB_per_s"] = bytes / shortest / 1e6;
  state.counters["peak_MiB_per_worker"] =
      static_cast<double>(peak_growth) / sharing::kExportWorkers / (1 << 20);
  if (curl_seconds > 0) state.counters["ratio_vs_curl"] = shortest / curl_seconds;
}
BENCHMARK(BM_ExportDownloadsFromLoopbackFake)->Iterations(3)->Unit(benchmark::kMillisecond);

// 20,000 media, 200 collections along 10 folders, each medium in 5 of them.
constexpr int kTreeMedia = 20'000;
constexpr int kTreeCollections = 200;

void BM_LinkTreeOf100kMemberships(benchmark::State& state) {
  db::testing::RepoFixture library;
  library.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
               std::to_string(kTreeMedia) +
               ") INSERT INTO media (remote_id, type, state, file_name)"
               " SELECT i, 0, 1, 'IMG_' || i || '.JPG' FROM n");
  // Row 37, for example, becomes 'Trips|||7|||Album 37', so each of the 10 folders holds 20
  // albums.
  library.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
               std::to_string(kTreeCollections) +
               ") INSERT INTO collection (name, remote_id, updated_at)"
               " SELECT 'Trips|||' || (i % 10) || '|||Album ' || i, 'c' || i, '2026-01-01' FROM n");
  // Medium 1 joins collections 39, 79, 119, 159 and 199. Five for each of the 20,000 media make
  // the 100,000 memberships, 500 in each collection.
  library.Exec(
      "INSERT INTO collection_media (media_id, collection_id, updated_at)"
      " SELECT m.id, c.id, '2026-01-01' FROM media m JOIN collection c ON (m.id + c.id) % 40 = 0");
  base::testing::TempFolder folder;
  const std::string target = folder.Join("target");
  fs::create_directories(target + "/media");
  // One byte per file is enough, since the tree is made of links and the content is not copied.
  for (int i = 1; i <= kTreeMedia; ++i) {
    std::ofstream(target + "/media/" + std::to_string(i) + ".JPG") << 'x';
  }
  base::LogCapture quiet(base::kLevelError);
  // The fixture owns the repo, so the shared pointer gets a deleter that does nothing. `library`
  // and `quiet` are declared earlier and so outlive the exporter.
  const sharing::Exporter exporter(sharing::ExportServices{
      .repo = {&library.repo(), [](db::Repo*) {}},
      .translate = [](std::string_view key) { return std::string(key); },
      .logger = quiet.logger(),
  });
  sharing::testing::RecordingTaskObserver observer;
  const base::Context ctx = base::Context::Background();

  double ours = 0, peer = 0;
  for (auto _ : state) {
    // Only the tree is removed; the media folder stays, as the links are built from it again.
    fs::remove_all(target + "/collections");
    fs::create_directory(target + "/collections");
    ours = ShortestRun(ours, [&] {
      if (auto built = exporter.RestoreCollectionsCtx(ctx, target, observer); !built) {
        state.SkipWithError(built.error().Message().c_str());
      }
    });
    // If the destination still existed, cp would put the tree inside it as copy/collections
    // instead of creating it anew. It shares the temporary folder with the source because hard
    // links cannot cross file systems.
    fs::remove_all(folder.Join("copy"));
    peer = ShortestRun(peer, [&] {
      if (std::system(("cp -al " + target + "/collections " + folder.Join("copy")).c_str()) != 0) {
        state.SkipWithError("cp -al failed");
      }
    });
  }
  state.counters["ours_s"] = ours;
  state.counters["cp_al_s"] = peer;
  // Above 1 the export is the slower one: 3 s against 2 s gives 1.5.
  state.counters["ratio_vs_cp_al"] = ours / peer;
}
BENCHMARK(BM_LinkTreeOf100kMemberships)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brendolax::bench
