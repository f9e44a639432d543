// The received-share streams pulled from the fake service over the loopback in pages of
// 2,000 records: 4,000 shares, then 4,000 media spread over them, into a library that
// knows none of them. Each run starts from a fresh library and service.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/sync/testing/sync_fixture.h"

namespace brendolax::sync {
namespace {

constexpr int kSharesReceived = 4000;
constexpr int kSharedMedia = 4000;

std::unique_ptr<testing::SyncFixture> SharedLibrary() {
  auto f = std::make_unique<testing::SyncFixture>();
  const api::User by{api::ID(4101), "Ann", "Example"};
  f->fake().With([&](api::testing::FakeState& s) {
    struct Share {
      api::ID collection;
      crypto::Bytes key;
    };
    std::vector<Share> shares;
    for (int i = 0; i < kSharesReceived; ++i) {
      Share share{s.NewId(), api::testing::NewCollectionKey()};
      s.received_shares.Put(f->device().SealReceivedShare("Album " + std::to_string(i), s.NewId(),
                                                          share.collection, share.key, by),
                            s.now);
      shares.push_back(std::move(share));
    }
    for (int i = 0; i < kSharedMedia; ++i) {
      const Share& share = shares[static_cast<size_t>(i % kSharesReceived)];
      const api::MediaMetaData meta = testing::SyncFixture::Meta(
          "IMG_" + std::to_string(i) + ".jpg", base::Time::FromUnix(1'600'000'000 + i));
      s.received_share_media.Put(
          f->device().SealSharedMedium(meta, s.NewId(), share.collection, share.key, by), s.now);
    }
  });
  return f;
}

void BM_ReceivedSharePull(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<testing::SyncFixture> f = SharedLibrary();
    state.ResumeTiming();
    if (auto pulled = f->sync().SyncReceivedShares(f->ctx(), f->collections()); !pulled) {
      state.SkipWithError(pulled.error().Message().c_str());
      return;
    }
    state.PauseTiming();
    f.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * (kSharesReceived + kSharedMedia));
}
BENCHMARK(BM_ReceivedSharePull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace brendolax::sync
