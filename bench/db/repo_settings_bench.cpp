// Settings read on hot paths (feature flags, cursors, grid settings) from many threads at
// once: the repository's cache against a map behind a std::shared_mutex, the usual
// alternative, whose readers all write the lock's one counter.
#include <benchmark/benchmark.h>

#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "bench/db/repo_bench_library.h"

namespace brendolax::db {
namespace {

constexpr const char* kKeys[] = {"feature_face_recognition", "gridGrouping", "remoteMediaCursor",
                                 "backupVideos"};

void BM_CachedSettingRead(benchmark::State& state) {
  static RepoBenchLibrary library;
  Repo* repo = library.repo();
  if (!repo) {
    state.SkipWithError("no library");
    return;
  }
  const base::Context ctx;
  if (state.thread_index() == 0) {
    (void)repo->SetSetting(ctx, "feature_face_recognition", "true");
    (void)repo->SetSetting(ctx, "remoteMediaCursor", "cursor-0123456789");
  }
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(repo->GetSetting(ctx, kKeys[i++ % 4]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CachedSettingRead)->Threads(1)->Threads(8)->UseRealTime();

void BM_SharedMutexMapRead(benchmark::State& state) {
  static std::shared_mutex mu;
  static const std::map<std::string, std::optional<std::string>, std::less<>> map = {
      {"feature_face_recognition", "true"},
      {"gridGrouping", "month"},
      {"remoteMediaCursor", "cursor-0123456789"},
      {"backupVideos", "true"}};
  size_t i = 0;
  for (auto _ : state) {
    std::shared_lock lock(mu);
    auto it = map.find(std::string_view(kKeys[i++ % 4]));
    benchmark::DoNotOptimize(it == map.end() ? std::nullopt : it->second);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SharedMutexMapRead)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
}  // namespace brendolax::db
