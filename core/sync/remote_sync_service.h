// The remote sync service: keeps the local library in step with the service. It pulls
// the service's streams page by page under their cursor settings, pushes local changes,
// repairs the keys of anonymous uploads and keeps the links of shares just received
// until their pull stores them.
//
// One service per core. Pushes and pulls run under its sync lock (RunLocked), one at a
// time; the streams themselves take no lock. The look-up cache of face clusters is
// touched only under that lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/queries/records.h"
#include "core/search/face/media_observer.h"
#include "core/sync/collection_records.h"
#include "core/sync/first_sync_stages.h"
#include "core/sync/media_relations.h"
#include "core/sync/remote_sync_stats.h"
#include "core/sync/sync_lock.h"
#include "core/sync/sync_services.h"

namespace brendolax::sync {

// How the media pull reports media changes: the observer hub's media events.
using MediaObserver = face::MediaObserver;

// A count reached so far (label records, repaired uploads).
using CountProgress = std::function<void(int64_t)>;
// Media added, label relations added, faces added.
using MediaPullProgress = std::function<void(int64_t, int64_t, int64_t)>;

// What one pull of a stream saw.
struct PullCounts {
  int64_t records = 0;
  int64_t unreadable = 0;  // records that did not open or decode, skipped
};

class RemoteSyncService {
 public:
  explicit RemoteSyncService(SyncServices services);

  // Runs `f` holding the sync lock; a context that ends while waiting, or is found
  // ended once the lock is taken, returns its error and `f` does not run.
  template <class F>
  auto RunLocked(const base::Context& ctx, F&& f) -> std::invoke_result_t<F&> {
    auto held = lock_.Acquire(ctx);
    if (!held) return held.error();
    return f();
  }

  // ---- Anonymous uploads and received share links (no lock) ----

  // Gives the media uploaded through share links a key under the default collection.
  // Nothing is sent unless every item could be sealed again.
  base::Result<> RepairAnonymousUploads(const base::Context& ctx, const CountProgress& progress);
  // Replaces an earlier link of the same share.
  void SetPendingShareLink(std::string share_id, std::string link);
  // The link waiting for this share, taken out; nothing when none waits.
  std::optional<std::string> TakePendingShareLink(std::string_view share_id);

  // ---- Labels and persons (under the lock, held by the caller) ----

  // The label stream from its stored cursor to its end; `progress` (may be empty) hears
  // the records received so far after every page.
  base::Result<PullCounts> SyncRemoteSearchLabels(const base::Context& ctx,
                                                  const CountProgress& progress);
  // The bulk writes of one media page: relations, new and changed faces.
  base::Result<> StoreSearchLabelMediaRelations(const base::Context& ctx,
                                                const SearchLabelMediaRelations& relations);
  base::Result<> StoreFaceEmbeddings(const base::Context& ctx,
                                     std::span<const db::FaceEmbedding> faces);
  base::Result<> UpdateFaceEmbeddings(const base::Context& ctx,
                                      std::span<const db::PulledFace> faces);

  // ---- Media (under the lock, held by the caller) ----

  // The media stream from its stored cursor to its end. `observer` and `progress` may be
  // absent.
  base::Result<RemoteSyncStats> SyncRemoteMediaChanges(const base::Context& ctx,
                                                       MediaObserver* observer,
                                                       const MediaPullProgress& progress);
  // Pushes the local edits of synchronised media and settles the conflicts the service
  // reports; a conflict the service wins is told to `observer` (may be absent) as a
  // pulled change.
  base::Result<> SyncLocalMediaChanges(const base::Context& ctx, MediaObserver* observer);

  // ---- Labels, persons and faces pushed (under the lock, held by the caller) ----

  // New labels and persons created on the service, changed ones updated there.
  base::Result<> SyncLocalSearchLabels(const base::Context& ctx);
  // The changed label relations and faces written into the media's metadata records.
  base::Result<> AddLocallyChangedSearchLabelsToMedia(const base::Context& ctx);
  base::Result<> AddFaceEmbeddingsToMedia(const base::Context& ctx);

  // ---- Collections (under the lock, held by the caller) ----

  // Creates, updates, deletes or leaves the dirty collections on the service, then
  // sends the memberships added and removed here.
  base::Result<> SyncLocalCollectionChanges(const base::Context& ctx);
  // One page of the collection stream; `progress` (may be empty) hears the collections
  // created so far.
  base::Result<PullCounts> SyncRemoteCollections(const base::Context& ctx,
                                                 CollectionObserver& observer,
                                                 const CountProgress& progress);
  // The membership stream to its end; the memberships received.
  base::Result<int64_t> SyncRemoteCollectionMedia(const base::Context& ctx,
                                                  CollectionObserver& observer,
                                                  const CountProgress& progress);

  // ---- Received shares (their own lock: also run by the accept flow) ----

  // Both received-share streams, one after the other.
  base::Result<> SyncReceivedShares(const base::Context& ctx, CollectionObserver& observer);

  // ---- Whole synchronisations (take the lock) ----

  // Pulls the labels and persons, then, unless `initial`, pushes every local change:
  // labels and persons, label and face changes into media, media edits, collections.
  // The first step that fails ends the run with its error; `stages` may be absent.
  // A media conflict the service wins is told to `media_observer` (may be absent).
  base::Result<> SyncLocalChanges(const base::Context& ctx, MediaObserver* media_observer,
                                  FirstSyncStages* stages, bool initial);
  // Pulls every stream in order: media, collections, memberships, received shares and
  // their media; the counters of the media pull. `media_observer` and `stages` may be
  // absent.
  base::Result<RemoteSyncStats> SyncRemoteChanges(const base::Context& ctx,
                                                  MediaObserver* media_observer,
                                                  CollectionObserver& collection_observer,
                                                  FirstSyncStages* stages);

 private:
  SyncServices services_;
  SyncLock lock_;
  // Lets one run of the received-share streams at a time write their rows and cursors.
  SyncLock shares_lock_;
  std::mutex pending_share_links_mu_;
  std::map<std::string, std::string, std::less<>> pending_share_links_;
};

}  // namespace brendolax::sync
