/*
 * Turns the flat list of stored collection names into folders and back. A listing reads the
 * collections, their media counts and their covers, builds the tree in memory, walks to the asked
 * path and flattens that one level; nothing is kept between calls. Rename, move and delete do
 * without the tree: they compare name prefixes row by row, write one row at a time and tell the
 * observer hub after each successful write. A failing write ends the operation, and the rows
 * before it stay changed.
 */
#include "core/sharing/folder_tree.h"

#include <algorithm>
#include <utility>

#include "core/utils/number/id_list.h"
#include "core/utils/run/timing.h"

namespace brendolax::sharing {

namespace {

constexpr std::string_view kSep = db::kCollectionFolderSeparator;
constexpr size_t kFolderCovers = 4;

// Descends one segment per call and creates the folders on its way. For "Trips|||Italy|||Rome" it
// makes Trips and Italy and puts the row into Italy, because the last segment is the title and not
// a folder.
void AddToTreeNode(FolderNode &node, std::span<const std::string> segments,
                   const db::CollectionWithOwnerName &row) {
  while (!segments.empty() && segments.front().empty()) segments = segments.subspan(1);
  // Reached for a placeholder such as "Trips|||Italy|||": the calls above have already created
  // both folders, and the placeholder itself must not show up as a collection.
  if (segments.empty()) return;
  if (segments.size() == 1) {
    node.collections.push_back(row);
    return;
  }
  FolderNode &sub = node.sub_folders[segments.front()];
  sub.name = segments.front();
  AddToTreeNode(sub, segments.subspan(1), row);
}

int64_t CountOf(const CountMap &counts, int64_t id) {
  const auto it = counts.find(id);
  return it == counts.end() ? 0 : it->second;
}

// Adds the counts collection by collection over the whole subtree, without looking for media that
// several of them share.
int64_t TotalItemCount(const FolderNode &node, const CountMap &counts) {
  int64_t total = 0;
  for (const auto &row : node.collections) total += CountOf(counts, row.collection.id);
  for (const auto &[_, sub] : node.sub_folders) total += TotalItemCount(sub, counts);
  return total;
}

// One cover per collection directly in the folder; sub-folders only fill up the
// rest.
std::vector<int64_t> FolderCovers(const FolderNode &node, const CoverMap &covers, size_t limit) {
  std::vector<int64_t> ids;
  for (const auto &row : node.collections) {
    if (ids.size() >= limit) return ids;
    const std::vector<int64_t> own = ListFormCovers(row.collection, covers);
    if (!own.empty()) ids.push_back(own.front());
  }
  // A sub-folder gives one cover at most, from its own collections first and otherwise from deeper
  // down. With a limit of 4, two direct collections and three sub-folders that all have covers
  // give 2 + 2, and the third sub-folder is left out.
  for (const auto &[_, sub] : node.sub_folders) {
    if (ids.size() >= limit) return ids;
    const std::vector<int64_t> one = FolderCovers(sub, covers, 1);
    if (!one.empty()) ids.push_back(one.front());
  }
  return ids;
}

struct Latest {
  int64_t id = 0;
  std::string updated_at;
};

// The two maxima are taken separately, so the id and the time may come from different collections.
// A subtree of placeholders alone leaves 0 and an empty string.
void FoldLatest(const FolderNode &node, Latest &latest) {
  for (const auto &row : node.collections) {
    latest.id = std::max(latest.id, row.collection.id);
    latest.updated_at = std::max(latest.updated_at, row.collection.updated_at.FormatRFC3339(0));
  }
  for (const auto &[_, sub] : node.sub_folders) FoldLatest(sub, latest);
}

std::string JoinPath(std::span<const std::string> segments) { return utils::Join(segments, kSep); }

}  // namespace

// Gives one more segment than there are separators: "A|||" yields "A" and an empty one. The empty
// path yields a single empty segment, not none, so a caller that means the top level by it has to
// check first.
std::vector<std::string> SplitFolderPath(std::string_view path) {
  std::vector<std::string> segments;
  size_t start = 0;
  for (size_t at; (at = path.find(kSep, start)) != std::string_view::npos;
       start = at + kSep.size()) {
    segments.emplace_back(path.substr(start, at - start));
  }
  segments.emplace_back(path.substr(start));
  return segments;
}

// What follows the prefix must begin with a whole separator, which keeps "TripsOld|||Paris" out of
// "Trips". The exact match means that a collection titled "Trips" at the top level is renamed and
// deleted along with the folder of that name.
bool InFolderSubtree(std::string_view full_name, std::string_view path) {
  if (full_name == path) return true;
  return full_name.starts_with(path) && full_name.substr(path.size()).starts_with(kSep);
}

// Equal paths give false here, so MoveFolder tests for them itself.
bool FolderMoveWouldNestInItself(std::string_view old_path, std::string_view new_path) {
  return new_path.starts_with(old_path) && new_path.substr(old_path.size()).starts_with(kSep);
}

FolderNode BuildCollectionTree(std::span<const db::CollectionWithOwnerName> rows) {
  FolderNode top;
  for (const auto &row : rows) {
    std::string_view name = row.collection.name;
    if (name.starts_with(kSep)) name.remove_prefix(kSep.size());
    const std::vector<std::string> segments = SplitFolderPath(name);
    AddToTreeNode(top, segments, row);
  }
  return top;
}

// Sub-folders come in the map's order, sorted by name, and collections in the order of the rows.
// The path segments must lead to this very node, since each sub-folder's path is that list plus
// its own segment.
FolderTreeItemList FlattenTreeNode(const FolderNode &node,
                                   const std::vector<std::string> &path_segments,
                                   const CountMap &counts, const CoverMap &covers) {
  FolderTreeItemList items;
  for (const auto &[segment, sub] : node.sub_folders) {
    FolderTreeItem item;
    item.is_folder = true;
    item.folder_name = segment;
    std::vector<std::string> path = path_segments;
    path.push_back(segment);
    item.folder_path = JoinPath(path);
    item.item_count = TotalItemCount(sub, counts);
    item.cover_media_ids = FolderCovers(sub, covers, kFolderCovers);
    Latest latest;
    FoldLatest(sub, latest);
    item.max_collection_id = latest.id;
    item.max_updated_at = std::move(latest.updated_at);
    items.push_back(std::move(item));
  }
  for (const auto &row : node.collections) {
    FolderTreeItem item;
    item.collection = MapCollectionWithOwner(row, ListFormCovers(row.collection, covers), counts);
    item.collection_id = row.collection.id;
    item.display_name = item.collection->name;
    item.item_count = item.collection->item_count;
    item.max_collection_id = row.collection.id;
    item.max_updated_at = item.collection->updated_at;
    items.push_back(std::move(item));
  }
  return items;
}

FolderTree::FolderTree(std::shared_ptr<db::Repo> repo, const Collections &collections,
                       app::ObserverHub &hub, base::Logger logger)
    : repo_(std::move(repo)), collections_(collections), hub_(hub), logger_(std::move(logger)) {}

base::Result<Collection> FolderTree::CreateFolder(const base::Context &ctx, std::string_view parent,
                                                  std::string_view name) const {
  std::string full = parent.empty() ? std::string(name)
                                    : std::string(parent) + std::string(kSep) + std::string(name);
  return collections_.CreateCollection(ctx, full + std::string(kSep));
}

base::Result<FolderTreeItemList> FolderTree::GetCollectionsAtPath(const base::Context &ctx,
                                                                  const std::string &path) const {
  logger_.Debug("called GetCollectionsAtPath", "path", path);
  return utils::MeasureDurationV(
      logger_, "GetCollectionsAtPath", [&]() -> base::Result<FolderTreeItemList> {
        const auto rows = BX_TRY(repo_->GetCollections(ctx));
        const CountMap counts = BX_TRY(repo_->GetCollectionMediaCount(ctx));
        const CoverMap covers = BX_TRY(repo_->GetAllCoverMediaIds(ctx));
        const FolderNode top = BuildCollectionTree(rows);
        // Splitting the empty path would give one empty segment, and the folders of the top level
        // would then be listed with paths such as "|||Trips".
        const std::vector<std::string> segments =
            path.empty() ? std::vector<std::string>{} : SplitFolderPath(path);
        // Points into the tree above and moves down with the walk, so the tree has to live until
        // the level is flattened.
        const FolderNode *node = &top;
        for (const std::string &segment : segments) {
          if (segment.empty()) continue;
          const auto sub = node->sub_folders.find(segment);
          // An unknown folder is an empty listing, not an error.
          if (sub == node->sub_folders.end()) return FolderTreeItemList{};
          node = &sub->second;
        }
        return FlattenTreeNode(*node, segments, counts, covers);
      });
}

base::Result<> FolderTree::RewriteSubtree(const base::Context &ctx, const std::string &old_path,
                                          const std::string &new_path) const {
  const auto rows = BX_TRY(repo_->GetCollections(ctx));
  for (const auto &row : rows) {
    const std::string &name = row.collection.name;
    if (!InFolderSubtree(name, old_path)) continue;
    // The kept rest is empty or starts with the separator. From "Trips" to "Travel",
    // "Trips|||Rome" keeps "|||Rome" and becomes "Travel|||Rome".
    BX_TRY(repo_->UpdateCollectionFullName(ctx, new_path + name.substr(old_path.size()),
                                           row.collection.id));
    hub_.OnCollectionUpdated(row.collection.id);
  }
  return base::Ok();
}

namespace {

// The top level is no folder: by the subtree rule it would take in every
// collection whose name is empty or starts with the separator.
base::Result<> RequireFolderPath(std::string_view path) {
  if (path.empty()) return base::Error("folder path must not be empty");
  return base::Ok();
}

}  // namespace

base::Result<> FolderTree::RenameFolder(const base::Context &ctx, const std::string &folder_path,
                                        const std::string &new_name) const {
  logger_.Debug("called RenameFolder", "folderPath", folder_path, "newName", new_name);
  return utils::MeasureDurationE(logger_, "RenameFolder", [&]() -> base::Result<> {
    BX_TRY(RequireFolderPath(folder_path));
    std::vector<std::string> segments = SplitFolderPath(folder_path);
    // Only the last segment is replaced: "Trips|||Italy" renamed to "Sicily" has the parent
    // "Trips" and gets the prefix "Trips|||Sicily".
    segments.pop_back();
    const std::string parent = JoinPath(segments);
    return RewriteSubtree(ctx, folder_path,
                          parent.empty() ? new_name : parent + std::string(kSep) + new_name);
  });
}

base::Result<> FolderTree::MoveFolder(const base::Context &ctx, const std::string &old_path,
                                      const std::string &new_path) const {
  logger_.Debug("called MoveFolder", "oldPath", old_path, "newPath", new_path);
  return utils::MeasureDurationE(logger_, "MoveFolder", [&]() -> base::Result<> {
    // These cases succeed without a write or a call to the hub. An empty target, for one, would
    // turn "Trips|||Rome" into "|||Rome", with a separator in front.
    if (old_path.empty() || new_path.empty() || old_path == new_path ||
        FolderMoveWouldNestInItself(old_path, new_path)) {
      return base::Ok();
    }
    return RewriteSubtree(ctx, old_path, new_path);
  });
}

base::Result<> FolderTree::DeleteFolder(const base::Context &ctx,
                                        const std::string &folder_path) const {
  logger_.Debug("called DeleteFolder", "folderPath", folder_path);
  return utils::MeasureDurationE(logger_, "DeleteFolder", [&]() -> base::Result<> {
    BX_TRY(RequireFolderPath(folder_path));
    const auto rows = BX_TRY(repo_->GetCollections(ctx));
    std::vector<int64_t> ids;
    for (const auto &row : rows) {
      if (InFolderSubtree(row.collection.name, folder_path)) ids.push_back(row.collection.id);
    }
    // Each row is read again right before its deletion. One that cannot be read is skipped, so
    // that the rest of the folder is still deleted.
    for (int64_t id : ids) {
      const auto row = repo_->GetCollectionById(ctx, id);
      if (!row) continue;
      BX_TRY(repo_->DeleteCollection(ctx, row->collection));
      hub_.OnCollectionDeleted(id);
    }
    return base::Ok();
  });
}

base::Result<> FolderTree::MoveCollection(const base::Context &ctx, int64_t id,
                                          const std::string &new_path) const {
  logger_.Debug("called MoveCollection", "collectionId", id, "newPath", new_path);
  return utils::MeasureDurationE(logger_, "MoveCollection", [&]() -> base::Result<> {
    const auto row = repo_->GetCollectionById(ctx, id);
    if (!row) return base::Errorf("collection not found: %d", id);
    // Only the title survives the move: "Trips|||Rome" moved to "Europe" becomes "Europe|||Rome",
    // and moved to the empty path it becomes "Rome".
    const std::string title(CollectionTitle(row->collection.name));
    BX_TRY(repo_->UpdateCollectionFullName(
        ctx, new_path.empty() ? title : new_path + std::string(kSep) + title, id));
    hub_.OnCollectionUpdated(id);
    return base::Ok();
  });
}

}  // namespace brendolax::sharing
