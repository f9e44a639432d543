/*
 * Backs the album screen: it keeps the column and sort settings, moves folders, opens collections
 * and lists what lies at a folder path. LoadPath gets the tree items from the core and passes each
 * to Entry, which fills a folder or a collection record and has CoverAddresses find its cover
 * images in the cache. Covers not cached yet are requested from the core, and their addresses stay
 * empty in the result. The grid and the app are held weakly, so calls that need them do nothing,
 * or answer false, once they are gone.
 */
#include "core/host/album_delegate.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "core/base/format.h"
#include "core/cache/key.h"
#include "core/sharing/folder_tree.h"

namespace brendolax::host {
namespace {

// Joins folder names into one text: the path {"Trips", "Rome"} becomes "Trips|||Rome", and the
// empty path becomes "".
constexpr std::string_view kAlbumPathSeparator = "|||";

// A whole decimal number, an optional sign included; nothing for any other
// text.
std::optional<int64_t> ParseStoredDecimal(std::string_view text) {
  // from_chars takes a minus sign but not a plus, so a plus is removed first.
  if (text.starts_with('+')) text.remove_prefix(1);
  int64_t value = 0;
  const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Requires the number to reach the end of the text, so "12a" gives nothing, as does a number too
  // large for 64 bits.
  if (err != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// A path counts as its own prefix. The size test comes first because std::equal would otherwise
// read past the end of a shorter `path`.
bool PathStartsWith(const screens::AlbumFolderPath &path, const screens::AlbumFolderPath &prefix) {
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

}  // namespace

std::string FolderPathText(const screens::AlbumFolderPath &path) {
  std::string text;
  for (size_t i = 0; i < path.size(); ++i) {
    if (i > 0) text += kAlbumPathSeparator;
    text += path[i];
  }
  return text;
}

bool AlbumDelegate::BlurHidden() {
  const auto grid = grid_.lock();
  return grid && grid->BlurHidden();
}

// The setting may hold a word or a number. "TWO" gives 2, "7" is cut to 4, and a missing,
// unreadable or non-positive value such as "0" gives 1.
int AlbumDelegate::GetCollectionViewColumnCount() {
  const std::string text =
      core_->repo().GetSetting(base::Context::Background(), kCollectionViewKey).value_or("");
  if (text.empty() || text == "DEFAULT") return 1;
  if (text == "TWO") return 2;
  if (text == "THREE") return 3;
  const std::optional<int64_t> count = ParseStoredDecimal(text);
  if (!count || *count <= 0) return 1;
  return static_cast<int>(std::min<int64_t>(*count, 4));
}

screens::AlbumViewOrder AlbumDelegate::GetCollectionViewSort() {
  const base::Context &ctx = base::Context::Background();
  const std::optional<int64_t> sort =
      ParseStoredDecimal(core_->repo().GetSetting(ctx, kCollectionViewSortKey).value_or(""));
  screens::AlbumViewOrder order;
  // A stored number outside 0 to 3 is ignored, which leaves the default sort of AlbumViewOrder.
  if (sort && *sort >= 0 && *sort <= 3) order.sort = static_cast<::AlbumSort>(*sort);
  order.invert = core_->repo().GetSetting(ctx, kCollectionViewSortInvertKey) == "true";
  return order;
}

// Stores the count as given; the range of 1 to 4 is applied on reading, in
// GetCollectionViewColumnCount.
base::Result<> AlbumDelegate::SetCollectionViewColumnCount(int count) {
  return core_->repo().SetSetting(base::Context::Background(), kCollectionViewKey,
                                  base::Sprintf("%d", count));
}

base::Result<> AlbumDelegate::SetCollectionViewSort(::AlbumSort sort, bool invert) {
  const base::Context &ctx = base::Context::Background();
  // The sort is written first, and a failure here returns before the direction is touched.
  BX_TRY(core_->repo().SetSetting(ctx, kCollectionViewSortKey,
                                  base::Sprintf("%d", static_cast<int>(sort))));
  return core_->repo().SetSetting(ctx, kCollectionViewSortInvertKey, invert ? "true" : "false");
}

base::Result<> AlbumDelegate::MoveFolder(const screens::AlbumFolderPath &source,
                                         const screens::AlbumFolderPath &destination) {
  // The empty path has no last name to carry over, and back() must not be called on it.
  if (source.empty()) return base::Ok();
  screens::AlbumFolderPath target = destination;
  target.push_back(source.back());
  // Where it is already, or into itself or below itself.
  if (PathStartsWith(target, source)) return base::Ok();
  return core_->MoveFolder(FolderPathText(source), FolderPathText(target));
}

void AlbumDelegate::OpenCollection(int64_t id) {
  if (const auto app = app_.lock()) app->NavigateTo("/album", base::Sprintf("%d", id), false);
}

// Looks for each cover in order of preference: the imported original, the "1920le" image, then the
// "150sq" one. Both result lists match `ids` by index, so a cover that is not cached keeps an
// empty address instead of being left out. With ids {7, 8} and nothing cached, "thumb_square" is
// requested for both and "large" for 7 only.
AlbumDelegate::Covers AlbumDelegate::CoverAddresses(const std::vector<int64_t> &ids) {
  const base::Context &ctx = base::Context::Background();
  cache::Cache &files = core_->cache();
  Covers covers{.urls = std::vector<std::string>(ids.size()),
                .hidden = std::vector<bool>(ids.size(), false)};
  for (size_t i = 0; i < ids.size(); ++i) {
    const int64_t id = ids[i];
    // An id without a row counts as not hidden and can still be found under the two sized keys,
    // which need no file name.
    if (const std::optional<db::Medium> row = core_->repo().FindMediaById(ctx, id)) {
      covers.hidden[i] = row->hidden != 0;
      const cache::Key imported = cache::NewOrigKey(id, row->file_name);
      if (files.Has(imported)) {
        covers.urls[i] = files.Reference(imported);
        continue;
      }
    }
    if (const cache::Key large = cache::NewPhotoRepKey("1920le", id); files.Has(large)) {
      covers.urls[i] = files.Reference(large);
      continue;
    }
    if (const cache::Key thumb = cache::NewPhotoRepKey("150sq", id); files.Has(thumb)) {
      covers.urls[i] = files.Reference(thumb);
    } else {
      core_->RequestCache(id, "thumb_square", false);
    }
    // The first cover is shown large: its web-sized image comes on the slow
    // lane.
    if (i == 0) core_->RequestCache(id, "large", true);
  }
  return covers;
}

// Turns a tree item into a folder entry or a collection entry; an item that is neither gives
// nothing.
std::optional<screens::AlbumItemData> AlbumDelegate::Entry(const sharing::FolderTreeItem &item) {
  if (item.is_folder) {
    screens::AlbumFolderData folder{
        .name = item.folder_name,
        .path = item.folder_path.empty() ? screens::AlbumFolderPath{}
                                         : sharing::SplitFolderPath(item.folder_path),
        .item_count = item.item_count,
        .cover_media_ids = item.cover_media_ids,
        .max_collection_id = item.max_collection_id,
        .max_updated_at = item.max_updated_at,
    };
    // Looked up from the record's own id list, so addresses, hidden flags and ids keep the same
    // order and length.
    Covers covers = CoverAddresses(folder.cover_media_ids);
    folder.cover_urls = std::move(covers.urls);
    folder.cover_media_hidden = std::move(covers.hidden);
    // The id is built from `folder.path` before the last initializer moves `folder` away; braced
    // initializers run in the order written. The "folder_" prefix keeps a folder named "5" apart
    // from collection 5, whose id is "collection_5".
    return screens::AlbumItemData{.stable_id = "folder_" + FolderPathText(folder.path),
                                  .display_name = item.folder_name,
                                  .folder = std::move(folder)};
  }
  if (!item.collection) return std::nullopt;
  const sharing::Collection &c = *item.collection;
  screens::AlbumCollectionData collection{
      .id = c.id,
      .name = c.name,
      .full_name = c.full_name,
      .item_count = c.item_count,
      .cover_media_ids = c.cover_media_ids,
      .is_received_share = c.is_received_share,
      .is_writable = !c.read_only,
      .shared_by = c.created_by ? c.created_by->first_name : "",
      .updated_at = c.updated_at,
  };
  Covers covers = CoverAddresses(collection.cover_media_ids);
  collection.cover_urls = std::move(covers.urls);
  collection.cover_media_hidden = std::move(covers.hidden);
  return screens::AlbumItemData{.stable_id = base::Sprintf("collection_%d", c.id),
                                .display_name = item.display_name,
                                .collection = std::move(collection)};
}

base::Result<std::vector<screens::AlbumItemData>> AlbumDelegate::LoadPath(
    const screens::AlbumFolderPath &path) {
  const sharing::FolderTreeItemList items =
      BX_TRY(core_->GetCollectionsAtPath(FolderPathText(path)));
  std::vector<screens::AlbumItemData> out;
  out.reserve(items.size());
  for (const sharing::FolderTreeItem &item : items) {
    // Items without an entry are skipped, so the result can be shorter than `items`, but the
    // core's order is kept.
    if (std::optional<screens::AlbumItemData> entry = Entry(item)) out.push_back(*std::move(entry));
  }
  return out;
}

}  // namespace brendolax::host
