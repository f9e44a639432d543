// A first sync after login inserts every medium of the account: one transaction per
// medium, as the repository's insert does it, against all of a page in one transaction.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <vector>

#include "bench/db/repo_bench_library.h"
#include "core/db/queries/medium.h"

namespace brendolax::db {
namespace {

constexpr int kPage = 500;  // media of one page of the service's media stream

std::vector<RemoteMedium> Page() {
  static std::atomic<int64_t> next_id{1'000'000};
  api::MediaMetaData record;
  record.name = "IMG_0001.jpg";
  record.file_size = 3'000'000;
  record.sha1_hash = crypto::Bytes(20, 0x5a);
  const Bytes meta_data = *EncodeMetaData(record);
  std::vector<RemoteMedium> page;
  for (int i = 0; i < kPage; ++i) {
    const int64_t id = next_id++;
    page.push_back(RemoteMedium{.remote_id = std::to_string(id),
                                .file_name = "IMG_" + std::to_string(id) + ".jpg",
                                .ts = base::Time::FromUnix(1'600'000'000 + id),
                                .sha1 = Bytes(20, 0x5a),
                                .xxh3 = uint64_t(id) * 0x9e3779b97f4a7c15,
                                .key = Bytes(72, 0x11),
                                .meta_data = meta_data,
                                .updated_at = base::Time::FromUnix(1'700'000'000),
                                .version = 1});
  }
  return page;
}

// Inserts page after page into a new library with `insert`, timing only the inserts.
template <class Insert>
void InsertPages(benchmark::State& state, Insert insert) {
  RepoBenchLibrary library;
  if (!library.repo()) return state.SkipWithError("no library");
  const base::Context ctx;
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<RemoteMedium> page = Page();
    state.ResumeTiming();
    if (!insert(ctx, library, page)) return state.SkipWithError("insert failed");
  }
  state.SetItemsProcessed(state.iterations() * kPage);
}

void BM_FirstSyncInsertPerMedium(benchmark::State& state) {
  InsertPages(state, [](const base::Context& ctx, const RepoBenchLibrary& library,
                        const std::vector<RemoteMedium>& page) {
    for (const RemoteMedium& medium : page) {
      if (!library.repo()->InsertRemoteMedia(ctx, medium)) return false;
    }
    return true;
  });
}
BENCHMARK(BM_FirstSyncInsertPerMedium)->Unit(benchmark::kMillisecond);

void BM_FirstSyncInsertBatched(benchmark::State& state) {
  InsertPages(state, [](const base::Context& ctx, const RepoBenchLibrary& library,
                        const std::vector<RemoteMedium>& page) {
    return Tx(library.db(),
              [&](const Db& tx) -> base::Result<> {
                for (const RemoteMedium& medium : page) {
                  BX_TRY(library.repo()->InsertRemoteMediaTx(ctx, tx, medium));
                }
                return base::Ok();
              })
        .has_value();
  });
}
BENCHMARK(BM_FirstSyncInsertBatched)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brendolax::db
