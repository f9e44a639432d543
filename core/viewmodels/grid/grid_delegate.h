// The way of the timeline grid and its viewer into the core, installed by the core with
// SetDelegate, and what the grid needs of the app view model. The grid calls delegate
// operations without holding its lock, except the short reads said so below: their
// implementations must not call back into the grid.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"
#include "viewmodels.pb.h"

namespace brendolax::viewmodels {

struct CollectionPermissions {
  bool can_modify = false;
  bool is_received_share = false;
};

// Current flags, state and owner of one medium.
struct ViewerItemInfo {
  bool liked = false;
  bool hidden = false;
  int64_t state = 0;  // the upload state
  bool owned_by_me = false;
  std::string uploaded_by_name;  // the owner's name for media of other users, else ""
};

// What a viewer page can display now.
struct ViewerPageSource {
  int64_t media_type = 0;  // 0 photo, 1 video, 2 live or motion photo
  bool loading = false;    // nothing displayable yet
  std::string media_locator;
  std::string duration;
};

struct ViewerLabelData {
  int64_t id = 0;
  int64_t type = 0;
  std::string value;
};

using MediaIds = std::vector<int64_t>;

class GridDelegate {
 public:
  virtual ~GridDelegate() = default;

  // Queues not-uploaded media for upload; nothing when every medium is backed up anyway.
  virtual base::Result<> AddToBackup(const MediaIds& ids) = 0;
  virtual base::Result<> AddToCollectionBulk(int64_t collection_id, const MediaIds& ids) = 0;
  // True when every medium is backed up automatically. Called under the grid's lock.
  virtual bool AutomaticBackup() = 0;
  // Queues one medium and starts a grid sync; a failure is the core's to log.
  virtual void BackupItem(int64_t id) = 0;
  virtual base::Result<> DeleteItem(int64_t id) = 0;
  virtual CollectionPermissions GetCollectionPermissions(int64_t collection_id) = 0;
  // Called under the grid's lock.
  virtual ViewerItemInfo GetItem(int64_t id) = 0;
  // The path of the medium's cached square thumbnail, "" while it is not cached. Called
  // under the grid's lock.
  virtual std::string GetMediaUrl(int64_t id) = 0;
  virtual std::optional<ViewerMetaData> GetMetaData(int64_t id) = 0;
  // Called under the grid's lock.
  virtual std::vector<ViewerLabelData> GetViewerLabels(int64_t id) = 0;
  virtual ViewerPageSource GetViewerPageSource(int64_t id) = 0;
  virtual base::Result<> HideItems(const MediaIds& ids) = 0;
  virtual base::Result<> LikeItems(const MediaIds& ids) = 0;
  // Called under the grid's lock.
  virtual bool MediaItemHasCollections(int64_t id) = 0;
  virtual void OpenItem(int64_t id) = 0;
  virtual void PrefetchViewerMedia(int64_t id) = 0;
  virtual base::Result<> RemoveFromCollection(int64_t collection_id, int64_t id) = 0;
  virtual base::Result<> RemoveFromCollectionBulk(int64_t collection_id, const MediaIds& ids) = 0;
  virtual base::Result<> RemoveGPS(int64_t id) = 0;
  // Fetches the square thumbnail in the background; the grid learns of it through a
  // media change.
  virtual void RequestCache(int64_t id) = 0;
  virtual base::Result<> SetCollectionCover(int64_t collection_id, int64_t id) = 0;
  virtual void StartRemoteSync() = 0;
  virtual base::Result<> TrashItems(const MediaIds& ids) = 0;
  virtual base::Result<> UnHideItems(const MediaIds& ids) = 0;
  virtual base::Result<> UnLikeItems(const MediaIds& ids) = 0;
  virtual base::Result<> UnTrashItems(const MediaIds& ids) = 0;
  virtual base::Result<> UpdateDescription(int64_t id, const std::string& description) = 0;
  virtual base::Result<> UpdateGPS(int64_t id, double latitude, double longitude) = 0;
  // Seconds since 1970-01-01 UTC.
  virtual base::Result<> UpdateTimestamp(int64_t id, int64_t unix_seconds) = 0;
};

// An album's permissions: the timeline (collection 0) may be changed; without a
// delegate an album may not.
inline CollectionPermissions LoadCollectionPermissions(int64_t collection_id,
                                                       GridDelegate* delegate) {
  if (collection_id == 0) return {.can_modify = true, .is_received_share = false};
  if (!delegate) return {};
  return delegate->GetCollectionPermissions(collection_id);
}

// Implemented by a delegate that wants to know when hidden media stop or start being
// shown blurred.
class BlurHiddenChangedDelegate {
 public:
  virtual ~BlurHiddenChangedDelegate() = default;
  virtual void BlurHiddenChanged() = 0;
};

// Implemented by a delegate that tells the user when a bulk action of the grid failed
// in the core; the grid then shows what the library holds.
class GridActionFailedDelegate {
 public:
  virtual ~GridActionFailedDelegate() = default;
  virtual void GridActionFailed(AvailableActions action, const base::Error& err) = 0;
};

// What the grid needs of the app view model, which navigates the shell.
class AppNavigator {
 public:
  virtual ~AppNavigator() = default;
  // True when a navigation is pending whose route differs from `route`.
  virtual bool HasPendingNavigationOtherThan(std::string_view route) = 0;
  // Asks the shell to show `route`, followed by "/" and `param` when there is one.
  virtual void NavigateTo(std::string_view route, std::string_view param,
                          bool reset_back_stack) = 0;
};

}  // namespace brendolax::viewmodels
