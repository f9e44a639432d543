// The media cache at library scale, each path against its peer: stores of 20 KB thumbnails
// into an access table that already holds 10,000 or 100,000 rows, against writing a
// temporary file and renaming it; a hit read through the access cache, against reading
// the same file plainly.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/db/repo_bench_library.h"
#include "bench/peer_ratio.h"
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
    std::string pattern =
        (std::filesystem::temp_directory_path() / "bx-cache-bench-XXXXXX").string();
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
  const std::string& dir() const { return dir_; }

 private:
  db::RepoBenchLibrary library_;
  std::string dir_;
  std::shared_ptr<AccessCache> cache_;
};

// Each round stores a new 20 KB thumbnail, against writing the same bytes to a temporary
// file beside a new name in a folder of its own and renaming it there.
void BM_StoreAgainstTempAndRename(benchmark::State& state) {
  const int64_t rows = state.range(0);
  BenchCache bench(rows);
  if (!bench.cache()) return state.SkipWithError("cannot make the cache");
  const std::vector<uint8_t> thumb(kThumbBytes, 0x5a);
  const std::string peer_dir = bench.dir() + "/peer";
  std::filesystem::create_directory(peer_dir);
  bench::PeerRatio ratio;
  int64_t id = rows;
  bool failed = false;
  for (auto _ : state) {
    ++id;
    ratio.Round(
        [&] { failed |= !PutByteSlice(*bench.cache(), thumb, NewPhotoRepKey("250h", id)); },
        [&] {
          const std::string path = fmt::format("{}/{:06d}.webp", peer_dir, id);
          const std::string temp = path + ".tmp";
          const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
          failed |= fd < 0 || ::write(fd, thumb.data(), thumb.size()) != ssize_t(thumb.size());
          failed |= ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0;
        });
    if (failed) return state.SkipWithError("store failed");
  }
  ratio.Report(state);
}
BENCHMARK(BM_StoreAgainstTempAndRename)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// A hit read whole through the access cache, against the same file opened and read whole,
// with no lookup and no access record.
void BM_HitAgainstPlainRead(benchmark::State& state) {
  BenchCache bench(10'000);
  if (!bench.cache()) return state.SkipWithError("cannot make the cache");
  const Key key = NewPhotoRepKey("250h", 1);
  if (!PutByteSlice(*bench.cache(), std::vector<uint8_t>(kThumbBytes, 0x5a), key)) {
    return state.SkipWithError("store failed");
  }
  const std::string path = bench.cache()->Reference(key);
  std::vector<uint8_t> buffer(64 * 1024);
  bench::PeerRatio ratio;
  bool failed = false;
  for (auto _ : state) {
    ratio.Round(
        [&] {
          auto bytes = GetByteSlice(*bench.cache(), key);
          failed |= !bytes || bytes->size() != kThumbBytes;
          if (bytes) benchmark::DoNotOptimize(bytes->data());
        },
        [&] {
          auto reader = base::FileReader::Open(path);
          failed |= !reader;
          while (reader) {
            auto n = reader->Read(buffer);
            if (!n || *n == 0) break;
          }
          benchmark::DoNotOptimize(buffer.data());
        });
    if (failed) return state.SkipWithError("read failed");
  }
  ratio.Report(state);
}
BENCHMARK(BM_HitAgainstPlainRead)->Unit(benchmark::kMicrosecond);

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
