// Folders of collections. There is no folder table: a folder exists only inside
// the stored names of collections, as segments joined by "|||" before the title
// ("Trips|||Italy|||Rome"). A name that ends in the separator
// ("Trips|||Italy|||") is a folder placeholder, which keeps an empty folder
// visible. Folder operations rewrite or delete the collections whose names pass
// through the folder; each rewrite is one repository call, marked dirty for the
// next push.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/observer_hub.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/db/repo/repo.h"
#include "core/sharing/collection_mapping.h"
#include "core/sharing/collection_records.h"
#include "core/sharing/collections.h"

namespace brendolax::sharing {

// One folder of the tree a listing builds from the stored names.
struct FolderNode {
  std::string name;                                      // empty for the top
  std::vector<db::CollectionWithOwnerName> collections;  // directly in it, in listing order
  std::map<std::string, FolderNode, std::less<>> sub_folders;
};

// The text split at every separator, empty segments kept.
std::vector<std::string> SplitFolderPath(std::string_view path);
// True when the collection called `full_name` lies in the folder `path` or
// below it, or is called exactly `path`.
bool InFolderSubtree(std::string_view full_name, std::string_view path);
// The top folder of the rows: one separator at the start of a name is dropped
// and empty segments are skipped; a placeholder only makes its folders exist.
FolderNode BuildCollectionTree(std::span<const db::CollectionWithOwnerName> rows);
// The entries of `node`: its sub-folders first, then its collections.
FolderTreeItemList FlattenTreeNode(const FolderNode &node,
                                   const std::vector<std::string> &path_segments,
                                   const CountMap &counts, const CoverMap &covers);

class FolderTree {
 public:
  // `collections` and the hub must outlive the tree.
  FolderTree(std::shared_ptr<db::Repo> repo, const Collections &collections, app::ObserverHub &hub,
             base::Logger logger);

  // A placeholder for the folder `name` inside `parent`.
  base::Result<Collection> CreateFolder(const base::Context &ctx, std::string_view parent,
                                        std::string_view name) const;
  // One level: the sub-folders and the collections of the folder at `path`;
  // empty when no folder is there.
  base::Result<FolderTreeItemList> GetCollectionsAtPath(const base::Context &ctx,
                                                        const std::string &path) const;
  // Renames the folder's last segment; a folder of that name already there
  // merges.
  base::Result<> RenameFolder(const base::Context &ctx, const std::string &folder_path,
                              const std::string &new_name) const;
  // Nothing happens for an empty path, equal paths or a target inside the
  // folder.
  base::Result<> MoveFolder(const base::Context &ctx, const std::string &old_path,
                            const std::string &new_path) const;
  // Deletes every collection and placeholder of the folder; the media stay.
  base::Result<> DeleteFolder(const base::Context &ctx, const std::string &folder_path) const;
  base::Result<> MoveCollection(const base::Context &ctx, int64_t id,
                                const std::string &new_path) const;

 private:
  // Gives every collection of the subtree of `old_path` the prefix `new_path`
  // instead.
  base::Result<> RewriteSubtree(const base::Context &ctx, const std::string &old_path,
                                const std::string &new_path) const;

  std::shared_ptr<db::Repo> repo_;
  const Collections &collections_;
  app::ObserverHub &hub_;
  base::Logger logger_;
};

// True when moving `old_path` to `new_path` would put the folder into itself.
bool FolderMoveWouldNestInItself(std::string_view old_path, std::string_view new_path);

}  // namespace brendolax::sharing
