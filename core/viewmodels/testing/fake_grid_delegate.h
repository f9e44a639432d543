// A grid delegate for tests: answers thumbnail addresses and album permissions from
// tables the test fills, and records the thumbnails and permissions asked for.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/viewmodels/grid/grid_delegate.h"

namespace brendolax::viewmodels::testing {

class FakeGridDelegate : public GridDelegate, public BlurHiddenChangedDelegate {
 public:
  void SetMediaUrl(int64_t id, std::string url);
  void SetPermissions(int64_t collection_id, CollectionPermissions permissions);
  // Runs inside GetCollectionPermissions before it answers.
  void SetPermissionsHook(std::function<void(int64_t)> hook);

  std::vector<int64_t> RequestedCaches() const;
  int BlurChanges() const;

  base::Result<> AddToBackup(const MediaIds&) override { return base::Ok(); }
  base::Result<> AddToCollectionBulk(int64_t, const MediaIds&) override { return base::Ok(); }
  bool AutomaticBackup() override { return true; }
  void BackupItem(int64_t) override {}
  base::Result<> DeleteItem(int64_t) override { return base::Ok(); }
  CollectionPermissions GetCollectionPermissions(int64_t collection_id) override;
  ViewerItemInfo GetItem(int64_t) override { return {}; }
  std::string GetMediaUrl(int64_t id) override;
  std::optional<ViewerMetaData> GetMetaData(int64_t) override { return std::nullopt; }
  std::vector<ViewerLabelData> GetViewerLabels(int64_t) override { return {}; }
  ViewerPageSource GetViewerPageSource(int64_t) override { return {}; }
  base::Result<> HideItems(const MediaIds&) override { return base::Ok(); }
  base::Result<> LikeItems(const MediaIds&) override { return base::Ok(); }
  bool MediaItemHasCollections(int64_t) override { return false; }
  void OpenItem(int64_t) override {}
  void PrefetchViewerMedia(int64_t) override {}
  base::Result<> RemoveFromCollection(int64_t, int64_t) override { return base::Ok(); }
  base::Result<> RemoveFromCollectionBulk(int64_t, const MediaIds&) override {
    return base::Ok();
  }
  base::Result<> RemoveGPS(int64_t) override { return base::Ok(); }
  void RequestCache(int64_t id) override;
  base::Result<> SetCollectionCover(int64_t, int64_t) override { return base::Ok(); }
  void StartRemoteSync() override {}
  base::Result<> TrashItems(const MediaIds&) override { return base::Ok(); }
  base::Result<> UnHideItems(const MediaIds&) override { return base::Ok(); }
  base::Result<> UnLikeItems(const MediaIds&) override { return base::Ok(); }
  base::Result<> UnTrashItems(const MediaIds&) override { return base::Ok(); }
  base::Result<> UpdateDescription(int64_t, const std::string&) override { return base::Ok(); }
  base::Result<> UpdateGPS(int64_t, double, double) override { return base::Ok(); }
  base::Result<> UpdateTimestamp(int64_t, int64_t) override { return base::Ok(); }
  void BlurHiddenChanged() override;

 private:
  mutable std::mutex mu_;
  std::map<int64_t, std::string> urls_;
  std::map<int64_t, CollectionPermissions> permissions_;
  std::function<void(int64_t)> permissions_hook_;
  std::vector<int64_t> requested_;
  int blur_changes_ = 0;
};

}  // namespace brendolax::viewmodels::testing
