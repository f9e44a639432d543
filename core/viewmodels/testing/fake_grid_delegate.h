// A grid delegate for tests: answers thumbnail addresses, album permissions, media
// flags, page sources, metadata and labels from tables the test fills, and records what
// the grid asks of the core: calls as texts ("open 7", "sync", "add 9 7"), thumbnails
// and prefetches as ids.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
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
  void SetAutomaticBackup(bool automatic);
  // Media without an entry are the user's own, not liked, not hidden and uploaded.
  void SetItem(int64_t id, ViewerItemInfo info);
  void SetPageSource(int64_t id, ViewerPageSource source);
  void SetMetaData(int64_t id, ViewerMetaData meta);
  void SetLabels(int64_t id, std::vector<ViewerLabelData> labels);
  // The answer of AddToCollectionBulk.
  void SetAddToCollectionResult(base::Result<> result);
  // Runs inside GetItem before it answers.
  void SetItemHook(std::function<void(int64_t)> hook);

  std::vector<int64_t> RequestedCaches() const;
  int BlurChanges() const;
  // The core operations asked for, in order; forgotten.
  std::vector<std::string> TakeCalls();
  // Waits until `call` has been asked for (it may be already); false when it never
  // came within a time no healthy run comes near.
  bool WaitForCall(const std::string& call);
  // The media asked to be prefetched, in order; forgotten.
  std::vector<int64_t> TakePrefetches();

  base::Result<> AddToBackup(const MediaIds&) override { return base::Ok(); }
  base::Result<> AddToCollectionBulk(int64_t collection_id, const MediaIds& ids) override;
  bool AutomaticBackup() override;
  void BackupItem(int64_t) override {}
  base::Result<> DeleteItem(int64_t) override { return base::Ok(); }
  CollectionPermissions GetCollectionPermissions(int64_t collection_id) override;
  ViewerItemInfo GetItem(int64_t id) override;
  std::string GetMediaUrl(int64_t id) override;
  std::optional<ViewerMetaData> GetMetaData(int64_t id) override;
  std::vector<ViewerLabelData> GetViewerLabels(int64_t id) override;
  ViewerPageSource GetViewerPageSource(int64_t id) override;
  base::Result<> HideItems(const MediaIds&) override { return base::Ok(); }
  base::Result<> LikeItems(const MediaIds&) override { return base::Ok(); }
  bool MediaItemHasCollections(int64_t) override { return false; }
  void OpenItem(int64_t id) override;
  void PrefetchViewerMedia(int64_t id) override;
  base::Result<> RemoveFromCollection(int64_t, int64_t) override { return base::Ok(); }
  base::Result<> RemoveFromCollectionBulk(int64_t, const MediaIds&) override {
    return base::Ok();
  }
  base::Result<> RemoveGPS(int64_t) override { return base::Ok(); }
  void RequestCache(int64_t id) override;
  base::Result<> SetCollectionCover(int64_t, int64_t) override { return base::Ok(); }
  void StartRemoteSync() override;
  base::Result<> TrashItems(const MediaIds&) override { return base::Ok(); }
  base::Result<> UnHideItems(const MediaIds&) override { return base::Ok(); }
  base::Result<> UnLikeItems(const MediaIds&) override { return base::Ok(); }
  base::Result<> UnTrashItems(const MediaIds&) override { return base::Ok(); }
  base::Result<> UpdateDescription(int64_t, const std::string&) override { return base::Ok(); }
  base::Result<> UpdateGPS(int64_t, double, double) override { return base::Ok(); }
  base::Result<> UpdateTimestamp(int64_t, int64_t) override { return base::Ok(); }
  void BlurHiddenChanged() override;

 private:
  void Record(std::string call);

  mutable std::mutex mu_;
  std::condition_variable called_;
  std::map<int64_t, std::string> urls_;
  std::map<int64_t, CollectionPermissions> permissions_;
  std::function<void(int64_t)> permissions_hook_;
  std::function<void(int64_t)> item_hook_;
  bool automatic_backup_ = true;
  std::map<int64_t, ViewerItemInfo> items_;
  std::map<int64_t, ViewerPageSource> sources_;
  std::map<int64_t, ViewerMetaData> meta_;
  std::map<int64_t, std::vector<ViewerLabelData>> labels_;
  base::Result<> add_result_;
  std::vector<int64_t> requested_;
  std::vector<int64_t> prefetches_;
  std::vector<std::string> calls_;
  int blur_changes_ = 0;
};

}  // namespace brendolax::viewmodels::testing
