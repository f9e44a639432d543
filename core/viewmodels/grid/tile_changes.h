// Changes made to tiles while loads read rows: the core's reports of likes, hides, upload
// states and thumbnails, and the grid's own patches after actions. A load builds its
// tiles from rows it read before some of these changes, so at its commit it replays the
// ones made since it began. Only the latest changes are kept; a load that began before
// the oldest of them reads again. Not thread-safe: the grid's lock guards it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

#include "viewmodels.pb.h"

namespace brendolax::viewmodels {

class TileChanges {
 public:
  // How many changes are kept.
  static constexpr size_t kKept = 4096;

  // Names the changes so far; a load takes it before it reads.
  int64_t Mark() const { return seq_; }

  void Liked(int64_t id, bool liked);
  void Hidden(int64_t id, bool hidden);
  // An upload state the core reported; passing ones (-4, -3, -2) included.
  void State(int64_t id, int64_t state);
  void Thumbnail(int64_t id, std::string url);

  // Whether some changes made since `mark` are no longer kept.
  bool LostSince(int64_t mark) const;
  // Whether a change made since `mark` can have moved a medium into or out of a context:
  // a like, a hide or a lasting state.
  bool MembershipSince(int64_t mark) const { return membership_seq_ > mark; }
  // Replays the changes made since `mark`, in order, on the tiles of their media.
  void ReplaySince(int64_t mark, const std::unordered_map<int64_t, InViewItem*>& tiles) const;

 private:
  enum class Kind { kLiked, kHidden, kState, kThumbnail };
  struct Change {
    int64_t seq = 0;
    int64_t id = 0;
    Kind kind = Kind::kLiked;
    int64_t value = 0;
    std::string url;
  };
  void Add(Change change, bool membership);

  int64_t seq_ = 0;
  int64_t membership_seq_ = 0;
  std::deque<Change> changes_;  // ascending seq
};

}  // namespace brendolax::viewmodels
