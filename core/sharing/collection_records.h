// The records that shells get of collections and of the folders their names
// form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/time.h"

namespace brendolax::sharing {

// The account that owns a received share.
struct User {
  int64_t id = 0;
  std::string first_name;  // empty when the user table has no row for the owner
  std::string last_name;

  friend bool operator==(const User &, const User &) = default;
};

struct Collection {
  int64_t id = 0;
  std::string name;       // the title: the stored name after its last folder separator
  std::string full_name;  // the stored name: folder path and title
  // Active members that are neither trashed nor deleted; 0 where no count is
  // read.
  int64_t item_count = 0;
  std::vector<int64_t> cover_media_ids;  // the explicit cover first
  std::string updated_at;                // RFC 3339, whole seconds
  bool is_received_share = false;
  bool read_only = false;  // a permission is recorded and it is 0
  std::optional<User> created_by;
  std::string share_link;  // filled only when one collection is read
};

using CollectionList = std::vector<Collection>;

// One collection to create, with the time it was made elsewhere.
struct LocalCollectionInfo {
  std::string name;  // the full name
  base::Time creation_time;
};

// One entry of a folder's listing: a sub-folder or a collection directly in it.
struct FolderTreeItem {
  bool is_folder = false;
  std::string folder_name;  // folders: the folder's own segment
  std::string folder_path;  // folders: the listed path with this segment
  // Folders: over every collection in the folder and below it.
  int64_t item_count = 0;
  std::vector<int64_t> cover_media_ids;  // folders only: up to 4
  int64_t collection_id = 0;             // collections only
  std::string display_name;              // collections only: the title
  std::optional<Collection> collection;  // collections only
  // What the album screen sorts by: the newest collection and the latest change
  // in the entry's subtree (0 and empty for a folder that holds only
  // placeholders).
  int64_t max_collection_id = 0;
  std::string max_updated_at;
};

using FolderTreeItemList = std::vector<FolderTreeItem>;

}  // namespace brendolax::sharing
