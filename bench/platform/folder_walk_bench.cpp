// A walk of a watched folder of 100,000 files against find over the same tree, in one
// run: our own walk alone against a plain listing, and the scan built on it (file times,
// items, sort, live-photo names) against a listing that examines every file. The tree is made on
// the first run in the temporary folder and kept for the runs after it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/format.h"
#include "core/exec/cmd.h"
#include "core/platform/desktop/folder_walk.h"
#include "core/platform/directory_walk.h"
#include "quiet_logger.h"

namespace brendolax::platform {
namespace {

namespace fs = std::filesystem;

constexpr int kTopFolders = 20;
constexpr int kSubFolders = 50;
constexpr int kFilesPerFolder = 100;
constexpr int kFiles = kTopFolders * kSubFolders * kFilesPerFolder;
constexpr const char* kExtensions[] = {"jpg", "jpg", "heic", "jpg", "mov",
                                       "jpg", "png", "mp4",  "jpg", "txt"};

// The tree: 20 folders of 50 folders of 100 empty files, nine in ten of them media.
const std::string& Tree() {
  static const std::string root = [] {
    const std::string path = (fs::temp_directory_path() / "bx-folder-walk-100000").string();
    const std::string done = path + "/.complete";
    if (fs::exists(done)) return path;
    fs::remove_all(path);
    for (int top = 0; top < kTopFolders; ++top) {
      for (int sub = 0; sub < kSubFolders; ++sub) {
        const std::string folder = base::Sprintf("%s/%02d/%02d", path, top, sub);
        fs::create_directories(folder);
        for (int i = 0; i < kFilesPerFolder; ++i) {
          const std::string file = base::Sprintf("%s/p%03d.%s", folder, i, kExtensions[i % 10]);
          close(open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        }
      }
    }
    close(open(done.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    return path;
  }();
  return root;
}

// find lists every file; with a time test it also examines each one, as the scan does,
// and lists none of them.
void BM_Find(benchmark::State& state) {
  const std::string& root = Tree();
  const bool timed = state.range(0) != 0;
  std::vector<std::string> args = {root, "-type", "f"};
  if (timed) args.insert(args.end(), {"-newermt", "2100-01-01"});
  // One line per file, the marker of a complete tree among them.
  const int64_t lines = timed ? 0 : kFiles + 1;
  for (auto _ : state) {
    const std::string listing = exec::Command("/usr/bin/find", args).Output().value();
    if (std::count(listing.begin(), listing.end(), '\n') != lines) {
      state.SkipWithError("find listed another tree");
    }
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_Find)->ArgName("timed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WalkDirectory(benchmark::State& state) {
  const std::string& root = Tree();
  for (auto _ : state) {
    int64_t files = 0;
    const base::Result<> walked =
        WalkDirectory(root, {.file =
                                 [&](const std::string& path) {
                                   benchmark::DoNotOptimize(path.data());
                                   ++files;
                                   return base::Ok();
                                 },
                             .failed = [](const std::string&, const base::Error&) {}});
    if (!walked || files != kFiles + 1) state.SkipWithError("the walk listed another tree");
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_WalkDirectory)->Unit(benchmark::kMillisecond)->UseRealTime();

// Since the epoch every media file becomes an item; since the future each costs its
// time check only.
void BM_ScanFolder(benchmark::State& state) {
  const std::string& root = Tree();
  const base::Time since =
      state.range(0) ? base::Time::FromUnix(0) : base::Time::Now().Add(base::hours(24 * 365));
  for (auto _ : state) {
    const FolderWalk walk =
        ScanSupportedFilesWithPaginationAndSort(QuietLogger(), root, since).value();
    benchmark::DoNotOptimize(walk.items.data());
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ScanFolder)
    ->ArgName("all_new")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace brendolax::platform
