/*
 * Checks the change log as a load uses it: take a mark, let changes happen, then ask what was
 * missed. The cases cover replay onto tiles, which changes can move media between contexts, and
 * the exact point where an old mark is no longer covered.
 */
#include "core/viewmodels/grid/tile_changes.h"

#include <gtest/gtest.h>

namespace brendolax::viewmodels {
namespace {

TEST(TileChangesTest, OnlyTheChangesSinceTheMarkAreReplayedInOrder) {
  TileChanges changes;
  changes.Liked(4, true);  // the rows read after it show it
  const int64_t mark = changes.Mark();
  changes.Hidden(1, true);
  // Tile 1 gets three kinds of change, and each must survive the others. The like is set to false
  // explicitly.
  changes.Liked(1, false);
  changes.State(1, -3);
  changes.Thumbnail(2, "/t/2");
  changes.Thumbnail(3, "");
  InViewItem one, two, three, four;
  three.set_thumbnailurl("/old");
  // Tile 4 is in the map, but its like came before the mark, so it must stay untouched.
  changes.ReplaySince(mark, {{1, &one}, {2, &two}, {3, &three}, {4, &four}});
  EXPECT_FALSE(one.liked());
  EXPECT_TRUE(one.hidden());
  EXPECT_EQ(one.icon(), UPLOADING);
  EXPECT_EQ(one.uploadprogress(), -1);
  EXPECT_EQ(two.thumbnailurl(), "/t/2");
  EXPECT_FALSE(two.loading());
  EXPECT_EQ(three.thumbnailurl(), "");
  EXPECT_TRUE(three.loading());
  EXPECT_FALSE(four.liked());
}

TEST(TileChangesTest, LikesHidesAndLastingStatesCanMoveMedia) {
  struct Case {
    const char* name;
    std::function<void(TileChanges&)> change;
    bool membership;
  };
  for (const Case& c : std::vector<Case>{
           {"like", [](TileChanges& t) { t.Liked(1, true); }, true},
           {"hide", [](TileChanges& t) { t.Hidden(1, false); }, true},
           {"trashed", [](TileChanges& t) { t.State(1, 2); }, true},
           {"uploading", [](TileChanges& t) { t.State(1, -3); }, false},
           {"thumbnail", [](TileChanges& t) { t.Thumbnail(1, "/t/1"); }, false},
       }) {
    TileChanges changes;
    const int64_t mark = changes.Mark();
    c.change(changes);
    EXPECT_EQ(changes.MembershipSince(mark), c.membership) << c.name;
    // A mark taken after the change must not count that change, which pins the comparison as
    // strictly greater.
    EXPECT_FALSE(changes.MembershipSince(changes.Mark())) << c.name;
  }
}

TEST(TileChangesTest, ALoadOlderThanTheChangesKeptIsTold) {
  TileChanges changes;
  const int64_t first = changes.Mark();
  changes.Liked(1, true);
  const int64_t second = changes.Mark();
  EXPECT_FALSE(changes.LostSince(first));
  // Adds 4095 changes to the first one, which fills the log to exactly kKept with nothing dropped
  // yet.
  for (size_t i = 1; i < TileChanges::kKept; ++i) changes.Liked(1, i % 2 == 0);
  EXPECT_FALSE(changes.LostSince(first));
  // Change number 4097 pushes out number 1. The mark at 0 needed it; the mark at 1 starts with
  // number 2, which is still there.
  changes.Liked(1, true);
  EXPECT_TRUE(changes.LostSince(first));
  EXPECT_FALSE(changes.LostSince(second));
  EXPECT_FALSE(changes.LostSince(changes.Mark()));
}

}  // namespace
}  // namespace brendolax::viewmodels
