// The media cache at library scale: stores of 20 KB thumbnails into an access table that
// already holds 10,000 or 100,000 rows (each store records its row and reads the table's
// total), and a hit read through the access cache against reading the same file plainly.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/db/repo_bench_library.h"
#include "core/base/io.h"
#include "core/base/text_handler.h"
#include "core/cache/access_cache.h"

namespace brendolax::cache {
namespace {

constexpr size_t kThumbBytes = 20 * 1024;

base::Logger Quiet() {
  return base::Logger(std::make_shared<base::TextHandler>(
      [](std::string_view) {}, std::make_shared<base::LevelVar>(base::kLevelError + 1)));
}

class BenchCache {
 public:
  // A table of `rows` "250h" rows of 5 KB each, well below the limit.
  explicit BenchCache(int64_t rows) {
    std::string pattern = (std::filesystem::temp_directory_path() / "bx-cache-bench-XXXXXX").string();
    dir_ = mkdtemp(pattern.data()) ? pattern : "";
    auto files = NewFileSystemCache(dir_ + "/cache");
    if (!library_.repo() || !files) return;
    auto filled = library_.db().ExecContext(
        base::Context::Background(),
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
        " INSERT INTO cache_access_stat (type, reference, part, size, accessed_at, extension)"
        " SELECT 20, i, -1, 5000, i, 'webp' FROM n",
        rows);
    if (!filled) return;
    std::shared_ptr<db::Repo> repo(library_.repo(), [](db::Repo*) {});
    cache_ = NewAccessCache(repo, *files, Quiet());
  }
  ~BenchCache() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  // Null when the library or the cache could not be made.
  AccessCache* cache() const { return cache_.get(); }

 private:
  db::RepoBenchLibrary library_;
  std::string dir_;
  std::shared_ptr<AccessCache> cache_;
};

void BM_Store(benchmark::State& state) {
  const int64_t rows = state.range(0);
  BenchCache bench(rows);
  if (!bench.cache()) return state.SkipWithError("cannot make the cache");
  const std::vector<uint8_t> thumb(kThumbBytes, 0x5a);
  int64_t id = rows;
  for (auto _ : state) {
    if (!PutByteSlice(*bench.cache(), thumb, NewPhotoRepKey("250h", ++id))) {
      return state.SkipWithError("store failed");
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Store)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_HitThroughAccessCache(benchmark::State& state) {
  BenchCache bench(10'000);
  if (!bench.cache()) return state.SkipWithError("cannot make the cache");
  const Key key = NewPhotoRepKey("250h", 1);
  if (!PutByteSlice(*bench.cache(), std::vector<uint8_t>(kThumbBytes, 0x5a), key)) {
    return state.SkipWithError("store failed");
  }
  for (auto _ : state) {
    auto bytes = GetByteSlice(*bench.cache(), key);
    if (!bytes) return state.SkipWithError("read failed");
    benchmark::DoNotOptimize(bytes->data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HitThroughAccessCache)->Unit(benchmark::kMicrosecond);

// The peer of the hit: the same file read whole, with no lookup and no access record.
void BM_PlainFileRead(benchmark::State& state) {
  BenchCache bench(10'000);
  if (!bench.cache()) return state.SkipWithError("cannot make the cache");
  const Key key = NewPhotoRepKey("250h", 1);
  if (!PutByteSlice(*bench.cache(), std::vector<uint8_t>(kThumbBytes, 0x5a), key)) {
    return state.SkipWithError("store failed");
  }
  const std::string path = bench.cache()->Reference(key);
  std::vector<uint8_t> buffer(64 * 1024);
  for (auto _ : state) {
    auto reader = base::FileReader::Open(path);
    if (!reader) return state.SkipWithError("open failed");
    while (true) {
      auto n = reader->Read(buffer);
      if (!n || *n == 0) break;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainFileRead)->Unit(benchmark::kMicrosecond);

// What the worker pays for a hit before telling its observer: the presence check and
// the path.
void BM_WorkerHitCheck(benchmark::State& state) {
  BenchCache bench(10'000);
  if (!bench.cache()) return state.SkipWithError("cannot make the cache");
  const Key key = NewPhotoRepKey("150sq", 1);
  if (!PutByteSlice(*bench.cache(), std::vector<uint8_t>(kThumbBytes, 0x5a), key)) {
    return state.SkipWithError("store failed");
  }
  for (auto _ : state) {
    if (!bench.cache()->Has(key)) return state.SkipWithError("miss");
    benchmark::DoNotOptimize(bench.cache()->Reference(key));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorkerHitCheck)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brendolax::cache
