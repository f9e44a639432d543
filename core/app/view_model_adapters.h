// The adapters that turn the observer hub's notices into calls on the grid, album and
// widget view models, so that changes starting in the core (a sync, an upload, a like
// made elsewhere, a picture cached) reach the shells' screens. They add no lock and no thread, and
// own nothing: the view models belong to the facade's view-model set and outlive them.
#pragma once

#include <string>

#include "core/app/observers.h"
#include "core/app/view_model_changes.h"

namespace brendolax::app {

// Changes of a collection's members reload the grid while it shows that collection.
class GridCollectionChangedObserver final : public CollectionObserver {
 public:
  explicit GridCollectionChangedObserver(GridChanges& grid) : grid_(grid) {}

  std::string Identifier() const override { return "grid_collection_viewmodel"; }
  void OnCollectionCreated(int64_t) override {}
  void OnCollectionDeleted(int64_t) override {}
  void OnCollectionUpdated(int64_t) override {}
  void OnMediaAdded(int64_t collection_id, int64_t) override;
  void OnMediaRemoved(int64_t collection_id, int64_t) override;

 private:
  GridChanges& grid_;
};

// Every collection change refreshes the album list.
class AlbumCollectionChangedObserver final : public CollectionObserver {
 public:
  explicit AlbumCollectionChangedObserver(AlbumChanges& album) : album_(album) {}

  std::string Identifier() const override { return "album_collection_viewmodel"; }
  void OnCollectionCreated(int64_t) override { album_.RefreshInBackgroundIfActive(); }
  void OnCollectionDeleted(int64_t) override { album_.RefreshInBackgroundIfActive(); }
  void OnCollectionUpdated(int64_t) override { album_.RefreshInBackgroundIfActive(); }
  void OnMediaAdded(int64_t, int64_t) override { album_.RefreshInBackgroundIfActive(); }
  void OnMediaRemoved(int64_t, int64_t) override { album_.RefreshInBackgroundIfActive(); }

 private:
  AlbumChanges& album_;
};

// Media changes update the grid's tiles or reload it; a hidden medium can also change
// what the album list shows.
class GridMediaChangedObserver final : public GridObserver, public UploadProgressObserver {
 public:
  // `album` may be null.
  GridMediaChangedObserver(GridChanges& grid, AlbumChanges* album) : grid_(grid), album_(album) {}

  std::string Identifier() const override { return "grid_viewmodel"; }
  // Media added in a burst reload the grid once.
  void MediaAdded(const SharedMediaItem&) override { grid_.ScheduleReloadGrid(); }
  void MediaHideChanged(int64_t id, bool hidden) override;
  void MediaLikeChanged(int64_t id, bool liked) override { grid_.MediaLikeChanged(id, liked); }
  void MediaRemoved(int64_t) override { grid_.ReloadGrid(); }
  void MediaStateUpdated(int64_t id, int64_t state) override { grid_.MediaStateUpdated(id, state); }
  void MediaThumbUpdated(int64_t id, const std::string&) override { grid_.MediaChanged(id); }
  void ReloadGrid() override { grid_.ReloadGrid(); }
  void UploadProgress(int64_t id, int64_t uploaded_bytes, int64_t total_bytes) override {
    grid_.MediaUploadProgressUpdated(id, uploaded_bytes, total_bytes);
  }

 private:
  GridChanges& grid_;
  AlbumChanges* album_;
};

// A cached picture refreshes the album cover and the widget that show the medium (the
// grid learns of it through GridMediaChangedObserver). Either may be null.
class CachedPictureObserver final : public GridObserver {
 public:
  CachedPictureObserver(AlbumChanges* album, WidgetChanges* widget)
      : album_(album), widget_(widget) {}

  std::string Identifier() const override { return "cache_viewmodel"; }
  void MediaAdded(const SharedMediaItem&) override {}
  void MediaHideChanged(int64_t, bool) override {}
  void MediaLikeChanged(int64_t, bool) override {}
  void MediaRemoved(int64_t) override {}
  void MediaStateUpdated(int64_t, int64_t) override {}
  void MediaThumbUpdated(int64_t id, const std::string&) override;
  void ReloadGrid() override {}

 private:
  AlbumChanges* album_;
  WidgetChanges* widget_;
};

}  // namespace brendolax::app
