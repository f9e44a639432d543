// The selection: ranges over section headers, whole sections loaded or not, clearing,
// and sections read while the shell moved to another context.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "core/viewmodels/testing/gate.h"
#include "core/viewmodels/testing/grid_harness.h"
#include "core/viewmodels/testing/test_zone.h"

namespace brendolax::viewmodels {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::FakeGridLibrary;
using testing::GridHarness;
using ::testing::IsEmpty;
using testing::kBackground;
using testing::kNewest;
using testing::NumbersFromTo;

// Stores day sections of the given sizes under `query`: {3, 3} puts headers at 0 and 4 and media 1
// to 6 between and after them. A grid with a query must also be moved to it, which happens once
// the harness listens.
void ShowCounts(GridHarness& h, const std::vector<int64_t>& counts, const std::string& query = "") {
  h.library.SetMedia(FakeGridLibrary::DaySections(counts, kNewest), query);
  h.Listen();
  if (!query.empty()) h.grid->SetContext(kBackground, query, 0);
}

std::vector<int64_t> Selected(GridHarness& h) {
  std::vector<int64_t> ids = h.grid->SelectedIDs();
  // Sorted so that the expectations do not hang on the order in which the selection yields its
  // ids.
  std::ranges::sort(ids);
  return ids;
}

// The ids of the tiles marked selected in the current state.
std::vector<int64_t> MarkedTiles(GridHarness& h) {
  std::vector<int64_t> ids;
  // Held in a local because a loop over the entries of a temporary snapshot could outlive the
  // snapshot.
  const GridViewSnapshot state = h.grid->Render();
  for (const GridEntry& e : state.entries()) {
    if (e.has_media() && e.media().selected()) ids.push_back(e.media().id());
  }
  return ids;
}

TEST(GridSelectionTest, ARangeOverASectionBoundaryFlipsOnlyItsTiles) {
  GridHarness h;
  ShowCounts(h, {3, 3});  // 0:h 1 2 3 4:h 5 6 7, media 1..6
  // Positions 2, 3, 5 and 6 hold media 2 to 5; position 4 is a header, so five positions flip only
  // four tiles.
  h.grid->ToggleSelection(2, 6);
  EXPECT_THAT(Selected(h), ElementsAre(2, 3, 4, 5));
  EXPECT_THAT(MarkedTiles(h), ElementsAre(2, 3, 4, 5));
  EXPECT_EQ(h.LastState().selectedcount(), 4);
  EXPECT_TRUE(h.LastState().isselectionmode());

  h.grid->ToggleSelection(3, 5);  // flips 3 and 4 back
  EXPECT_THAT(Selected(h), ElementsAre(2, 5));
  const size_t states = h.StateCount();
  h.grid->ToggleSelection(100, 200);  // nothing loaded there
  // A toggle that flips nothing still sends exactly one state.
  EXPECT_EQ(h.StateCount(), states + 1);
  EXPECT_THAT(Selected(h), ElementsAre(2, 5));

  h.grid->ClearSelection();
  EXPECT_THAT(Selected(h), IsEmpty());
  EXPECT_THAT(MarkedTiles(h), IsEmpty());
  EXPECT_FALSE(h.LastState().isselectionmode());
}

TEST(GridSelectionTest, ASectionIsSelectedWholeByItsTimeOrByItsPositions) {
  struct Case {
    std::string query;
    std::string lookup;
  };
  // The plain grid is looked up by sort keys, the search by visual positions: its second section
  // starts at header 4 and ends before 8.
  for (const Case& c :
       std::vector<Case>{{"", "ids range 2024-05-30"}, {"cats", "ids visual 4+8"}}) {
    GridHarness h;
    ShowCounts(h, {3, 3}, c.query);
    // Drops the calls made while loading, so that only the lookup of the selection is left to
    // compare.
    h.library.TakeCalls();
    h.grid->SelectSection(6);
    EXPECT_THAT(h.library.TakeCalls(), ElementsAre(c.lookup)) << c.query;
    EXPECT_THAT(Selected(h), ElementsAre(4, 5, 6)) << c.query;
    EXPECT_THAT(MarkedTiles(h), ElementsAre(4, 5, 6)) << c.query;

    // Its header selects it too; once all of it is selected, nothing changes.
    const size_t states = h.StateCount();
    h.grid->SelectSection(4);
    EXPECT_EQ(h.StateCount(), states) << c.query;
    // Position 5 holds medium 4. With 5 and 6 still selected, the next call must add the missing
    // one and not flip the other two.
    h.grid->ToggleSelection(5, 5);
    h.grid->SelectSection(4);
    EXPECT_THAT(Selected(h), ElementsAre(4, 5, 6)) << c.query;
  }
}

TEST(GridSelectionTest, ASectionLargerThanTheWindowIsSelectedWhole) {
  GridHarness h;
  ShowCounts(h, {300, 2});
  h.grid->SelectSection(150);  // beyond the tiles loaded
  // The ids come from the repository and not from the cache, so the selection reaches far past the
  // loaded tiles.
  EXPECT_THAT(Selected(h), ElementsAreArray(NumbersFromTo(1, 300)));
  EXPECT_EQ(h.LastState().selectedcount(), 300);
  EXPECT_THAT(MarkedTiles(h), ElementsAreArray(NumbersFromTo(1, 49)));  // the tiles loaded

  GridHarness empty;
  ShowCounts(empty, {});
  const size_t states = empty.StateCount();
  // Without sections no range is found, and the call returns before it reads or sends anything.
  empty.grid->SelectSection(0);
  EXPECT_EQ(empty.StateCount(), states);
}

TEST(GridSelectionTest, ASectionReadForAContextLeftMeanwhileIsNotSelected) {
  GridHarness h;
  h.library.SetMedia(FakeGridLibrary::DaySections({3}, kNewest), "album 7");
  ShowCounts(h, {3, 3});
  // The gate holds the id lookup on the other thread, so the route is certain to change after
  // SelectSection took its read state and before it commits the ids.
  testing::Gate ids("ids");
  h.library.SetHook(std::ref(ids));
  std::thread select([&] { h.grid->SelectSection(1); });
  ids.WaitUntilHeld();
  h.grid->SyncNavigationRoute("/album/7");  // the same ids, another grid
  ids.Release();
  select.join();
  // The album shows tiles with these ids too, so only the comparison of contexts keeps them
  // unselected.
  EXPECT_THAT(Selected(h), IsEmpty());
  EXPECT_THAT(MarkedTiles(h), IsEmpty());
}

}  // namespace
}  // namespace brendolax::viewmodels
