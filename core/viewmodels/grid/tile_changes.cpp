/*
 * Records tile changes under rising sequence numbers and replays those newer than a mark. The
 * public reporters all go through Add, which numbers, stores and trims. A load takes Mark before
 * it reads, then asks LostSince before it trusts ReplaySince, since trimmed changes cannot be
 * replayed.
 */
#include "core/viewmodels/grid/tile_changes.h"

#include <algorithm>
#include <utility>

#include "core/db/repo/repo_types.h"
#include "core/viewmodels/grid/in_view_item.h"

namespace brendolax::viewmodels {

void TileChanges::Liked(int64_t id, bool liked) {
  Add({.id = id, .kind = Kind::kLiked, .value = liked}, true);
}

void TileChanges::Hidden(int64_t id, bool hidden) {
  Add({.id = id, .kind = Kind::kHidden, .value = hidden}, true);
}

void TileChanges::State(int64_t id, int64_t state) {
  Add({.id = id, .kind = Kind::kState, .value = state}, !TransientUploadStateForMediaState(state));
}

void TileChanges::Thumbnail(int64_t id, std::string url) {
  Add({.id = id, .kind = Kind::kThumbnail, .url = std::move(url)}, false);
}

void TileChanges::Add(Change change, bool membership) {
  change.seq = ++seq_;
  // Kept apart from the deque, so MembershipSince still answers correctly after the change itself
  // was trimmed.
  if (membership) membership_seq_ = seq_;
  changes_.push_back(std::move(change));
  if (changes_.size() > kKept) changes_.pop_front();
}

bool TileChanges::LostSince(int64_t mark) const {
  // The first test also keeps front() off an empty deque. With changes 2 to 4097 kept, mark 0 has
  // lost change 1 (2 > 1), while mark 1 has lost nothing (2 > 2 is false).
  return mark < seq_ && changes_.front().seq > mark + 1;
}

void TileChanges::ReplaySince(int64_t mark,
                              const std::unordered_map<int64_t, InViewItem*>& tiles) const {
  // Finds the first change numbered above the mark; the binary search relies on Add appending in
  // ascending order.
  auto it = std::ranges::upper_bound(changes_, mark, {}, &Change::seq);
  for (; it != changes_.end(); ++it) {
    auto tile = tiles.find(it->id);
    if (tile == tiles.end()) continue;
    InViewItem& t = *tile->second;
    switch (it->kind) {
      case Kind::kLiked:
        t.set_liked(it->value != 0);
        break;
      case Kind::kHidden:
        t.set_hidden(it->value != 0);
        break;
      case Kind::kState:
        t.set_trashed(it->value == db::kUploadStateTrashed);
        t.set_icon(StatusToInViewItemIcon(it->value));
        t.set_uploadprogress(-1);
        break;
      case Kind::kThumbnail:
        t.set_thumbnailurl(it->url);
        t.set_loading(it->url.empty());
        break;
    }
  }
}

}  // namespace brendolax::viewmodels
