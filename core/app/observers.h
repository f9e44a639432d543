// The observers that shells and the core's own adapters register with the observer hub,
// one interface per kind of change notice. The hub calls them on the thread that
// reported the change, several threads at once, while it holds its lock shared: an
// observer guards its own state and never registers, unregisters or reports to the hub
// from inside a call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/app/media_item.h"
#include "core/search/face/media_observer.h"

namespace brendolax::app {

// Items are shared: an observer may keep one.
using SharedMediaItem = std::shared_ptr<const MediaItem>;

class GridObserver {
 public:
  virtual ~GridObserver() = default;
  // The name the hub keeps the observer under; a later one of the same name replaces it.
  virtual std::string Identifier() const = 0;
  virtual void MediaAdded(const SharedMediaItem& item) = 0;
  virtual void MediaHideChanged(int64_t id, bool hidden) = 0;
  virtual void MediaLikeChanged(int64_t id, bool liked) = 0;
  virtual void MediaRemoved(int64_t id) = 0;
  virtual void MediaStateUpdated(int64_t id, int64_t state) = 0;
  // A representation of the medium was cached at `file`.
  virtual void MediaThumbUpdated(int64_t id, const std::string& file) = 0;
  virtual void ReloadGrid() = 0;
};

// Offered besides GridObserver by the grid observers that follow upload progress.
class UploadProgressObserver {
 public:
  virtual ~UploadProgressObserver() = default;
  virtual void UploadProgress(int64_t id, int64_t uploaded_bytes, int64_t total_bytes) = 0;
};

class CollectionObserver {
 public:
  virtual ~CollectionObserver() = default;
  virtual std::string Identifier() const = 0;
  virtual void OnCollectionCreated(int64_t collection_id) = 0;
  virtual void OnCollectionDeleted(int64_t collection_id) = 0;
  virtual void OnCollectionUpdated(int64_t collection_id) = 0;
  virtual void OnMediaAdded(int64_t collection_id, int64_t media_id) = 0;
  virtual void OnMediaRemoved(int64_t collection_id, int64_t media_id) = 0;
};

// What the indexer or the clusterer is doing and how many items it has still to do.
struct IndexState {
  std::string state;
  int64_t pending = 0;

  friend bool operator==(const IndexState&, const IndexState&) = default;
};

class IndexObserver {
 public:
  virtual ~IndexObserver() = default;
  virtual std::string Identifier() const = 0;
  virtual void IndexStateChanged(const IndexState& state) = 0;
};

// The command line's view of uploads: a medium's upload states as steps of its backup.
class DesktopSyncObserver {
 public:
  virtual ~DesktopSyncObserver() = default;
  virtual std::string Identifier() const = 0;
  virtual void MediaAdded(const SharedMediaItem& item) = 0;
  virtual void MediaDone(const SharedMediaItem& item) = 0;
  virtual void MediaFailed(const SharedMediaItem& item, const std::string& message) = 0;
  virtual void MediaProcessing(const SharedMediaItem& item) = 0;
  virtual void MediaRemoved(int64_t id) = 0;
  virtual void MediaUploading(const SharedMediaItem& item) = 0;
};

// The components that follow the library's media rows (the face-cluster service).
using MediaObserver = face::MediaObserver;

}  // namespace brendolax::app
