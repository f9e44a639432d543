// A walk of a watched folder of 100,000 files against find over the same tree, in one
// run: our own walk alone against a plain listing, the scan built on it (file times,
// items, sort, live-photo names) against a listing that examines every file, and the
// scan for new items as a program of its own against find printing each file's times,
// both timed from outside.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/exec/cmd.h"
#include "core/platform/desktop/folder_walk.h"
#include "core/platform/directory_walk.h"
#include "quiet_logger.h"
#include "walk_tree.h"

namespace brendolax::platform {
namespace {

// find lists every file; with a time test it also examines each one, as the scan does,
// and lists none of them.
void BM_Find(benchmark::State& state) {
  const std::string& root = WalkTree();
  const bool timed = state.range(0) != 0;
  std::vector<std::string> args = {root, "-type", "f"};
  if (timed) args.insert(args.end(), {"-newermt", "2100-01-01"});
  // One line per file, the marker of a complete tree among them.
  const int64_t lines = timed ? 0 : kWalkFiles + 1;
  for (auto _ : state) {
    const std::string listing = exec::Command("/usr/bin/find", args).Output().value();
    if (std::count(listing.begin(), listing.end(), '\n') != lines) {
      state.SkipWithError("find listed another tree");
    }
  }
  state.SetItemsProcessed(state.iterations() * kWalkFiles);
}
BENCHMARK(BM_Find)->ArgName("timed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WalkDirectory(benchmark::State& state) {
  const std::string& root = WalkTree();
  for (auto _ : state) {
    int64_t files = 0;
    const base::Result<> walked =
        WalkDirectory(root, {.file =
                                 [&](const std::string& path, const struct statx*) {
                                   benchmark::DoNotOptimize(path.data());
                                   ++files;
                                   return base::Ok();
                                 },
                             .failed = [](const std::string&, const base::Error&) {}});
    if (!walked || files != kWalkFiles + 1) state.SkipWithError("the walk listed another tree");
  }
  state.SetItemsProcessed(state.iterations() * kWalkFiles);
}
BENCHMARK(BM_WalkDirectory)->Unit(benchmark::kMillisecond)->UseRealTime();

// Since the epoch every media file becomes an item; since the future each costs its
// time check only.
void BM_ScanFolder(benchmark::State& state) {
  const std::string& root = WalkTree();
  const base::Time since =
      state.range(0) ? base::Time::FromUnix(0) : base::Time::Now().Add(base::hours(24 * 365));
  for (auto _ : state) {
    const FolderWalk walk =
        ScanSupportedFilesWithPaginationAndSort(QuietLogger(), root, since).value();
    benchmark::DoNotOptimize(walk.items.data());
  }
  state.SetItemsProcessed(state.iterations() * kWalkFiles);
}
BENCHMARK(BM_ScanFolder)
    ->ArgName("all_new")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The milliseconds a program takes from its start to its end, and its output lines.
double TimedRun(const std::string& path, const std::vector<std::string>& args, int64_t lines,
                benchmark::State& state) {
  const auto start = std::chrono::steady_clock::now();
  const base::Result<std::string> output = exec::Command(path, args).Output();
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  if (!output) {
    state.SkipWithError((path + ": " + output.error().Message()).c_str());
  } else if (std::count(output->begin(), output->end(), '\n') != lines) {
    state.SkipWithError((path + " listed another tree").c_str());
  }
  return took.count();
}

// Every file of the tree new: our scan's program against find printing the times of each
// file, run in turn (which starts first alternates). The ratio is our median time over
// find's. Each side also lists an empty folder, which times its start alone: ours loads
// the shared libraries of the whole platform package.
void BM_ScanNewItemsAgainstFind(benchmark::State& state) {
  namespace fs = std::filesystem;
  const std::string& root = WalkTree();
  const std::string data = (fs::temp_directory_path() / "bx-scan-new-items").string();
  const std::string empty = data + "/empty";
  fs::create_directories(empty);
  const std::string scan = std::string(BX_BENCH_PROCESSES) + "/scan_new_items";
  const auto find_args = [](const std::string& folder) {
    return std::vector<std::string>{folder, "-type", "f", "-printf", "%T@ %C@ %p\n"};
  };
  std::vector<double> ours, theirs, our_start, their_start;
  for (auto _ : state) {
    const bool find_first = ours.size() % 2 == 1;
    if (find_first)
      theirs.push_back(TimedRun("/usr/bin/find", find_args(root), kWalkFiles + 1, state));
    ours.push_back(TimedRun(scan, {root}, kWalkMedia, state));
    if (!find_first)
      theirs.push_back(TimedRun("/usr/bin/find", find_args(root), kWalkFiles + 1, state));
    our_start.push_back(TimedRun(scan, {empty}, 0, state));
    their_start.push_back(TimedRun("/usr/bin/find", find_args(empty), 0, state));
  }
  state.counters["ours_ms"] = Median(ours);
  state.counters["find_ms"] = Median(theirs);
  state.counters["ratio"] = Median(ours) / Median(theirs);
  state.counters["ours_start_ms"] = Median(our_start);
  state.counters["find_start_ms"] = Median(their_start);
  state.counters["ratio_past_start"] =
      (Median(ours) - Median(our_start)) / (Median(theirs) - Median(their_start));
}
BENCHMARK(BM_ScanNewItemsAgainstFind)->Iterations(21)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace brendolax::platform
