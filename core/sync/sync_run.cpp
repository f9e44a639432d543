// The order of a synchronisation's steps, each under the sync lock, with the stages of
// the first sync told as they pass.
#include "core/db/repo/setting_keys.h"
#include "core/sync/received_share_pull.h"
#include "core/sync/remote_sync_service.h"

namespace brendolax::sync {

namespace {

// Stage counts are 32 bits wide, so a count is passed on unchanged only up to 2147483647.
int32_t Narrow(int64_t count) { return static_cast<int32_t>(count); }

}  // namespace

// BX_TRY leaves at the first error, so a failed step keeps the later ones from starting. The steps
// run inside RunLocked and must not take the sync lock themselves, as it is not re-entrant.
base::Result<> RemoteSyncService::SyncLocalChanges(const base::Context& ctx,
                                                   MediaObserver* media_observer,
                                                   FirstSyncStages* stages, bool initial) {
  return RunLocked(ctx, [&]() -> base::Result<> {
    if (stages) stages->SetStageInProgress(kStageSearch);
    BX_TRY(SyncRemoteSearchLabels(ctx, [&](int64_t n) {
      if (stages) stages->SetStageCount(kStageSearch, Narrow(n));
    }));
    if (stages) stages->SetStageDone(kStageSearch, -1);
    // An initial run ends after the label pull and pushes nothing.
    if (initial) return base::Ok();
    BX_TRY(SyncLocalSearchLabels(ctx));
    // This step and the next come before the media push, so that what they add to media can go out
    // in the same run.
    BX_TRY(AddLocallyChangedSearchLabelsToMedia(ctx));
    if (services_.repo->IsFeatureEnabled(ctx, db::setting::kFaceSyncFlag)) {
      BX_TRY(AddFaceEmbeddingsToMedia(ctx));
    }
    BX_TRY(SyncLocalMediaChanges(ctx, media_observer));
    return SyncLocalCollectionChanges(ctx);
  });
}

// The returned stats are those of the media pull alone; the later streams report only through the
// stages.
base::Result<RemoteSyncStats> RemoteSyncService::SyncRemoteChanges(
    const base::Context& ctx, MediaObserver* media_observer,
    CollectionObserver& collection_observer, FirstSyncStages* stages) {
  return RunLocked(ctx, [&]() -> base::Result<RemoteSyncStats> {
    const RemoteSyncStats stats = BX_TRY(SyncRemoteMediaChanges(
        ctx, media_observer, [&](int64_t media, int64_t labels, int64_t faces) {
          if (stages) stages->SetMediaCounts(Narrow(media), Narrow(labels), Narrow(faces));
        }));
    if (stages) {
      stages->SetStageDone(kStageMedia, -1);
      stages->SetStageInProgress(kStageCollections);
    }
    BX_TRY(SyncRemoteCollections(ctx, collection_observer, [&](int64_t n) {
      if (stages) stages->SetStageCount(kStageCollections, Narrow(n));
    }));
    const int64_t memberships =
        BX_TRY(SyncRemoteCollectionMedia(ctx, collection_observer, [&](int64_t n) {
          if (stages) stages->SetCollectionMediaCount(Narrow(n));
        }));
    {
      // A second lock, taken while the sync lock is held and released at the end of this block.
      // Code that needs both must take them in this order.
      auto held = shares_lock_.Acquire(ctx);
      if (!held) return held.error();
      ReceivedSharePull shares(services_, *this, collection_observer);
      const PullCounts received = BX_TRY(shares.PullShares(ctx, [&](int64_t n) {
        if (stages) stages->AddStageCountDiffVolatile(kStageCollections, Narrow(n));
      }));
      // The running counts went through the volatile call; the total is persisted once, after the
      // pull has succeeded.
      if (stages) stages->AddStageCountDiffPersist(kStageCollections, Narrow(received.records));
      BX_TRY(shares.PullMedia(ctx, [&](int64_t n) {
        // The pull counts only media of received shares, so the earlier memberships are added:
        // after 2 memberships, the first shared medium shows as 3 and not as 1.
        if (stages) stages->SetCollectionMediaCount(Narrow(n + memberships));
      }));
    }
    if (stages) {
      stages->SetStageDone(kStageCollections, -1);
      stages->SetStageInProgress(kStageLabels);
    }
    return stats;
  });
}

}  // namespace brendolax::sync
