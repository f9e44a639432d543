// The album view model's way into the core, installed by the core with SetDelegate.
// Folders are named by their path: the segments from the top level, the empty path
// being the top level itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "viewmodels.pb.h"

namespace brendolax::screens {

using AlbumFolderPath = std::vector<std::string>;

// The three cover lists run in step: one entry per cover image.
struct AlbumFolderData {
  std::string name;
  AlbumFolderPath path;  // its last segment is the name
  int64_t item_count = 0;
  std::vector<int64_t> cover_media_ids;
  std::vector<std::string> cover_urls;
  std::vector<bool> cover_media_hidden;
  int64_t max_collection_id = 0;  // the newest collection under it: its creation-date key
  std::string max_updated_at;     // its latest change, RFC 3339: its updated key
};

struct AlbumCollectionData {
  int64_t id = 0;
  std::string name;
  std::string full_name;
  int64_t item_count = 0;
  std::vector<int64_t> cover_media_ids;
  std::vector<std::string> cover_urls;
  std::vector<bool> cover_media_hidden;
  bool is_received_share = false;
  bool is_writable = false;
  std::string shared_by;
  std::string updated_at;  // RFC 3339
};

// One entry of a folder. A folder wins when both are given; with neither the entry
// shows its two texts only.
struct AlbumItemData {
  std::string stable_id;  // the same entry across loads
  std::string display_name;
  std::optional<AlbumFolderData> folder;
  std::optional<AlbumCollectionData> collection;
};

// The stored view settings, as they come: the view model clamps them.
struct AlbumViewOrder {
  ::AlbumSort sort = ALBUM_SORT_NAME;
  bool invert = false;
};

class AlbumDelegate {
 public:
  virtual ~AlbumDelegate() = default;
  // Whether hidden media are shown blurred; asked once per load.
  virtual bool BlurHidden() = 0;
  virtual base::Result<> CreateFolder(const AlbumFolderPath& parent, const std::string& name) = 0;
  virtual base::Result<> DeleteCollection(int64_t id) = 0;
  // The folder and everything under it.
  virtual base::Result<> DeleteFolder(const AlbumFolderPath& path) = 0;
  // Called with the view model's lock held, like GetCollectionViewSort: neither may call
  // back into the view model.
  virtual int GetCollectionViewColumnCount() = 0;
  virtual AlbumViewOrder GetCollectionViewSort() = 0;
  // The folders and collections directly inside the folder, in any order.
  virtual base::Result<std::vector<AlbumItemData>> LoadPath(const AlbumFolderPath& path) = 0;
  virtual base::Result<> MoveCollection(int64_t id, const AlbumFolderPath& destination) = 0;
  // The folder, with everything under it, moves inside `destination` under its name.
  virtual base::Result<> MoveFolder(const AlbumFolderPath& source,
                                    const AlbumFolderPath& destination) = 0;
  // Has the shell show the collection's own screen.
  virtual void OpenCollection(int64_t id) = 0;
  // The collection, which stays in `folder`, takes the new name.
  virtual base::Result<> RenameCollection(int64_t id, const AlbumFolderPath& folder,
                                          const std::string& name) = 0;
  // The folder's last segment becomes `name`, for everything under it too.
  virtual base::Result<> RenameFolder(const AlbumFolderPath& path, const std::string& name) = 0;
  virtual base::Result<> SetCollectionViewColumnCount(int count) = 0;
  virtual base::Result<> SetCollectionViewSort(::AlbumSort sort, bool invert) = 0;
};

}  // namespace brendolax::screens
