// Local renders of the square thumbnail by the core's cache worker (its ten
// threads, the library's supplier, the desktop host's resizer) against
// vipsthumbnail run over the same photos by as many processes at once. Each
// round starts from an empty cache; the counters give renders per second of
// both sides and the ratio of their times.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../peer_ratio.h"
#include "core/app/testing/core_over_fake.h"
#include "core/base/format.h"
#include "core/exec/cmd.h"
#include "core/library/cache_requests.h"
#include "core/library/media_services.h"
#include "core/platform/testing/media_fixtures.h"

namespace brendolax::library {
namespace {

namespace fs = std::filesystem;

// Renders one set of JPEGs on both sides, written and registered once before the rounds begin. The
// cache side is driven by media id through the core's request queue, the tool side by path with
// one process per photo. Both handle kPhotos a round, so a side that takes 2 s reports 60 / 2 = 30
// renders per second.
constexpr int kPhotos = 60;

struct Photos {
  app::testing::CoreOverFake core;
  // Parallel to paths: AddPhotos appends to both, so the same index means the same photo.
  std::vector<int64_t> ids;
  std::vector<std::string> paths;
};

base::Result<> AddPhotos(Photos &p) {
  const base::Context ctx;
  for (int i = 0; i < kPhotos; ++i) {
    const std::string path = p.core.folder().Join(base::Sprintf("p%d.jpg", i));
    if (!platform::testing::MakeJpeg(path, 3000, 2000))
      return base::Error("could not make " + path);
    api::MediaMetaData record;
    record.width = 3000;
    record.height = 2000;
    const db::Medium m = BX_TRY(p.core.core().repo()->InsertNotImported(
        ctx, {.local_reference = path,
              .file_name = fs::path(path).filename().string(),
              .meta_data = BX_TRY(db::EncodeMetaData(record))}));
    p.ids.push_back(m.id);
    p.paths.push_back(path);
  }
  return base::Ok();
}

base::Result<> Vipsthumbnail(const std::vector<std::string> &paths, const fs::path &out) {
  std::atomic<size_t> next = 0;
  std::atomic<bool> failed = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < app::kCacheWorkers; ++t) {
    threads.emplace_back([&] {
      // The shared counter hands each index to exactly one thread. A thread stops at its first
      // index past the end, so next finishes above paths.size().
      for (size_t i; (i = next++) < paths.size();) {
        // The bracketed suffix is libvips' syntax for save options, here WebP quality 85, and not
        // part of the file name.
        const std::string target = (out / base::Sprintf("%d.webp[Q=85]", i)).string();
        auto done = exec::Command("vipsthumbnail", {paths[i], "--smartcrop", "attention", "-s",
                                                    "150x150", "-o", target})
                        .CombinedOutput();
        // A failure does not stop the other renders; it is reported once, after the join.
        if (!done) failed = true;
      }
    });
  }
  // The threads hold references to this function's locals, so they must end before it returns.
  for (std::thread &t : threads) t.join();
  if (failed) return base::Error("vipsthumbnail failed");
  return base::Ok();
}

void BM_SquareThumbnails(benchmark::State &state) {
  Photos p;
  p.core.log().level()->SetLevel(base::kLevelError);
  if (auto added = AddPhotos(p); !added) {
    state.SkipWithError(added.error().Message().c_str());
    return;
  }
  app::Core &core = p.core.core();
  CacheRequests requests(LibraryServicesOf(core, core), MediaServicesOf(core, core));
  core.SetCacheSupplier(requests.Supplier());
  const fs::path out = p.core.folder().Join("tool-out");
  fs::create_directories(out);

  bench::PeerRatio ratio;
  for (auto _ : state) {
    // Outside both measured callables; without it, later rounds would find the thumbnails of the
    // round before.
    if (!core.cache()->ClearAll()) {
      state.SkipWithError("could not empty the cache");
      return;
    }
    bool tool_ok = true;
    ratio.Round(
        [&] {
          for (const int64_t id : p.ids) requests.RequestCache(id, "thumb_square");
          // Requests are only queued above, so the wait belongs inside the measured callable.
          core.WaitForCacheRequests();
        },
        [&] { tool_ok = Vipsthumbnail(p.paths, out).has_value(); });
    if (!tool_ok) {
      state.SkipWithError("vipsthumbnail failed");
      return;
    }
  }
  // Looks only at the last photo, after the last round: the "thumb_square" request is stored under
  // "150sq".
  if (!core.cache()->Has(cache::NewPhotoRepKey("150sq", p.ids.back()))) {
    state.SkipWithError("the worker rendered nothing");
    return;
  }
  ratio.Report(state);
  // Needs Report first, which supplies the two times read here.
  state.counters["ours_per_s"] = kPhotos / state.counters["ours_s"];
  state.counters["peer_per_s"] = kPhotos / state.counters["peer_s"];
}

BENCHMARK(BM_SquareThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace brendolax::library
