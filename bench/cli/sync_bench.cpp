// brendolax-cli sync of 200 photos, whole process, against the fake of the service on loopback:
// media per second and CPU seconds per medium (the program and every process it starts), for
// small photos and for twelve-megapixel ones, each a grainy photo with a sign. Every run must leave
// every photo confirmed and opening to its original. Only the sync is timed: the fake's start,
// the login (two key derivations) and the linking of the photos come before it.
//
// Beside it, in turns, the peer: with BX_SYNC_BENCH_PEER_CLI naming another build of the
// program (the one before a change), the same sync by that build; without it, the three
// vipsthumbnail runs that made a photo's sizes before they were rendered in process, for the
// same photos, on as many processes at once as the machine has cores. The photos are made on
// the first run and kept in the temporary folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/testing/cli_process.h"
#include "core/api/testing/test_account.h"
#include "core/base/format.h"
#include "core/base/testing/temp_folder.h"
#include "core/exec/cmd.h"
#include "core/ml/testing/text_page.h"
#include "core/upload/file_state.h"

namespace brendolax::cli {
namespace {

namespace fs = std::filesystem;

constexpr int kPhotos = 200;

struct PhotoSet {
  const char* name;
  int width, height;
};
constexpr PhotoSet kSmall = {"small", 640, 480};
constexpr PhotoSet kTwelveMegapixel = {"12mp", 4000, 3000};

// The set's photos, made once.
base::Result<std::vector<std::string>> EnsurePhotos(const PhotoSet& set) {
  const fs::path dir = fs::temp_directory_path() / "bx-sync-bench" / set.name;
  fs::create_directories(dir);
  std::vector<std::string> paths;
  for (int i = 0; i < kPhotos; ++i) {
    const std::string path = (dir / base::Sprintf("IMG_%04d.jpg", i)).string();
    if (!fs::exists(path)) {
      // A caption of its own makes every photo a medium of its own.
      BX_TRY(ml::testing::WritePhotoWithSign(path + ".part",
                                             base::Sprintf("Harbour walk, photo number %d", i),
                                             set.width, set.height));
      fs::rename(path + ".part", path);
    }
    paths.push_back(path);
  }
  return paths;
}

double ChildCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct SyncTiming {
  double wall = 0;
  double cpu = 0;
};

// One sync of every photo into a new library by `program`; its wall and CPU seconds.
base::Result<SyncTiming> SyncAll(const std::vector<std::string>& photos,
                                 const std::string& program) {
  base::testing::TempFolder folder;
  testing::LocalFakeService fake;
  const std::string dir = folder.Join("data");
  const std::vector<std::string> where = {"--directory", dir, "--environment", "LOCAL"};
  const auto& account = api::testing::TestAccount::Primary();
  if (testing::LoginThroughForm(account.email, account.password, "", where).status != 0) {
    return base::Error("the login failed");
  }
  const std::string library = dir + "/library";
  for (const std::string& photo : photos) {
    fs::create_hard_link(photo, library + "/" + fs::path(photo).filename().string());
  }
  // Linking touches each photo, and a photo touched moments ago is read only once it has
  // stood still: the photos stand still first, as photos a sync finds usually have.
  std::this_thread::sleep_for(upload::kFileSettleTime);
  std::vector<std::string> args = {"sync"};
  args.insert(args.end(), where.begin(), where.end());
  const double cpu_before = ChildCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  const testing::CliResult run = testing::RunCli(program, args);
  const SyncTiming timing{
      .wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
      .cpu = ChildCpuSeconds() - cpu_before};
  if (run.status != 0) {
    return base::Errorf("%s sync failed with %d: %s%s", program, run.status, run.err,
                        run.out.substr(run.out.size() - std::min<size_t>(run.out.size(), 2000)));
  }
  const std::string opened = fake.Ask("originals " + library);
  if (opened != base::Sprintf("opened %d of %d", kPhotos, kPhotos)) {
    return base::Errorf("not every photo reached the service: %s", opened);
  }
  return timing;
}

double Median(std::vector<double> runs) {
  if (runs.empty()) return 0;
  const auto middle = runs.begin() + static_cast<std::ptrdiff_t>(runs.size() / 2);
  std::nth_element(runs.begin(), middle, runs.end());
  return *middle;
}

// The upload set of every photo made by vipsthumbnail, one process per size.
void RenderWithTool(const std::vector<std::string>& photos, const std::string& out) {
  std::atomic<size_t> next = 0;
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t) {
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < photos.size();) {
        for (const char* size : {"1920x1440", "x250", "250x250"}) {
          std::vector<std::string> args = {photos[i]};
          if (std::string_view(size) == "250x250")
            args.insert(args.end(), {"--smartcrop", "attention"});
          args.insert(args.end(),
                      {"-s", size, "-o", base::Sprintf("%s/%d-%s.webp[Q=85]", out, i, size)});
          (void)exec::Command("vipsthumbnail", args).CombinedOutput();
        }
      }
    });
  }
  for (std::thread& w : workers) w.join();
}

void BM_SyncPhotos(benchmark::State& state, const PhotoSet& set) {
  const auto photos = EnsurePhotos(set);
  if (!photos) return state.SkipWithError(photos.error().Message().c_str());
  const char* peer_cli = std::getenv("BX_SYNC_BENCH_PEER_CLI");
  base::testing::TempFolder tool_out;
  std::vector<double> wall, cpu, peer_wall, peer_cpu;
  // The peer goes first every other round, so that neither side always finds the caches as
  // the other left them.
  const auto ours = [&]() -> base::Result<> {
    const SyncTiming t = BX_TRY(SyncAll(*photos, testing::CliBinary()));
    wall.push_back(t.wall);
    cpu.push_back(t.cpu);
    return base::Ok();
  };
  const auto peer = [&]() -> base::Result<> {
    if (!peer_cli) {
      const auto start = std::chrono::steady_clock::now();
      RenderWithTool(*photos, tool_out.path());
      peer_wall.push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      return base::Ok();
    }
    const SyncTiming t = BX_TRY(SyncAll(*photos, peer_cli));
    peer_wall.push_back(t.wall);
    peer_cpu.push_back(t.cpu);
    return base::Ok();
  };
  for (auto _ : state) {
    const bool peer_first = wall.size() % 2;
    base::Result<> first = peer_first ? peer() : ours();
    base::Result<> second = first ? (peer_first ? ours() : peer()) : first;
    if (!second) return state.SkipWithError(second.error().Message().c_str());
  }
  state.counters["ours_s"] = Median(wall);
  state.counters["peer_s"] = Median(peer_wall);
  state.counters["ratio"] = Median(wall) / Median(peer_wall);
  state.counters["media_per_s"] = kPhotos / Median(wall);
  state.counters["cpu_s_per_medium"] = Median(cpu) / kPhotos;
  if (peer_cli) {
    state.counters["peer_media_per_s"] = kPhotos / Median(peer_wall);
    state.counters["peer_cpu_s_per_medium"] = Median(peer_cpu) / kPhotos;
  }
  double load[1] = {0};
  if (::getloadavg(load, 1) == 1) state.counters["load"] = load[0];
}

BENCHMARK_CAPTURE(BM_SyncPhotos, small, kSmall)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_SyncPhotos, twelve_megapixel, kTwelveMegapixel)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace
}  // namespace brendolax::cli
