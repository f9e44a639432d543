/*
 * Orders the entries of an album folder, turns them into tile messages, and compares the refs and
 * paths that link a message back to an entry. Sorting first works out one key per entry, sorts the
 * keys, and only then moves the entries into their new order. Where an entry has both a folder and
 * a collection, the sort keys and the tile both use the folder. Texts are made valid UTF-8 on the
 * way into a message, as protobuf string fields require, while sorting reads them as they came.
 */
#include "core/viewmodels/screens/album_items.h"

#include <algorithm>
#include <compare>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/unicode.h"
#include "core/base/unicode_text.h"

namespace brendolax::screens {

namespace {

// What the comparison reads of an entry, worked out once before sorting.
struct AlbumSortKey {
  int64_t number = 0;     // creation date or count
  std::string_view text;  // updated, referring to the entry
  std::string lowered_name;
  AlbumItemData* entry = nullptr;
};

// Fills only the field the given sort compares; an entry that is neither folder nor collection
// keeps 0 or the empty text and so lands behind larger keys. The key points into `entry`, which
// must stay in place and unchanged while the key is in use.
AlbumSortKey KeyOf(AlbumItemData& entry, ::AlbumSort sort) {
  AlbumSortKey key{.lowered_name = base::ToLowerUnicode(entry.display_name), .entry = &entry};
  const AlbumFolderData* folder = entry.folder ? &*entry.folder : nullptr;
  const AlbumCollectionData* collection =
      folder || !entry.collection ? nullptr : &*entry.collection;
  switch (sort) {
    case ALBUM_SORT_CREATION_DATE:
      key.number = folder ? folder->max_collection_id : collection ? collection->id : 0;
      break;
    case ALBUM_SORT_UPDATED:
      // Views of the entry's own texts: a conditional mixing them with "" would copy.
      if (folder) {
        key.text = folder->max_updated_at;
      } else if (collection) {
        key.text = collection->updated_at;
      }
      break;
    case ALBUM_SORT_COUNT:
      key.number = folder ? folder->item_count : collection ? collection->item_count : 0;
      break;
    default:
      break;
  }
  return key;
}

// Negative when `a` comes first, before inverting.
std::strong_ordering Compare(const AlbumSortKey& a, const AlbumSortKey& b, ::AlbumSort sort) {
  std::strong_ordering order = std::strong_ordering::equal;
  switch (sort) {
    case ALBUM_SORT_CREATION_DATE:
    case ALBUM_SORT_COUNT:
      // The operands are swapped to put larger keys first: for a = 7 and b = 5, 5 <=> 7 is less,
      // so `a` leads.
      order = b.number <=> a.number;
      break;
    case ALBUM_SORT_UPDATED:
      // Comparing the bytes of RFC 3339 texts follows time as long as they share the same offset
      // and precision. An empty text comes last before inverting.
      order = b.text <=> a.text;
      break;
    default:
      // Sorting by name leaves `order` equal, so the lowered names below decide alone.
      break;
  }
  return order != 0 ? order : a.lowered_name <=> b.lowered_name;
}

// Copies the three lists one by one without matching their lengths; the caller must supply them in
// step, because a reader pairs id, URL and blur flag by index. A URL with bad bytes is repaired
// rather than skipped, which keeps the indexes aligned.
void AddCovers(const std::vector<int64_t>& ids, const std::vector<std::string>& urls,
               const std::vector<bool>& hidden, bool blur_hidden,
               google::protobuf::RepeatedField<int64_t>& out_ids,
               google::protobuf::RepeatedPtrField<std::string>& out_urls,
               google::protobuf::RepeatedField<bool>& out_blur) {
  for (int64_t id : ids) out_ids.Add(id);
  for (const std::string& url : urls) out_urls.Add(base::ValidUtf8(url));
  for (bool h : hidden) out_blur.Add(blur_hidden && h);
}

}  // namespace

::AlbumSort KnownAlbumSort(::AlbumSort sort) {
  // The range test relies on the four sorts having adjacent numbers from ALBUM_SORT_NAME to
  // ALBUM_SORT_COUNT.
  return sort >= ALBUM_SORT_NAME && sort <= ALBUM_SORT_COUNT ? sort : ALBUM_SORT_NAME;
}

void SortAlbumItemData(std::vector<AlbumItemData>& entries, ::AlbumSort sort, bool invert) {
  sort = KnownAlbumSort(sort);
  std::vector<AlbumSortKey> keys;
  keys.reserve(entries.size());
  for (AlbumItemData& entry : entries) keys.push_back(KeyOf(entry, sort));
  std::sort(keys.begin(), keys.end(), [&](const AlbumSortKey& a, const AlbumSortKey& b) {
    const std::strong_ordering order = Compare(a, b, sort);
    // Both branches are false for equal keys. Inverting by negating `order < 0` would make equal
    // entries precede each other, which std::sort does not allow.
    return invert ? order > 0 : order < 0;
  });
  std::vector<AlbumItemData> sorted;
  sorted.reserve(entries.size());
  // Each entry is moved out once through its key. After that the key's text view may no longer
  // hold, and nothing reads it again.
  for (AlbumSortKey& key : keys) sorted.push_back(std::move(*key.entry));
  entries = std::move(sorted);
}

void SetAlbumPath(AlbumPath& out, const AlbumFolderPath& path) {
  out.clear_segments();
  for (const std::string& segment : path) out.add_segments(base::ValidUtf8(segment));
}

AlbumFolderPath AlbumPathSegments(const AlbumPath& path) {
  return AlbumFolderPath(path.segments().begin(), path.segments().end());
}

AlbumFolderPath AlbumPathFromRouteParam(std::string_view param) {
  constexpr std::string_view kSeparator = "|||";
  AlbumFolderPath path;
  // The loop would otherwise return one empty segment instead of the top level.
  if (param.empty()) return path;
  for (size_t start = 0;;) {
    const size_t end = param.find(kSeparator, start);
    // When no separator is left, `end` is npos and the count reaches past the text, so the last
    // segment takes the rest. Of four bars in a row the first three separate and the fourth begins
    // the next segment.
    path.emplace_back(param.substr(start, end - start));
    if (end == std::string_view::npos) return path;
    start = end + kSeparator.size();
  }
}

// An entry with neither payload gets no ref and no actions, because mutable_ref is called only
// inside the two branches.
AlbumItem ToAlbumItem(const AlbumItemData& entry, bool blur_hidden) {
  AlbumItem item;
  item.set_stable_id(base::ValidUtf8(entry.stable_id));
  item.set_display_name(base::ValidUtf8(entry.display_name));
  if (entry.folder) {
    const AlbumFolderData& data = *entry.folder;
    item.mutable_ref()->set_kind(ALBUM_ITEM_KIND_FOLDER);
    SetAlbumPath(*item.mutable_ref()->mutable_path(), data.path);
    item.add_actions(ALBUM_ACTION_OPEN);
    item.add_actions(ALBUM_ACTION_MOVE);
    AlbumFolderItem& folder = *item.mutable_folder();
    folder.set_name(base::ValidUtf8(data.name));
    SetAlbumPath(*folder.mutable_path(), data.path);
    folder.set_item_count(data.item_count);
    AddCovers(data.cover_media_ids, data.cover_urls, data.cover_media_hidden, blur_hidden,
              *folder.mutable_cover_media_ids(), *folder.mutable_cover_urls(),
              *folder.mutable_cover_media_blur());
  } else if (entry.collection) {
    const AlbumCollectionData& data = *entry.collection;
    item.mutable_ref()->set_kind(ALBUM_ITEM_KIND_COLLECTION);
    item.mutable_ref()->set_collection_id(data.id);
    for (::AlbumAction action :
         {ALBUM_ACTION_OPEN, ALBUM_ACTION_OPEN_DETAILS, ALBUM_ACTION_SELECT, ALBUM_ACTION_MOVE}) {
      item.add_actions(action);
    }
    // A received share can be neither renamed nor shared on, but it keeps the delete action added
    // after this block.
    if (!data.is_received_share) {
      item.add_actions(ALBUM_ACTION_RENAME);
      item.add_actions(ALBUM_ACTION_SHARE);
    }
    item.add_actions(ALBUM_ACTION_DELETE);
    AlbumCollectionItem& collection = *item.mutable_collection();
    collection.set_id(data.id);
    collection.set_name(base::ValidUtf8(data.name));
    collection.set_full_name(base::ValidUtf8(data.full_name));
    collection.set_item_count(data.item_count);
    AddCovers(data.cover_media_ids, data.cover_urls, data.cover_media_hidden, blur_hidden,
              *collection.mutable_cover_media_ids(), *collection.mutable_cover_urls(),
              *collection.mutable_cover_media_blur());
    collection.set_is_received_share(data.is_received_share);
    collection.set_is_writable(data.is_writable);
    collection.set_shared_by(base::ValidUtf8(data.shared_by));
  }
  return item;
}

bool AlbumPathStartsWith(const AlbumFolderPath& path, const AlbumFolderPath& prefix) {
  // The size test must come first: std::equal reads as many segments of `path` as `prefix` has.
  // The empty prefix matches every path.
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

bool AlbumItemRefsEqual(const AlbumItemRef* a, const AlbumItemRef* b) {
  if (!a || !b) return !a && !b;
  if (a->kind() != b->kind()) return false;
  switch (a->kind()) {
    case ALBUM_ITEM_KIND_FOLDER:
      return a->path().segments_size() == b->path().segments_size() &&
             std::equal(a->path().segments().begin(), a->path().segments().end(),
                        b->path().segments().begin());
    case ALBUM_ITEM_KIND_COLLECTION:
      return a->collection_id() == b->collection_id();
    default:
      return false;
  }
}

const AlbumItem* AlbumItemByRef(const std::vector<AlbumItem>& items, const AlbumItemRef* ref) {
  if (!ref) return nullptr;
  for (const AlbumItem& item : items) {
    // An item without a ref yields the default message here, whose kind is neither folder nor
    // collection, so it matches nothing.
    if (AlbumItemRefsEqual(&item.ref(), ref)) return &item;
  }
  return nullptr;
}

bool AlbumItemsContainCoverId(const std::vector<AlbumItem>& items, int64_t media_id) {
  auto contains = [media_id](const google::protobuf::RepeatedField<int64_t>& ids) {
    return std::find(ids.begin(), ids.end(), media_id) != ids.end();
  };
  return std::any_of(items.begin(), items.end(), [&](const AlbumItem& item) {
    // Hidden covers count too, since ToAlbumItem keeps their ids and only sets the blur flag.
    return (item.has_folder() && contains(item.folder().cover_media_ids())) ||
           (item.has_collection() && contains(item.collection().cover_media_ids()));
  });
}

}  // namespace brendolax::screens
