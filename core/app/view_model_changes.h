// What the core's change adapters call on the view models whose screens show media: the
// timeline grid, the album list and the widget. Each view model locks its own state and pushes a
// fresh one to its shells; a call returns at once or after a short reload on the
// calling thread.
#pragma once

#include <cstdint>

namespace brendolax::viewmodels {
class GridViewModel;
}
namespace brendolax::screens {
class AlbumViewModel;
class WidgetViewModel;
}  // namespace brendolax::screens

namespace brendolax::app {

class GridChanges {
 public:
  virtual ~GridChanges() = default;
  // A representation of the medium was cached: its tile's address may have changed.
  virtual void MediaChanged(int64_t id) = 0;
  virtual void MediaHideChanged(int64_t id, bool hidden) = 0;
  virtual void MediaLikeChanged(int64_t id, bool liked) = 0;
  virtual void MediaStateUpdated(int64_t id, int64_t state) = 0;
  virtual void MediaUploadProgressUpdated(int64_t id, int64_t uploaded_bytes,
                                          int64_t total_bytes) = 0;
  // Reloads the visible range at once.
  virtual void ReloadGrid() = 0;
  // Reloads it once after a pause, however many requests come meanwhile.
  virtual void ScheduleReloadGrid() = 0;
  // Reloads it when the grid shows that collection.
  virtual void ReloadCollectionGrid(int64_t collection_id) = 0;
};

class AlbumChanges {
 public:
  virtual ~AlbumChanges() = default;
  // Reloads the albums shown, only while a shell listens.
  virtual void RefreshInBackgroundIfActive() = 0;
  // A picture of the medium was cached: an album it covers shows it, while a shell listens.
  virtual void RefreshCoverInBackgroundIfActive(int64_t media_id) = 0;
};

class WidgetChanges {
 public:
  virtual ~WidgetChanges() = default;
  // A picture of the medium was cached: the widget showing it reads its address again.
  virtual void MediaChanged(int64_t id) = 0;
};

// The timeline grid view model as the adapters see it.
class GridViewModelChanges final : public GridChanges {
 public:
  // Not owned; it must outlive this object.
  explicit GridViewModelChanges(viewmodels::GridViewModel& grid) : grid_(grid) {}

  void MediaChanged(int64_t id) override;
  void MediaHideChanged(int64_t id, bool hidden) override;
  void MediaLikeChanged(int64_t id, bool liked) override;
  void MediaStateUpdated(int64_t id, int64_t state) override;
  void MediaUploadProgressUpdated(int64_t id, int64_t uploaded_bytes, int64_t total_bytes) override;
  void ReloadGrid() override;
  void ScheduleReloadGrid() override;
  void ReloadCollectionGrid(int64_t collection_id) override;

 private:
  viewmodels::GridViewModel& grid_;
};

// The album view model as the adapters see it.
class AlbumViewModelChanges final : public AlbumChanges {
 public:
  // Not owned; it must outlive this object.
  explicit AlbumViewModelChanges(screens::AlbumViewModel& album) : album_(album) {}

  void RefreshInBackgroundIfActive() override;
  void RefreshCoverInBackgroundIfActive(int64_t media_id) override;

 private:
  screens::AlbumViewModel& album_;
};

// The widget view model as the adapters see it.
class WidgetViewModelChanges final : public WidgetChanges {
 public:
  // Not owned; it must outlive this object.
  explicit WidgetViewModelChanges(screens::WidgetViewModel& widget) : widget_(widget) {}

  void MediaChanged(int64_t id) override;

 private:
  screens::WidgetViewModel& widget_;
};

}  // namespace brendolax::app
