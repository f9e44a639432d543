// The open viewer: steps and jumps, superseded navigations, its actions and edits, the
// share request, and leaving a medium that no longer belongs to the view shown.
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
using testing::Gate;
using testing::GridHarness;
using ::testing::IsEmpty;
using testing::kBackground;
using testing::kNewest;
using testing::NumbersFromTo;

// One day of `count` media (ids 1.., medium n at visual index n) in the timeline and in
// album 7; the grid shows `route` with the public viewer listening, and the viewer is
// open at `open` with its window loaded.
void ShowOpen(GridHarness& h, int64_t count, int64_t open, const std::string& route = "/maingrid") {
  // A single day gives a single header at visual index 0, which is why medium n has visual index n
  // and media index n - 1. The expectations below rely on both.
  const std::vector<db::Medium> media = FakeGridLibrary::DaySections({count}, kNewest);
  // Each view a test may route to gets the same media, so the route changes the rules that apply
  // but not the positions.
  for (const char* key : {"", "album 7", "builtin:query_liked", "builtin:query_trashed",
                          "builtin:query_hidden", "builtin:unsorted"}) {
    h.library.SetMedia(media, key);
  }
  h.delegate->SetPermissions(7, {.can_modify = true});
  h.grid->SetDelegate(h.delegate);
  h.Listen();
  h.grid->SyncNavigationRoute(route);
  h.ListenToViewer();
  h.grid->viewer().OpenWithContext(kBackground, open);
  // An opening window reaches 4 media to either side, so even at the end of a long day it has 5
  // pages: the medium and four on one side. Waiting for fewer could catch a state from before the
  // window was loaded.
  const int pages = static_cast<int>(std::min<int64_t>(count, 5));
  EXPECT_TRUE(h.states.WaitFor([&](const GridViewSnapshot& s) {
    return s.viewer().currentpage().mediaid() == open && s.viewer().pageitems_size() >= pages;
  }));
  // The public viewer is told after the grid's handlers.
  EXPECT_TRUE(h.viewer_states.WaitFor([&](const ViewerState& v) {
    return v.currentpage().mediaid() == open && v.pageitems_size() >= pages;
  }));
  // Drops what opening recorded, so that tests compare only the calls they cause themselves.
  h.library.TakeCalls();
  h.delegate->TakeCalls();
  h.delegate->TakePrefetches();
}

std::vector<int64_t> PageIds(const ViewerState& v) {
  std::vector<int64_t> ids;
  for (const ViewerPageItem& p : v.pageitems()) ids.push_back(p.mediaid());
  return ids;
}

// Medium 6 is the known next neighbour, so NavigateWithContext treats this as a step: ShowMove
// takes medium 5 as the previous one without reading it, and only the side ahead is looked up.
TEST(ViewerNavigationTest, AStepKeepsTheMediumLeftAsItsNeighbourAndReadsAhead) {
  GridHarness h;
  ShowOpen(h, 20, 5);
  const int64_t seq = h.grid->Render().pendingscrollseq();
  const size_t viewer_states = h.viewer_states.Count();
  h.grid->viewer().NavigateWithContext(kBackground, 6);
  const GridViewSnapshot state = h.LastState();
  EXPECT_EQ(state.viewer().currentpage().mediaid(), 6);
  EXPECT_EQ(state.viewer().previouspage().mediaid(), 5);
  EXPECT_EQ(state.viewer().nextpage().mediaid(), 7);
  EXPECT_THAT(PageIds(state.viewer()),
              ElementsAreArray(NumbersFromTo(4, 12)));  // 2 behind, 6 ahead
  // The grid follows the viewer. Its scroll target is a visual index, here equal to the medium
  // number because one header precedes the media.
  EXPECT_EQ(state.pendingscrollindex(), 6);
  EXPECT_EQ(state.pendingscrollanchor(), PENDING_SCROLL_ANCHOR_CENTER);
  EXPECT_EQ(state.pendingscrollseq(), seq + 1);
  // A step publishes exactly once, and the public viewer receives the same state that the grid's
  // snapshot embeds.
  EXPECT_EQ(h.viewer_states.Count(), viewer_states + 1);
  EXPECT_EQ(h.viewer_states.Last().SerializeAsString(), state.viewer().SerializeAsString());
  // The shape asks for 8 ahead, media 7 to 14, but the window stops at nine pages, 4 to 12.
  // Positions 13 and 14 have no page and are skipped, then the two behind follow, nearest first.
  EXPECT_THAT(h.delegate->TakePrefetches(), ElementsAre(6, 7, 8, 9, 10, 11, 12, 5, 4));
  // The neighbour ahead is read; the one behind is the medium left.
  EXPECT_THAT(h.library.TakeCalls(),
              ElementsAre("range 2024-05-31 +6 10", "range 2024-05-31 +3 9"));

  h.grid->viewer().NavigateWithContext(kBackground, 5);  // back: reads only behind
  // Medium 5 has media index 4, so only 4 media lie before it. The neighbour read covers these,
  // and the window shrinks to 7 media: four before, the medium itself and two after.
  EXPECT_THAT(h.library.TakeCalls(), ElementsAre("range 2024-05-31 +0 4", "range 2024-05-31 +0 7"));
  EXPECT_EQ(h.grid->RenderViewer().currentpage().mediaid(), 5);
  EXPECT_THAT(h.delegate->TakePrefetches(), ElementsAre(5, 4, 3, 2, 1, 6, 7));
}

// Medium 30 is neither neighbour nor in the window around 5, so its position comes from the tile
// the grid caches. ShowMove then reads both sides, as the medium left is not adjacent.
TEST(ViewerNavigationTest, AJumpReadsBothNeighboursAndAnUnknownMediumIsNotReached) {
  GridHarness h;
  ShowOpen(h, 40, 5);
  h.grid->viewer().NavigateWithContext(kBackground, 30);  // a tile of the grid's
  ViewerState viewer = h.grid->RenderViewer();
  EXPECT_EQ(viewer.currentpage().mediaid(), 30);
  EXPECT_EQ(viewer.previouspage().mediaid(), 29);
  EXPECT_EQ(viewer.nextpage().mediaid(), 31);
  // A jump still has a direction: visual index 30 is above 5, so the window leans forward with 2
  // pages behind and 6 ahead.
  EXPECT_THAT(PageIds(viewer), ElementsAreArray(NumbersFromTo(28, 36)));  // moving on

  const size_t states = h.StateCount();
  // Two requests that must publish nothing: 999 is in neither the window nor the grid, so the
  // navigation is finished without a move, and 30 is already shown, so only a navigation under way
  // would be abandoned.
  h.grid->viewer().NavigateWithContext(kBackground, 999);
  h.grid->viewer().NavigateWithContext(kBackground, 30);  // the medium shown
  EXPECT_EQ(h.StateCount(), states);

  // A window that cannot be read leaves a loading page for the new medium.
  h.library.SetHook([](const std::string& call) -> base::Result<> {
    return call.starts_with("range") ? base::Error("busy") : base::Ok();
  });
  h.grid->viewer().NavigateWithContext(kBackground, 31);
  viewer = h.grid->RenderViewer();
  EXPECT_EQ(viewer.currentpage().mediaid(), 31);
  EXPECT_TRUE(viewer.currentpage().loading());
  EXPECT_THAT(PageIds(viewer), ElementsAre(31));
}

// Holds a navigation to 7 inside the delegate's GetItem, which ShowMove calls without the lock.
// That lets the second call take the lock and abandon the first.
TEST(ViewerNavigationTest, OnlyTheLatestNavigationIsShown) {
  GridHarness h;
  ShowOpen(h, 20, 5);
  // Holds the hook when it is called with "7", the item of the navigation to be overtaken. The
  // second navigation targets the medium shown and returns before any item is read.
  Gate item("7");
  h.delegate->SetItemHook([&](int64_t id) { (void)item(std::to_string(id)); });
  std::thread slow([&] { h.grid->viewer().NavigateWithContext(kBackground, 7); });
  item.WaitUntilHeld();
  const size_t states = h.StateCount();
  h.grid->viewer().NavigateWithContext(kBackground, 5);  // back to the medium shown
  EXPECT_EQ(h.StateCount(), states);
  // Once released, the slow navigation goes on but finds itself superseded when it checks its
  // context and sequence number, so it returns before touching the state.
  item.Release();
  slow.join();
  EXPECT_EQ(h.StateCount(), states);
  EXPECT_EQ(h.grid->RenderViewer().currentpage().mediaid(), 5);
}

// Each case opens medium 5 with a given item, performs one action and compares the exact calls to
// the delegate. An empty list means that the action must not reach the core, as with album actions
// outside an album.
TEST(ViewerActionsTest, ActionsGoToTheCoreForTheMediumShown) {
  struct Case {
    std::string name;
    ViewerAction action;
    std::vector<std::string> calls;
    // State 1 stands for a medium outside the trash and 2 for one in it; the restore case depends
    // on that to turn the same toggle into "untrash".
    ViewerItemInfo item{.state = 1, .owned_by_me = true};
    std::string route = "/maingrid";
    bool pushes = false;  // a state at once
  };
  for (const Case& c : std::vector<Case>{
           {"like", VIEWER_ACTION_TOGGLE_LIKE, {"like 5"}},
           {"unlike", VIEWER_ACTION_TOGGLE_LIKE, {"unlike 5"}, {.liked = true, .state = 1}},
           {"trash", VIEWER_ACTION_TOGGLE_TRASH, {"trash 5"}},
           {"restore", VIEWER_ACTION_TOGGLE_TRASH, {"untrash 5"}, {.state = 2}},
           {"hide", VIEWER_ACTION_TOGGLE_HIDE, {"hide 5"}},
           {"unhide", VIEWER_ACTION_TOGGLE_HIDE, {"unhide 5"}, {.hidden = true, .state = 1}},
           {"cover", VIEWER_ACTION_CHANGE_COLLECTION_COVER, {"cover 7 5"}, {}, "/album/7"},
           {"cover outside an album", VIEWER_ACTION_CHANGE_COLLECTION_COVER, {}},
           {"remove outside an album", VIEWER_ACTION_REMOVE_FROM_COLLECTION, {}},
           {"backup", VIEWER_ACTION_BACKUP_ITEM, {"backup 5"}, {.state = -6}, "/maingrid", true},
       }) {
    GridHarness h;
    // Set before opening, because the viewer reads the item when it opens and the toggles choose
    // their direction from it: a medium already liked is sent "unlike".
    h.delegate->SetItem(5, c.item);
    ShowOpen(h, 10, 5, c.route);
    const size_t states = h.StateCount();
    h.grid->viewer().PerformActionWithContext(kBackground, c.action);
    EXPECT_THAT(h.delegate->TakeCalls(), ElementsAreArray(c.calls)) << c.name;
    // Toggles show their effect when the core reports the change.
    EXPECT_EQ(h.StateCount(), states + (c.pushes ? 1 : 0)) << c.name;
    EXPECT_EQ(h.grid->RenderViewer().currentpage().mediaid(), 5) << c.name;
  }
}

// The offered actions serve as the evidence here: backup is listed for the item as opened and must
// be gone right after the action, with no change reported by the core in between.
TEST(ViewerActionsTest, ABackedUpMediumShowsQueuedAtOnce) {
  GridHarness h;
  h.delegate->SetAutomaticBackup(false);
  h.delegate->SetItem(5, {.state = -6, .owned_by_me = true});
  ShowOpen(h, 10, 5);
  // Copies the repeated enum field into plain ints so that the matcher can compare it.
  auto actions = [&] {
    const ViewerState viewer = h.grid->RenderViewer();
    return std::vector<int>(viewer.availableactions().begin(), viewer.availableactions().end());
  };
  EXPECT_THAT(actions(), ElementsAre(VIEWER_ACTION_TOGGLE_LIKE, VIEWER_ACTION_TOGGLE_TRASH,
                                     VIEWER_ACTION_TOGGLE_HIDE, VIEWER_ACTION_BACKUP_ITEM));
  h.grid->viewer().PerformActionWithContext(kBackground, VIEWER_ACTION_BACKUP_ITEM);
  EXPECT_THAT(actions(), ElementsAre(VIEWER_ACTION_TOGGLE_LIKE, VIEWER_ACTION_TOGGLE_TRASH,
                                     VIEWER_ACTION_TOGGLE_HIDE));
}

// Three harnesses, as each outcome changes the viewer: a failed delete leaves the medium open, a
// successful one closes the viewer, and removal from an album moves on to a neighbour.
TEST(ViewerActionsTest, DeletingClosesTheViewerAndRemovingMovesOn) {
  GridHarness h;
  ShowOpen(h, 10, 5);
  h.delegate->SetFailure("delete", base::Error("locked"));
  h.grid->viewer().PerformActionWithContext(kBackground, VIEWER_ACTION_DELETE_FOREVER);
  EXPECT_EQ(h.grid->RenderViewer().currentpage().mediaid(), 5);  // still there

  GridHarness deleting;
  ShowOpen(deleting, 10, 5);
  deleting.grid->viewer().PerformActionWithContext(kBackground, VIEWER_ACTION_DELETE_FOREVER);
  EXPECT_THAT(deleting.delegate->TakeCalls(), ElementsAre("delete 5"));
  // Checked in the grid's state and in the public viewer's last one, since both listeners have to
  // learn that no medium is shown.
  EXPECT_FALSE(deleting.LastState().viewer().has_currentpage());
  EXPECT_FALSE(deleting.viewer_states.Last().has_currentpage());

  GridHarness album;
  ShowOpen(album, 10, 5, "/album/7");
  std::vector<db::Medium> left = FakeGridLibrary::DaySections({10}, kNewest);
  // Numbered before medium 5 is erased, so that media 6 to 10 keep their ids across the gap.
  for (size_t i = 0; i < left.size(); ++i) left[i].id = static_cast<int64_t>(i) + 1;
  std::erase_if(left, [](const db::Medium& m) { return m.id == 5; });
  // The album already lacks medium 5 when the action runs, so the refresh of the grid finds the
  // new positions: 6 now directly follows 4.
  album.library.SetMedia(left, "album 7");
  album.grid->viewer().PerformActionWithContext(kBackground, VIEWER_ACTION_REMOVE_FROM_COLLECTION);
  EXPECT_THAT(album.delegate->TakeCalls(), ElementsAre("remove 7 5"));
  ASSERT_TRUE(album.viewer_states.WaitFor(
      [](const ViewerState& v) { return v.currentpage().mediaid() == 6; }));
  const ViewerState viewer = album.grid->RenderViewer();
  // After a plain step the medium left would be the previous neighbour. RemoveCurrentItem instead
  // has both sides read afresh with the removed medium skipped, which gives 4.
  EXPECT_EQ(viewer.previouspage().mediaid(), 4);
  EXPECT_THAT(PageIds(viewer), ::testing::Not(::testing::Contains(5)));
}

TEST(ViewerActionsTest, UnblurringShowsHiddenMediaInTheGridAndTheViewer) {
  GridHarness h;
  std::vector<db::Medium> media = FakeGridLibrary::DaySections({10}, kNewest);
  media[5].hidden = 1;  // medium 6, in the trash where hidden media show
  h.library.SetMedia(media, "builtin:query_trashed");
  h.delegate->SetItem(6, {.hidden = true, .state = 1, .owned_by_me = true});
  ShowOpen(h, 10, 5, "/maingrid/trashed");
  // ShowOpen has filled every key with plain media, so the list with the hidden medium is put back
  // and the grid reloaded.
  h.library.SetMedia(media, "builtin:query_trashed");
  h.grid->ReloadGrid();
  // Going back to 4 asks for 8 before and 2 after. Only 1 to 3 exist before it, so the window is 1
  // to 6 and medium 6 sits at page index 5.
  h.grid->viewer().NavigateWithContext(kBackground, 4);  // reads the window again
  ViewerState viewer = h.grid->RenderViewer();
  ASSERT_EQ(viewer.pageitems(5).mediaid(), 6);
  EXPECT_TRUE(viewer.pageitems(5).blur());

  h.grid->viewer().PerformActionWithContext(kBackground, VIEWER_ACTION_UNBLUR);
  viewer = h.viewer_states.Last();
  EXPECT_FALSE(viewer.pageitems(5).blur());
  // The grid's entries include the day header at index 0, hence 6 here against 5 in the viewer's
  // pages.
  EXPECT_FALSE(h.grid->Render().entries(6).media().blur());
  EXPECT_FALSE(h.grid->BlurHidden());
  // The delegate hears of the new blur setting once, although both the grid and the viewer are
  // redrawn.
  EXPECT_EQ(h.delegate->BlurChanges(), 1);
}

// The request stays pending in the viewer's state until the shell reports that the sheet is gone,
// so a listener can still pick it up later.
TEST(ViewerActionsTest, AShareRequestWaitsForTheSheet) {
  GridHarness h;
  ShowOpen(h, 10, 5);
  h.grid->viewer().PerformActionWithContext(kBackground, VIEWER_ACTION_SHARE);
  EXPECT_EQ(h.viewer_states.Last().pendingshare(), 1);
  EXPECT_TRUE(h.viewer->HasPendingShare());
  ViewerEvent dismiss;
  // The value is false, yet the event must clear the request: choosing this field is what counts.
  dismiss.set_dismissshare(false);
  h.viewer->HandleEvent(dismiss);
  EXPECT_EQ(h.viewer_states.Last().pendingshare(), 0);

  h.grid->viewer().Close();
  const size_t states = h.StateCount();
  h.grid->viewer().RequestShare();  // closed: still a state, with nothing pending
  EXPECT_EQ(h.StateCount(), states + 1);
  EXPECT_FALSE(h.viewer->HasPendingShare());
}

// Each edit must make exactly one call to the core and then show what the core holds, not the text
// or values passed in.
TEST(ViewerEditsTest, AnEditReadsThePanelAgainAndTheLabelsAfterTimeOrPlace) {
  struct Case {
    std::string name;
    std::function<void(GridViewer&)> edit;
    std::string call;
    bool labels;
  };
  for (const Case& c : std::vector<Case>{
           {"description",
            [](GridViewer& v) { v.UpdateDescriptionWithContext(kBackground, "at the lake"); },
            "description 5 at the lake", false},
           {"time", [](GridViewer& v) { v.UpdateTimestampWithContext(kBackground, 1700000000); },
            "timestamp 5 1700000000", true},
           {"place",
            [](GridViewer& v) {
              ViewerGPSUpdate update;
              update.set_latitude(48.5);
              update.set_longitude(16.25);
              v.UpdateGPSWithContext(kBackground, update);
            },
            "gps 5 48.5 16.25", true},
           {"no place",
            [](GridViewer& v) {
              ViewerGPSUpdate update;
              update.set_remove(true);
              v.UpdateGPSWithContext(kBackground, update);
            },
            "nogps 5", true},
       }) {
    GridHarness h;
    ShowOpen(h, 10, 5);
    ViewerMetaData meta;
    meta.set_description("edited");
    // Stored after the viewer opened, so these values can appear only if the edit reads them
    // again. In the description case the label is there as well but must not show, which proves
    // that labels are left alone.
    h.delegate->SetMetaData(5, meta);
    h.delegate->SetLabels(5, {{.id = 3, .type = 0, .value = "2023"}});
    c.edit(h.grid->viewer());
    EXPECT_THAT(h.delegate->TakeCalls(), ElementsAre(c.call)) << c.name;
    const ViewerState viewer = h.viewer_states.Last();
    EXPECT_EQ(viewer.metadata().description(), "edited") << c.name;
    EXPECT_EQ(viewer.labels_size(), c.labels ? 1 : 0) << c.name;
  }
}

// Covers two ways for an edit to end without a new state: the core refuses it, or the viewer has
// moved to another medium before the edit returns.
TEST(ViewerEditsTest, AFailedOrOvertakenEditChangesNothing) {
  GridHarness h;
  ShowOpen(h, 10, 5);
  ViewerMetaData meta;
  meta.set_description("edited");
  h.delegate->SetMetaData(5, meta);
  h.delegate->SetFailure("description", base::Error("description exceeds maximum length"));
  size_t states = h.StateCount();
  h.grid->viewer().UpdateDescriptionWithContext(kBackground, std::string(3000, 'x'));
  EXPECT_EQ(h.StateCount(), states);

  // The user moves on while the time is stored.
  Gate stored("timestamp");
  // std::ref passes the gate itself rather than a copy, so that waiting and releasing below act on
  // the very object the hook calls.
  h.delegate->SetCallHook(std::ref(stored));
  std::thread edit([&] { h.grid->viewer().UpdateTimestampWithContext(kBackground, 100); });
  stored.WaitUntilHeld();
  h.grid->viewer().NavigateWithContext(kBackground, 6);
  // Counted after the move to 6, so that only the overtaken edit could still add a state.
  states = h.StateCount();
  stored.Release();
  edit.join();
  EXPECT_EQ(h.StateCount(), states);
  // Medium 6 has no metadata of its own; any shown here would be that of medium 5 written over the
  // new medium.
  EXPECT_FALSE(h.grid->RenderViewer().has_metadata());
}

// Each case first changes what the core holds of medium 5 and then reports a change to the grid.
// Whether the viewer leaves follows the rules of ShouldRemoveCurrentItemLocked for the route
// shown: in the trash, a medium that is still trashed leaves too if it is hidden while blur is on.
TEST(ViewerLeavingTest, AReportedChangeMakesTheViewerLeaveWhatNoLongerBelongs) {
  struct Case {
    std::string name;
    std::string route;
    ViewerItemInfo after;  // what the core holds of medium 5 after the change
    std::function<void(GridViewModel&)> report;
    bool leaves;
    bool has_collections = false;
  };
  const ViewerItemInfo own{.state = 1, .owned_by_me = true};
  for (const Case& c : std::vector<Case>{
           {"unliked in the liked view", "/maingrid/liked", own,
            [](GridViewModel& g) { g.MediaLikeChanged(5, false); }, true},
           {"liked in the liked view",
            "/maingrid/liked",
            {.liked = true, .state = 1},
            [](GridViewModel& g) { g.MediaLikeChanged(5, true); },
            false},
           {"unliked in the timeline", "/maingrid", own,
            [](GridViewModel& g) { g.MediaLikeChanged(5, false); }, false},
           {"hidden in the timeline",
            "/maingrid",
            {.hidden = true, .state = 1},
            [](GridViewModel& g) { g.MediaHideChanged(5, true); },
            true},
           {"restored in the trash", "/maingrid/trashed", own,
            [](GridViewModel& g) { g.MediaStateUpdated(5, 1); }, true},
           {"hidden in the trash, blurred",
            "/maingrid/trashed",
            {.hidden = true, .state = 2},
            [](GridViewModel& g) { g.MediaHideChanged(5, true); },
            true},
           {"unhidden in the hidden view", "/maingrid/hidden", own,
            [](GridViewModel& g) { g.MediaHideChanged(5, false); }, true},
           {"put in an album while unsorted", "/maingrid/builtin:unsorted", own,
            [](GridViewModel& g) { g.MediaLikeChanged(5, false); }, true, true},
           {"liked while unsorted", "/maingrid/builtin:unsorted", own,
            [](GridViewModel& g) { g.MediaLikeChanged(5, false); }, false},
       }) {
    GridHarness h;
    ShowOpen(h, 10, 5, c.route);
    h.delegate->SetItem(5, c.after);
    // Only the unsorted view asks for this. Its two cases send the same report and differ in the
    // answer alone, so membership decides and not the like.
    h.delegate->SetHasCollections(5, c.has_collections);
    c.report(*h.grid);
    if (c.leaves) {
      // Waited for, as the move may be published after the report returns. It lands on 6 because
      // RemoveCurrentItem tries the next neighbour before the previous one.
      EXPECT_TRUE(h.viewer_states.WaitFor([](const ViewerState& v) {
        return v.currentpage().mediaid() == 6;
      })) << c.name;
      continue;
    }
    h.grid->Close();  // a move on its way would have ended
    EXPECT_EQ(h.grid->RenderViewer().currentpage().mediaid(), 5) << c.name;
  }
}

}  // namespace
}  // namespace brendolax::viewmodels
