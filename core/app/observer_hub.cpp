/*
 * Passes library, upload and index changes on to registered observers, kept in one registry per
 * kind and keyed by identifier. Registration takes the mutex exclusively, while a report holds it
 * shared during the calls, so reports can run side by side. An observer must therefore not
 * register, unregister or report back to the hub from inside a call, as its thread would lock the
 * mutex twice. Grid and desktop-sync observers receive added media as mapped items, media
 * observers as the row itself.
 */
#include "core/app/observer_hub.h"

#include <exception>
#include <mutex>

namespace brendolax::app {

ObserverHub::ObserverHub(std::shared_ptr<db::Repo> repo, const i18n::Translations& translations,
                         crash::CrashHandler& crash_handler, base::Logger logger)
    : repo_(std::move(repo)),
      translations_(translations),
      crash_handler_(crash_handler),
      logger_(std::move(logger)) {}

// An observer whose identifier is already present replaces the earlier one. The exclusive lock
// waits until running reports have left their observers.
template <class T>
void ObserverHub::Store(Registry<T>& registry, std::shared_ptr<T> observer) {
  std::unique_lock lock(mu_);
  std::string identifier = observer->Identifier();
  registry[std::move(identifier)] = std::move(observer);
}

// Removal goes by identifier, not by object: whichever observer holds that identifier goes, and an
// unknown one changes nothing. Once this returns, no report is still inside the removed observer.
template <class T>
void ObserverHub::Remove(Registry<T>& registry, const T& observer) {
  std::unique_lock lock(mu_);
  registry.erase(observer.Identifier());
}

// Takes no lock itself, so the caller must hold the mutex for as long as this runs.
template <class T, class Call>
void ObserverHub::CallEach(const Registry<T>& registry, Call&& call) const {
  for (const auto& entry : registry) {
    try {
      call(*entry.second);
    } catch (...) {
      // One failing observer must not keep the news from the others, nor reach the
      // thread that reported the change.
      crash_handler_.Recover(std::current_exception());
    }
  }
}

// The log line is written before the call, so the log names the observer even when its call
// throws. Both run inside the guard of CallEach, and the lock is released on return, which lets a
// method announce to several registries in turn.
template <class T, class Line, class Call>
void ObserverHub::Announce(const Registry<T>& registry, const Line& line, const Call& call) {
  std::shared_lock lock(mu_);
  CallEach(registry, [&](T& o) {
    line(o.Identifier());
    call(o);
  });
}

// Gives null after logging when the row cannot be mapped, and callers then skip their observers.
// The account id is read anew for each row, so ownership follows a change of account. The item is
// const and shared, so observers can keep it without copying.
SharedMediaItem ObserverHub::MapRow(const db::Medium& medium, std::string url) const {
  auto item = MapMedium(translations_, std::move(url), repo_->GetAccountId(), medium);
  if (!item) {
    logger_.Error(item.error().Message());
    return nullptr;
  }
  return std::make_shared<const MediaItem>(std::move(*item));
}

void ObserverHub::RegisterGridObserver(std::shared_ptr<GridObserver> observer) {
  Store(grid_, std::move(observer));
}
void ObserverHub::UnregisterGridObserver(const GridObserver& observer) { Remove(grid_, observer); }
void ObserverHub::RegisterCollectionObserver(std::shared_ptr<CollectionObserver> observer) {
  Store(collections_, std::move(observer));
}
void ObserverHub::UnregisterCollectionObserver(const CollectionObserver& observer) {
  Remove(collections_, observer);
}
void ObserverHub::RegisterIndexObserver(std::shared_ptr<app::IndexObserver> observer) {
  Store(index_, std::move(observer));
}
void ObserverHub::UnregisterIndexObserver(const app::IndexObserver& observer) {
  Remove(index_, observer);
}
void ObserverHub::RegisterDesktopSyncObserver(std::shared_ptr<DesktopSyncObserver> observer) {
  Store(desktop_sync_, std::move(observer));
}
void ObserverHub::UnregisterDesktopSyncObserver(const DesktopSyncObserver& observer) {
  Remove(desktop_sync_, observer);
}

void ObserverHub::RegisterMediaObserver(std::shared_ptr<MediaObserver> observer) {
  // A hub in its own registry would call itself again for each change it passes on, so its
  // identifier is turned away before Store.
  if (const std::string identifier = observer->Identifier(); identifier == kHubIdentifier) {
    logger_.Warn("Registering MediaObserver with own identifier, this is not allowed", "identifier",
                 identifier);
    return;
  }
  Store(media_, std::move(observer));
}
void ObserverHub::UnregisterMediaObserver(const MediaObserver& observer) {
  Remove(media_, observer);
}

void ObserverHub::MediaAdded(const db::Medium& medium) {
  const auto added_line = [&](const MediaItem& item, const std::string& identifier) {
    logger_.Debug("🚨 notify MediaAdded", "id", item.id, "state", item.state, "mediaType", item.type,
                  "duration", item.duration, "url", "", "order", item.order, "identifier",
                  identifier);
  };
  {
    std::shared_lock lock(mu_);
    // When mapping fails, grid and desktop-sync observers hear nothing, but the media observers at
    // the end still get the row.
    if (SharedMediaItem item = MapRow(medium, "")) {
      CallEach(grid_, [&](GridObserver& o) {
        added_line(*item, o.Identifier());
        o.MediaAdded(item);
      });
    }
  }
  {
    // The first block has released its lock by now; taking it again while still held would lock
    // the mutex twice on one thread.
    std::shared_lock lock(mu_);
    if (SharedMediaItem item = MapRow(medium, "")) {
      CallEach(desktop_sync_, [&](DesktopSyncObserver& o) {
        added_line(*item, o.Identifier());
        o.MediaAdded(item);
      });
    }
  }
  Announce(
      media_,
      [&](const std::string& identifier) {
        logger_.Debug("🚨 notify MediaAdded", "id", medium.id, "state", medium.state, "mediaType",
                      medium.type, "identifier", identifier);
      },
      [&](MediaObserver& o) { o.MediaAdded(medium); });
}

void ObserverHub::MediaHideChanged(int64_t id, bool hidden) {
  const auto line = [&](const std::string& identifier) {
    logger_.Debug("🚨 notify MediaHideChanged", "id", id, "hidden", hidden, "identifier",
                  identifier);
  };
  // Generic over the observer type, so the same call serves both the grid and the media registry.
  const auto call = [&](auto& o) { o.MediaHideChanged(id, hidden); };
  Announce(grid_, line, call);
  Announce(media_, line, call);
}

void ObserverHub::MediaLikeChanged(int64_t id, bool liked) {
  const auto line = [&](const std::string& identifier) {
    logger_.Debug("🚨 notify MediaLikeChanged", "id", id, "liked", liked, "identifier", identifier);
  };
  const auto call = [&](auto& o) { o.MediaLikeChanged(id, liked); };
  Announce(grid_, line, call);
  Announce(media_, line, call);
}

void ObserverHub::MediaRemoved(int64_t id) {
  const auto line = [&](const std::string& identifier) {
    logger_.Debug("🚨 notify MediaRemoved", "id", id, "identifier", identifier);
  };
  const auto call = [&](auto& o) { o.MediaRemoved(id); };
  Announce(grid_, line, call);
  Announce(media_, line, call);
  // Taken only after both announcements have let go of theirs. Desktop-sync observers are called
  // without a log line.
  std::shared_lock lock(mu_);
  CallEach(desktop_sync_, call);
}

void ObserverHub::MediaStateUpdated(int64_t id, int64_t state) {
  const auto line = [&](const std::string& identifier) {
    logger_.Debug("🚨 notify MediaStateUpdated", "id", id, "state", state, "identifier", identifier);
  };
  const auto call = [&](auto& o) { o.MediaStateUpdated(id, state); };
  Announce(grid_, line, call);
  // Desktop-sync observers need a whole item rather than an id and a state, so they go through a
  // lookup of their own, between grid and media observers.
  TellDesktopSyncOfState(id, state);
  Announce(media_, line, call);
}

void ObserverHub::TellDesktopSyncOfState(int64_t id, int64_t state) {
  // The states desktop-sync observers hear of; any other tells them nothing.
  if (state != 1 && state != -5 && state != -4 && state != -3) return;
  std::shared_lock lock(mu_);
  // Saves the database lookup when nobody listens.
  if (desktop_sync_.empty()) return;
  // The row may have moved on since the report: the switch below follows the state passed in,
  // while the item carries the row's.
  const std::optional<db::Medium> row = repo_->FindMediaById(base::Context::Background(), id);
  // A medium that is gone or has no local file is skipped. For the others the local path serves as
  // the item's url.
  if (!row || !row->local_reference || row->local_reference->empty()) return;
  const SharedMediaItem item = MapRow(*row, *row->local_reference);
  if (!item) return;
  CallEach(desktop_sync_, [&](DesktopSyncObserver& o) {
    switch (state) {
      case 1:
        return o.MediaDone(item);
      case -4:
        return o.MediaProcessing(item);
      case -3:
        return o.MediaUploading(item);
      default:  // -5: queued again, after a failure when the row says why
        // A row with the message "no space" is reported through MediaFailed with that text; one
        // without a message through MediaAdded.
        if (!item->error_message.empty()) return o.MediaFailed(item, item->error_message);
        return o.MediaAdded(item);
    }
  });
}

void ObserverHub::Error(int64_t id, const base::Error& err) {
  // Comes before the lock below because it takes the same mutex itself.
  MediaStateUpdated(id, -5);
  const std::string& message = err.Message();
  std::shared_lock lock(mu_);
  CallEach(desktop_sync_, [&](DesktopSyncObserver& o) {
    // Built from the arguments alone, without a lookup, so a medium with no row or no local file
    // is reported too. Fields other than id, state and message keep their defaults.
    auto record = std::make_shared<MediaItem>();
    record->id = id;
    record->state = -5;
    record->error_message = message;
    o.MediaFailed(std::move(record), message);
  });
}

void ObserverHub::UploadProgress(int64_t id, int64_t uploaded_bytes, int64_t total_bytes) {
  std::shared_lock lock(mu_);
  CallEach(grid_, [&](GridObserver& o) {
    // Progress is an optional interface of grid observers: one that does not implement it is
    // passed over, without a log line.
    auto* progress = dynamic_cast<UploadProgressObserver*>(&o);
    if (!progress) return;
    logger_.Debug("🚨 notify UploadProgress", "id", id, "uploadedBytes", uploaded_bytes,
                  "totalBytes", total_bytes, "identifier", o.Identifier());
    progress->UploadProgress(id, uploaded_bytes, total_bytes);
  });
}

void ObserverHub::ReloadGrid() {
  Announce(
      grid_,
      [&](const std::string& identifier) {
        logger_.Debug("🚨 notify ReloadGrid", "identifier", identifier);
      },
      [](GridObserver& o) { o.ReloadGrid(); });
}

// Reaches the grid observers as MediaThumbUpdated, under another name than the one logged.
void ObserverHub::ItemCached(int64_t id, const std::string& file) {
  Announce(
      grid_,
      [&](const std::string& identifier) {
        logger_.Debug("🚨 notify ItemCached", "id", id, "file", file, "identifier", identifier);
      },
      [&](GridObserver& o) { o.MediaThumbUpdated(id, file); });
}

// The event name serves the log alone and the member pointer picks the method, so a caller must
// keep the two in step. The call through the pointer is still virtual and reaches the observer's
// override.
void ObserverHub::NotifyCollections(std::string_view event, int64_t collection_id,
                                    void (CollectionObserver::*call)(int64_t)) {
  std::shared_lock lock(mu_);
  CallEach(collections_, [&](CollectionObserver& o) {
    logger_.Debug(std::string("🚨 notify ").append(event), "collectionId", collection_id);
    (o.*call)(collection_id);
  });
}

// Both ids have the same type, so swapping them would compile unnoticed: the collection comes
// first, then the medium.
void ObserverHub::NotifyCollectionMedia(std::string_view event, int64_t collection_id,
                                        int64_t media_id,
                                        void (CollectionObserver::*call)(int64_t, int64_t)) {
  std::shared_lock lock(mu_);
  CallEach(collections_, [&](CollectionObserver& o) {
    logger_.Debug(std::string("🚨 notify ").append(event), "collectionId", collection_id, "mediaId",
                  media_id);
    (o.*call)(collection_id, media_id);
  });
}

void ObserverHub::OnCollectionCreated(int64_t collection_id) {
  NotifyCollections("OnCollectionCreated", collection_id, &CollectionObserver::OnCollectionCreated);
}
void ObserverHub::OnCollectionDeleted(int64_t collection_id) {
  NotifyCollections("OnCollectionDeleted", collection_id, &CollectionObserver::OnCollectionDeleted);
}
void ObserverHub::OnCollectionUpdated(int64_t collection_id) {
  NotifyCollections("OnCollectionUpdated", collection_id, &CollectionObserver::OnCollectionUpdated);
}
void ObserverHub::OnMediaAdded(int64_t collection_id, int64_t media_id) {
  NotifyCollectionMedia("OnMediaAdded", collection_id, media_id, &CollectionObserver::OnMediaAdded);
}
void ObserverHub::OnMediaRemoved(int64_t collection_id, int64_t media_id) {
  NotifyCollectionMedia("OnMediaRemoved", collection_id, media_id,
                        &CollectionObserver::OnMediaRemoved);
}

// Packs the two values into a state, so both ways of reporting index progress reach the observers
// through IndexStateChanged.
void ObserverHub::SetPending(const std::string& state, int64_t pending) {
  IndexStateChanged(IndexState{state, pending});
}

void ObserverHub::IndexStateChanged(const IndexState& state) {
  Announce(
      index_,
      [&](const std::string& identifier) {
        logger_.Debug("🚨 notify IndexStateChanged",
                      base::Group("state", "state", state.state, "pending", state.pending),
                      "identifier", identifier);
      },
      [&](app::IndexObserver& o) { o.IndexStateChanged(state); });
}

}  // namespace brendolax::app
