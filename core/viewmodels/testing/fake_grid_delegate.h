// A grid delegate for tests: answers thumbnail addresses, album permissions, media
// flags, page sources, metadata and labels from tables the test fills, and records what
// the grid asks of the core: calls as texts, ids of lists in ascending order ("open 7",
// "sync", "add 9 7", "like 1 2", "delete 3", "cover 7 3", "gps 3 48.5 16.25",
// "failed 2: text" for a reported action failure), thumbnails and prefetches as ids.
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

class FakeGridDelegate : public GridDelegate,
                         public BlurHiddenChangedDelegate,
                         public GridActionFailedDelegate {
 public:
  void SetMediaUrl(int64_t id, std::string url);
  // Runs inside GetMediaUrl before it answers.
  void SetMediaUrlHook(std::function<void(int64_t)> hook);
  void SetPermissions(int64_t collection_id, CollectionPermissions permissions);
  // Runs inside GetCollectionPermissions before it answers.
  void SetPermissionsHook(std::function<void(int64_t)> hook);
  void SetAutomaticBackup(bool automatic);
  // Media without an entry are the user's own, not liked, not hidden and uploaded.
  void SetItem(int64_t id, ViewerItemInfo info);
  void SetPageSource(int64_t id, ViewerPageSource source);
  void SetMetaData(int64_t id, ViewerMetaData meta);
  void SetLabels(int64_t id, std::vector<ViewerLabelData> labels);
  // Every later call whose text starts with `prefix` fails with `err` (it is still
  // recorded).
  void SetFailure(std::string prefix, base::Error err);
  void SetHasCollections(int64_t id, bool has);
  // Runs inside GetItem before it answers.
  void SetItemHook(std::function<void(int64_t)> hook);
  // Runs with the call's text inside every operation that can fail, before it answers.
  void SetCallHook(std::function<void(const std::string&)> hook);

  std::vector<int64_t> RequestedCaches() const;
  int BlurChanges() const;
  // The core operations asked for, in order; forgotten.
  std::vector<std::string> TakeCalls();
  // Waits until `call` has been asked for (it may be already); false when it never
  // came within a time no healthy run comes near.
  bool WaitForCall(const std::string& call);
  // The media asked to be prefetched, in order; forgotten.
  std::vector<int64_t> TakePrefetches();

  base::Result<> AddToBackup(const MediaIds& ids) override;
  base::Result<> AddToCollectionBulk(int64_t collection_id, const MediaIds& ids) override;
  bool AutomaticBackup() override;
  void BackupItem(int64_t id) override;
  base::Result<> DeleteItem(int64_t id) override;
  CollectionPermissions GetCollectionPermissions(int64_t collection_id) override;
  ViewerItemInfo GetItem(int64_t id) override;
  std::string GetMediaUrl(int64_t id) override;
  std::optional<ViewerMetaData> GetMetaData(int64_t id) override;
  std::vector<ViewerLabelData> GetViewerLabels(int64_t id) override;
  ViewerPageSource GetViewerPageSource(int64_t id) override;
  base::Result<> HideItems(const MediaIds& ids) override;
  base::Result<> LikeItems(const MediaIds& ids) override;
  bool MediaItemHasCollections(int64_t id) override;
  void OpenItem(int64_t id) override;
  void PrefetchViewerMedia(int64_t id) override;
  base::Result<> RemoveFromCollection(int64_t collection_id, int64_t id) override;
  base::Result<> RemoveFromCollectionBulk(int64_t collection_id, const MediaIds& ids) override;
  base::Result<> RemoveGPS(int64_t id) override;
  void RequestCache(int64_t id) override;
  base::Result<> SetCollectionCover(int64_t collection_id, int64_t id) override;
  void StartRemoteSync() override;
  base::Result<> TrashItems(const MediaIds& ids) override;
  base::Result<> UnHideItems(const MediaIds& ids) override;
  base::Result<> UnLikeItems(const MediaIds& ids) override;
  base::Result<> UnTrashItems(const MediaIds& ids) override;
  base::Result<> UpdateDescription(int64_t id, const std::string& description) override;
  base::Result<> UpdateGPS(int64_t id, double latitude, double longitude) override;
  base::Result<> UpdateTimestamp(int64_t id, int64_t unix_seconds) override;
  void BlurHiddenChanged() override;
  void GridActionFailed(AvailableActions action, const base::Error& err) override;

 private:
  void Record(std::string call);
  // Records `call` and answers it: the failure set for it, else success.
  base::Result<> Answer(std::string call);
  // `verb` followed by the ids, ascending.
  static std::string ListCall(std::string_view verb, MediaIds ids);

  mutable std::mutex mu_;
  std::condition_variable called_;
  std::map<int64_t, std::string> urls_;
  std::map<int64_t, CollectionPermissions> permissions_;
  std::function<void(int64_t)> permissions_hook_;
  std::function<void(int64_t)> item_hook_;
  std::function<void(int64_t)> url_hook_;
  std::function<void(const std::string&)> call_hook_;
  bool automatic_backup_ = true;
  std::map<int64_t, ViewerItemInfo> items_;
  std::map<int64_t, ViewerPageSource> sources_;
  std::map<int64_t, ViewerMetaData> meta_;
  std::map<int64_t, std::vector<ViewerLabelData>> labels_;
  std::vector<std::pair<std::string, base::Error>> failures_;
  std::map<int64_t, bool> has_collections_;
  std::vector<int64_t> requested_;
  std::vector<int64_t> prefetches_;
  std::vector<std::string> calls_;
  int blur_changes_ = 0;
};

}  // namespace brendolax::viewmodels::testing
