// The observer hub: the switchboard through which services and facade operations report
// what changed in the library (media added, removed, liked, hidden or moved to another
// upload state, bytes sent, collections changed, indexing progress) to the observers
// that shells and the core's adapters registered.
//
// One registry per kind of observer, keyed by the observer's identifier, all five under
// one reader/writer lock: registration takes it exclusively, each kind's fan-out shared,
// one kind after the other. Observers are called synchronously on the reporting thread.
// An observer that throws is reported to the crash handler; the others of that event
// are still told, and the reporter never sees the failure.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>

#include "core/app/media_item.h"
#include "core/app/observers.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/crash/crash_handler.h"
#include "core/db/repo/repo.h"
#include "core/i18n/translations.h"
#include "core/search/face/clustering_types.h"
#include "core/search/indexer.h"
#include "core/upload/upload_observer.h"
#include "core/utils/run/sync_value.h"

namespace brendolax::app {

inline constexpr std::string_view kHubIdentifier = "core_observer";

// The state of the background sync that shells read: its text and the media waiting.
struct SyncState {
  std::string state;
  int64_t pending = 0;
};

class ObserverHub final : public MediaObserver,
                          public upload::UploadObserver,
                          public search::IndexObserver,
                          public face::IndexObserver {
 public:
  // The repository, the translations and the crash handler must outlive the hub.
  ObserverHub(std::shared_ptr<db::Repo> repo, const i18n::Translations& translations,
              crash::CrashHandler& crash_handler, base::Logger logger);

  std::string Identifier() const override { return std::string(kHubIdentifier); }

  // Each stores the observer under its identifier, replacing the one stored there; an
  // unregistration removes whatever is stored under the given observer's identifier.
  void RegisterGridObserver(std::shared_ptr<GridObserver> observer);
  void UnregisterGridObserver(const GridObserver& observer);
  void RegisterCollectionObserver(std::shared_ptr<CollectionObserver> observer);
  void UnregisterCollectionObserver(const CollectionObserver& observer);
  void RegisterIndexObserver(std::shared_ptr<app::IndexObserver> observer);
  void UnregisterIndexObserver(const app::IndexObserver& observer);
  void RegisterDesktopSyncObserver(std::shared_ptr<DesktopSyncObserver> observer);
  void UnregisterDesktopSyncObserver(const DesktopSyncObserver& observer);
  // An observer named like the hub itself is not stored (a WARN line says so).
  void RegisterMediaObserver(std::shared_ptr<MediaObserver> observer);
  void UnregisterMediaObserver(const MediaObserver& observer);

  // Media changes. Grid observers get items mapped from the row with an empty address,
  // desktop-sync observers items of their own, media observers the row itself.
  void MediaAdded(const db::Medium& medium) override;
  void MediaHideChanged(int64_t id, bool hidden) override;
  void MediaLikeChanged(int64_t id, bool liked) override;
  void MediaRemoved(int64_t id) override;
  // Desktop-sync observers hear of 1 (done), -5 (failed with the row's message, else
  // added), -4 (processing) and -3 (uploading), for media on this device only.
  void MediaStateUpdated(int64_t id, int64_t state) override;

  // The upload service's reports of a medium's upload, as upload states.
  void Processing(int64_t id) override { MediaStateUpdated(id, -4); }
  void Uploading(int64_t id) override { MediaStateUpdated(id, -3); }
  void Confirming(int64_t id) override { MediaStateUpdated(id, -2); }
  void Uploaded(int64_t id) override { MediaStateUpdated(id, 1); }
  void Indexing(int64_t id) { MediaStateUpdated(id, -2); }
  // State -5, then every desktop-sync observer is told of the failure with a record of
  // only the id, the state and the error's text.
  void Error(int64_t id, const base::Error& err) override;
  // Only to the grid observers that offer UploadProgressObserver.
  void UploadProgress(int64_t id, int64_t uploaded_bytes, int64_t total_bytes) override;

  void ReloadGrid();
  // A representation was cached: grid observers' MediaThumbUpdated.
  void ItemCached(int64_t id, const std::string& file);

  void OnCollectionCreated(int64_t collection_id);
  void OnCollectionDeleted(int64_t collection_id);
  void OnCollectionUpdated(int64_t collection_id);
  void OnMediaAdded(int64_t collection_id, int64_t media_id);
  void OnMediaRemoved(int64_t collection_id, int64_t media_id);

  // Indexing and clustering progress, to every index observer as an IndexState.
  void SetPending(const std::string& state, int64_t pending) override;
  void IndexStateChanged(const IndexState& state);

  // Kept for the facade's sync-state query; no event touches it.
  utils::SyncValue<SyncState>& sync_state() { return sync_state_; }

 private:
  template <class T>
  using Registry = std::map<std::string, std::shared_ptr<T>, std::less<>>;

  template <class T>
  void Store(Registry<T>& registry, std::shared_ptr<T> observer);
  template <class T>
  void Remove(Registry<T>& registry, const T& observer);
  // Calls `call` on every observer of the registry; the caller holds the lock shared.
  template <class T, class Call>
  void CallEach(const Registry<T>& registry, Call&& call) const;
  // Under the shared lock: each observer's line (given its identifier), then its call.
  template <class T, class Line, class Call>
  void Announce(const Registry<T>& registry, const Line& line, const Call& call);
  // The item of a row, or none when it does not map (logged); lock held shared.
  SharedMediaItem MapRow(const db::Medium& medium, std::string url) const;
  void NotifyCollections(std::string_view event, int64_t collection_id,
                         void (CollectionObserver::*call)(int64_t));
  void NotifyCollectionMedia(std::string_view event, int64_t collection_id, int64_t media_id,
                             void (CollectionObserver::*call)(int64_t, int64_t));
  void TellDesktopSyncOfState(int64_t id, int64_t state);

  std::shared_ptr<db::Repo> repo_;
  const i18n::Translations& translations_;
  crash::CrashHandler& crash_handler_;
  base::Logger logger_;
  utils::SyncValue<SyncState> sync_state_;

  mutable std::shared_mutex mu_;  // guards the five registries
  Registry<GridObserver> grid_;
  Registry<CollectionObserver> collections_;
  Registry<app::IndexObserver> index_;  // not the index observer the hub is
  Registry<DesktopSyncObserver> desktop_sync_;
  Registry<MediaObserver> media_;
};

}  // namespace brendolax::app
