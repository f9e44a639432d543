// The way of the timeline grid and its viewer into the core: media actions,
// collection membership and covers, edits, backup, and the data of the viewer's
// pages (item information, details panel, labels, what to show) read afresh
// from the library and the media cache. It also lets the album browser follow
// the grid's blur choice.
//
// Stateless apart from what it reaches; any number of threads may call it.
// Facade errors come back unchanged; lookups that find nothing give neutral
// records.
#pragma once

#include <memory>

#include "core/host/delegate_core.h"
#include "core/viewmodels/grid/grid_delegate.h"
#include "core/viewmodels/screens/album_view_model.h"

namespace brendolax::host {

class GridDelegate final : public viewmodels::GridDelegate,
                           public viewmodels::BlurHiddenChangedDelegate {
 public:
  // The album browser is held weakly: it holds delegates of its own.
  GridDelegate(std::shared_ptr<DelegateCore> core, std::weak_ptr<screens::AlbumViewModel> album)
      : core_(std::move(core)), album_(std::move(album)) {}

  base::Result<> AddToBackup(const viewmodels::MediaIds &ids) override;
  base::Result<> AddToCollectionBulk(int64_t collection_id,
                                     const viewmodels::MediaIds &ids) override {
    return core_->AddToCollection(collection_id, ids);
  }
  bool AutomaticBackup() override;
  void BackupItem(int64_t id) override;
  base::Result<> DeleteItem(int64_t id) override { return core_->DeleteItem(id); }
  viewmodels::CollectionPermissions GetCollectionPermissions(int64_t collection_id) override;
  viewmodels::ViewerItemInfo GetItem(int64_t id) override;
  std::string GetMediaUrl(int64_t id) override;
  std::optional<ViewerMetaData> GetMetaData(int64_t id) override;
  std::vector<viewmodels::ViewerLabelData> GetViewerLabels(int64_t id) override;
  viewmodels::ViewerPageSource GetViewerPageSource(int64_t id) override;
  base::Result<> HideItems(const viewmodels::MediaIds &ids) override {
    return core_->HideItems(ids);
  }
  base::Result<> LikeItems(const viewmodels::MediaIds &ids) override {
    return core_->LikeItems(ids);
  }
  bool MediaItemHasCollections(int64_t id) override { return core_->ItemHasCollections(id); }
  void OpenItem(int64_t id) override;
  void PrefetchViewerMedia(int64_t id) override;
  base::Result<> RemoveFromCollection(int64_t collection_id, int64_t id) override {
    return core_->RemoveFromCollection(collection_id, MediaIdSpan(&id, 1));
  }
  base::Result<> RemoveFromCollectionBulk(int64_t collection_id,
                                          const viewmodels::MediaIds &ids) override {
    return core_->RemoveFromCollection(collection_id, ids);
  }
  base::Result<> RemoveGPS(int64_t id) override { return core_->RemoveMediaGPS(id); }
  void RequestCache(int64_t id) override { core_->RequestCache(id, "thumb_square", false); }
  base::Result<> SetCollectionCover(int64_t collection_id, int64_t id) override {
    return core_->SetCollectionCover(collection_id, id);
  }
  void StartRemoteSync() override { core_->StartGridRemoteSync(); }
  base::Result<> TrashItems(const viewmodels::MediaIds &ids) override {
    return core_->TrashItems(ids);
  }
  base::Result<> UnHideItems(const viewmodels::MediaIds &ids) override {
    return core_->UnHideItems(ids);
  }
  base::Result<> UnLikeItems(const viewmodels::MediaIds &ids) override {
    return core_->UnLikeItems(ids);
  }
  base::Result<> UnTrashItems(const viewmodels::MediaIds &ids) override {
    return core_->UnTrashItems(ids);
  }
  base::Result<> UpdateDescription(int64_t id, const std::string &description) override {
    return core_->UpdateMediaDescription(id, description);
  }
  base::Result<> UpdateGPS(int64_t id, double latitude, double longitude) override {
    return core_->UpdateMediaGPS(id, latitude, longitude);
  }
  base::Result<> UpdateTimestamp(int64_t id, int64_t unix_seconds) override {
    return core_->UpdateMediaTimestamp(id, unix_seconds);
  }

  void BlurHiddenChanged() override;

 private:
  // The path of the cached representation, or empty while the cache lacks it.
  std::string CachedRepresentation(std::string_view rep, int64_t id);
  std::string OwnerName(int64_t id);

  std::shared_ptr<DelegateCore> core_;
  std::weak_ptr<screens::AlbumViewModel> album_;
};

}  // namespace brendolax::host
