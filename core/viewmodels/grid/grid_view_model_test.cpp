// The grid's construction and handlers, routes, searches, context loads, grouping,
// blur, the after-initial-load callback and the scrollbar.
#include "core/viewmodels/grid/grid_view_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "core/viewmodels/testing/fake_app.h"
#include "core/viewmodels/testing/gate.h"
#include "core/viewmodels/testing/grid_harness.h"
#include "core/viewmodels/testing/test_zone.h"

namespace brendolax::viewmodels {
namespace {

using ::testing::ElementsAre;
using testing::FakeApp;
using testing::FakeGridLibrary;
using testing::Gate;
using testing::GridHarness;
using ::testing::IsEmpty;
using testing::kNewest;

// Gives the media consecutive ids from `first_id` in grid order, on through later sections. A
// section's header takes a visual index but no id, so for `{5, 5}` ids 1 to 5 sit at indexes 1 to
// 5 and ids 6 to 10 at 7 to 11.
std::vector<db::Medium> Days(std::vector<int64_t> counts, int64_t first_id = 1) {
  std::vector<db::Medium> media = FakeGridLibrary::DaySections(counts, kNewest);
  for (db::Medium& m : media) m.id = first_id++;
  return media;
}

// The empty handler must come first: it gets id 0, triggers no query, and does not use up the load
// that belongs to the first real handler.
TEST(GridViewModelTest, TheFirstHandlerLoadsTheTimeline) {
  GridHarness h;
  h.library.SetMedia(Days({3}));
  EXPECT_EQ(h.grid->SetHandler(nullptr), 0);
  EXPECT_THAT(h.library.TakeCalls(), IsEmpty());
  EXPECT_EQ(h.Listen(), 101);
  EXPECT_THAT(h.library.TakeCalls(), ElementsAre("structure day", "range 2024-05-31 +0 3"));
  EXPECT_EQ(h.StateCount(), 2u);  // the sections, then the window
  EXPECT_THAT(h.Entries(), ElementsAre("0:h", "1:1", "2:2", "3:3"));
  // The window pushed above already serves later handlers, so a second registration adds neither a
  // query nor a state.
  const size_t states = h.StateCount();
  EXPECT_EQ(h.Listen(), 102);
  EXPECT_THAT(h.library.TakeCalls(), IsEmpty());
  EXPECT_EQ(h.StateCount(), states);
}

TEST(GridViewModelTest, ANewGridRendersEmpty) {
  GridHarness h;
  const GridViewSnapshot state = h.grid->Render();
  EXPECT_EQ(state.entries_size(), 0);
  EXPECT_EQ(state.totalcount(), 0);
  EXPECT_FALSE(state.showscrollbar());
  EXPECT_FALSE(state.isselectionmode());
  EXPECT_EQ(state.context().query(), "");
  EXPECT_EQ(state.context().collectionid(), 0);
  // The class initialises `column_count_` to 0 and `grouping_` to month, so the 3 columns and the
  // day grouping come from elsewhere, before a handler or context load is involved.
  EXPECT_EQ(state.columncount(), 3);
  EXPECT_EQ(state.grouping(), GRID_GROUPING_DAY);
}

// An id that is not wholly a positive number is refused rather than cut short: "/album/7x" does
// not open album 7. An unknown filter name such as "builtin:videos" passes through as the query
// itself.
TEST(GridViewModelTest, RoutesChooseTheContext) {
  struct Case {
    std::string route;
    std::string query;
    int64_t collection;
  };
  for (const Case& c : std::vector<Case>{
           {"/album/7", "", 7},
           {"/album/0", "", 0},
           {"/album/abc", "", 0},
           {"/album/-5", "", 0},
           {"/album/7x", "", 0},
           {"/maingrid/liked", "builtin:query_liked", 0},
           {"/maingrid/builtin:videos", "builtin:videos", 0},
           {"/maingrid/", "", 0},
           {"/maingrid/mainGrid", "", 0},
           {"/settings", "", 0},
       }) {
    // Each case needs its own grid, because a refused route leaves the context as it was. In a
    // shared grid "/album/0" after "/album/7" would still show album 7.
    GridHarness h;
    h.library.SetMedia(Days({2}));
    h.library.SetMedia(Days({2}), "album 7");
    h.library.SetMedia(Days({2}), "builtin:query_liked");
    h.library.SetMedia(Days({2}), "builtin:videos");
    h.Listen();
    h.grid->SyncNavigationRoute(c.route);
    const GridViewSnapshot state = h.grid->Render();
    EXPECT_EQ(state.context().query(), c.query) << c.route;
    EXPECT_EQ(state.context().collectionid(), c.collection) << c.route;
  }
}

TEST(GridViewModelTest, ASearchWaitsWhileAnAlbumIsShown) {
  GridHarness h;
  h.library.SetMedia(Days({2}));
  h.library.SetMedia(Days({1}), "album 7");
  h.library.SetMedia(Days({4}), "holiday");
  h.Listen();
  h.grid->SyncNavigationRoute("/album/7");
  // The search changes the context to return to, not the one shown, so the album stays until the
  // bare "/maingrid" route takes the kept query up.
  h.grid->SearchRequested("holiday");
  EXPECT_EQ(h.grid->Render().context().collectionid(), 7);
  h.grid->SyncNavigationRoute("/maingrid");
  const GridViewSnapshot state = h.grid->Render();
  EXPECT_EQ(state.context().query(), "holiday");
  // Four media and one section header: `totalcount` counts headers too.
  EXPECT_EQ(state.totalcount(), 5);
}

TEST(GridViewModelTest, TheContextShownWithDataIsNotLoadedAgain) {
  GridHarness h;
  h.library.SetMedia(Days({2}));
  h.Listen();
  h.library.TakeCalls();
  const size_t states = h.StateCount();
  // "mainGrid" and "" both map to the empty query with no collection, which is the context already
  // shown, so neither reaches the library nor pushes a state.
  h.grid->SetFilter(base::Context::Background(), "mainGrid");
  h.grid->SetFilter(base::Context::Background(), "");
  EXPECT_THAT(h.library.TakeCalls(), IsEmpty());
  EXPECT_EQ(h.StateCount(), states);
  // Names are taken as they are: another case, or blanks around, is another context.
  h.grid->SetFilter(base::Context::Background(), "Liked");
  EXPECT_EQ(h.grid->Render().context().query(), "Liked");
  h.grid->SetContext(base::Context::Background(), " builtin:query_liked", 0);
  EXPECT_EQ(h.grid->Render().context().query(), " builtin:query_liked");
  // Neither query has media, so each load stops after its sections: there is no window to read and
  // no "range" call follows.
  EXPECT_THAT(h.library.TakeCalls(), ElementsAre("structure day", "structure day"));

  // An empty context shown is loaded again.
  GridHarness empty;
  empty.Listen();
  empty.library.TakeCalls();
  empty.grid->SetFilter(base::Context::Background(), "");
  EXPECT_THAT(empty.library.TakeCalls(), ElementsAre("structure day"));
}

TEST(GridViewModelTest, AContextLoadStartsAtTheTop) {
  GridHarness h;
  // 300 media and 10 headers make 310 entries, enough for the range 100 to 120 to lie far from the
  // top. The ids from 900 on cannot be mistaken for timeline tiles left behind.
  h.library.SetMedia(Days(std::vector<int64_t>(10, 30)));
  h.library.SetMedia(Days({5}, 900), "builtin:videos");
  h.Listen();
  h.grid->SetInView(100, 120);
  const int64_t seq = h.grid->Render().pendingscrollseq();
  h.grid->SetFilter(base::Context::Background(), "builtin:videos");
  const GridViewSnapshot state = h.grid->Render();
  EXPECT_EQ(state.visiblerange().start(), 0);
  EXPECT_EQ(state.pendingscrollindex(), 0);
  // The shell is told to scroll by a raised sequence number, not by the index alone. Index 0 may
  // have been the pending one before, so without the raise the jump to the top could go unnoticed.
  EXPECT_EQ(state.pendingscrollseq(), seq + 1);
  EXPECT_EQ(state.scrollbarpreviewlabel(), "Friday, 31.05.2024");
  EXPECT_THAT(h.Entries(), ElementsAre("0:h", "1:900", "2:901", "3:902", "4:903", "5:904"));
}

TEST(GridViewModelTest, HiddenMediaAreBlurredOutsideTheirOwnView) {
  GridHarness h;
  std::vector<db::Medium> hidden = Days({1});
  hidden[0].hidden = 1;
  h.library.SetMedia(hidden);
  h.library.SetMedia(hidden, "builtin:query_hidden");
  h.library.SetMedia(hidden, "album 7");
  h.library.SetMedia(hidden, "album 8");
  h.grid->SetDelegate(h.delegate);
  h.Listen();
  // Entry 0 is the section header, so the medium is entry 1. This reads the last state pushed,
  // while `BlurHidden` asks the grid itself; the two together show that a change also reached the
  // handlers.
  const auto blur = [&] { return h.LastState().entries(1).media().blur(); };
  EXPECT_TRUE(blur());
  h.grid->SetFilter(base::Context::Background(), "hidden");
  EXPECT_FALSE(h.grid->BlurHidden());
  EXPECT_FALSE(blur());

  h.grid->SyncNavigationRoute("/album/7");
  EXPECT_TRUE(h.grid->BlurHidden());
  h.grid->UpdateBlurHidden(false);
  EXPECT_FALSE(blur());
  // By now the blur has flipped three times: off in the hidden view, on in album 7, off by
  // request. The delegate hears of the explicit request, not of the flips that come with a
  // context.
  EXPECT_EQ(h.delegate->BlurChanges(), 1);
  h.grid->SyncNavigationRoute("/album/8");  // album to album keeps the unblur
  EXPECT_FALSE(h.grid->BlurHidden());
  h.grid->SyncNavigationRoute("/maingrid/mainGrid");
  EXPECT_TRUE(h.grid->BlurHidden());
  EXPECT_TRUE(blur());
}

TEST(GridViewModelTest, APermissionAnswerForAnAlbumLeftBehindIsDropped) {
  GridHarness h;
  h.library.SetMedia(Days({1}), "album 7");
  h.library.SetMedia(Days({1}), "album 8");
  h.Listen();
  h.grid->SyncNavigationRoute("/album/7");
  // The hook navigates from inside the grid's own permission call, which would deadlock if that
  // call were made under the grid's mutex. The check for 7 keeps a question about album 8 from
  // navigating again.
  h.delegate->SetPermissionsHook([&](int64_t collection) {
    if (collection == 7) h.grid->SyncNavigationRoute("/album/8");
  });
  const size_t states = h.StateCount();
  h.grid->SetDelegate(h.delegate);
  // Album 8's load pushed its states; the answer for album 7 pushed none.
  EXPECT_EQ(h.grid->Render().context().collectionid(), 8);
  // The two states are the sections and then the window, as in a first load. A late answer for
  // album 7 that was applied would show up as a third.
  EXPECT_EQ(h.StateCount(), states + 2);
}

TEST(GridViewModelTest, TheAfterLoadCallbackWaitsForTheGridToStay) {
  GridHarness h;
  h.library.SetMedia(Days({3}));
  FakeApp app;
  app.pending = "/settings";
  int runs = 0;
  h.grid->SetAppViewModel(&app);
  h.grid->SetAfterInitialGridLoad([&] { ++runs; });
  // This load completes, but the app is about to leave for "/settings", so the callback is kept
  // for a later load instead of being run or lost.
  h.grid->SyncNavigationRoute("/maingrid");
  EXPECT_EQ(runs, 0);
  app.pending = "/maingrid";  // pending, but to where the grid already is
  h.grid->SetInView(0, 2);
  EXPECT_EQ(runs, 1);
  app.pending.reset();
  // Nothing is pending any more, so the count stays at 1 because the callback has been used up,
  // not because it is being held back.
  h.grid->SetInView(0, 1);
  EXPECT_EQ(runs, 1);
}

TEST(GridViewModelTest, AFailedInitializeChangesNothing) {
  GridHarness h;
  h.library.SetMedia(Days({3}));
  h.Listen();
  const GridViewSnapshot before = h.grid->Render();
  // Fails the sections read alone. `Initialize` hands the repository's error to its caller, and
  // comparing whole serialized snapshots catches any field changed before the read failed.
  h.library.SetHook([](const std::string& call) -> base::Result<> {
    if (call.starts_with("structure")) return base::Error("database is locked");
    return base::Ok();
  });
  auto done = h.grid->Initialize(base::Context::Background());
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().Message(), "database is locked");
  EXPECT_EQ(h.grid->Render().SerializeAsString(), before.SerializeAsString());

  h.library.SetHook(nullptr);
  ASSERT_TRUE(h.grid->Initialize(base::Context::Background()));
  EXPECT_THAT(h.Entries(), IsEmpty());  // sections kept, window to be reloaded
  EXPECT_EQ(h.grid->Render().totalcount(), 4);
}

TEST(GridViewModelTest, AGroupingSwitchKeepsThePositionInsideTheNewGrid) {
  GridHarness h;
  h.library.SetMedia(Days({5, 5, 5, 5, 5, 5, 5, 5, 5, 5}));  // 60 by day, 51 by month
  h.Listen();
  // Indexes 55 to 59 exist by day but not by month, where the last index is 50. The rebuilt range
  // has to fit the new grid, and here it spans 0 to 50.
  h.grid->SetInView(55, 59);
  h.library.TakeCalls();
  h.grid->SetGrouping(base::Context::Background(), GRID_GROUPING_MONTH);
  // The grouping is stored before anything is read for it. The failing store further down relies
  // on this order: the grid stays on month, in step with what is stored.
  EXPECT_EQ(h.library.TakeCalls().front(), "set gridGrouping month");
  const GridViewSnapshot state = h.grid->Render();
  EXPECT_EQ(state.grouping(), GRID_GROUPING_MONTH);
  EXPECT_EQ(state.totalcount(), 51);
  EXPECT_EQ(state.visiblerange().start(), 0);
  EXPECT_EQ(state.visiblerange().end(), 50);
  EXPECT_EQ(state.entries(0).header().label(), "May 2024");

  h.library.SetHook([](const std::string& call) -> base::Result<> {
    if (call.starts_with("set")) return base::Error("disk full");
    return base::Ok();
  });
  h.grid->SetGrouping(base::Context::Background(), GRID_GROUPING_WEEK);
  EXPECT_EQ(h.grid->Render().grouping(), GRID_GROUPING_MONTH);
}

TEST(GridViewModelTest, TheScrollbarPreviewsAndCommits) {
  GridHarness h;
  h.library.SetMedia(Days({9, 10}));  // headers at 0 and 10; 21 entries
  h.Listen();
  EXPECT_TRUE(h.LastState().showscrollbar());
  const int64_t seq = h.grid->Render().pendingscrollseq();
  // Half of 21 entries points at index 10, the second day's header, hence its label. A preview
  // leaves the scroll sequence alone, so the shell does not move until the commit raises it.
  h.grid->SetScrollbarPreview(0.5);
  GridViewSnapshot state = h.LastState();
  EXPECT_EQ(state.scrollbarpreviewindex(), 10);
  EXPECT_EQ(state.scrollbarpreviewlabel(), "Thursday, 30.05.2024");
  EXPECT_EQ(state.pendingscrollseq(), seq);
  h.grid->CommitScrollbarFraction(1);
  state = h.LastState();
  EXPECT_EQ(state.pendingscrollindex(), 20);
  EXPECT_EQ(state.pendingscrollanchor(), PENDING_SCROLL_ANCHOR_TOP);
  EXPECT_EQ(state.pendingscrollseq(), seq + 1);
  // The preview follows the first visible position, also past the end.
  h.grid->SetInView(25, 30);
  EXPECT_EQ(h.LastState().scrollbarpreviewindex(), 20);

  GridHarness empty;
  empty.Listen();
  empty.grid->CommitScrollbarFraction(0.7);
  state = empty.LastState();
  EXPECT_EQ(state.pendingscrollindex(), 0);
  EXPECT_EQ(state.scrollbarpreviewlabel(), "");
  // The load by the first handler raised the sequence from 0 to 1 and the commit raised it to 2: a
  // commit counts even when there is nothing to scroll to.
  EXPECT_EQ(state.pendingscrollseq(), 2);
}

// The scrollbar depends on entries, not media: 18 media and a header make 19 and show none, 19
// media make 20 and show it. Sizes need the exact query, so a leading blank turns them off.
TEST(GridViewModelTest, SnapshotsShowTheScrollbarAndSizesWhereTheyHelp) {
  struct Case {
    std::string query;
    int64_t media;
    bool scrollbar;
    bool size;
  };
  for (const Case& c : std::vector<Case>{
           {"", 18, false, false},  // 19 entries
           {"", 19, true, false},
           {"builtin:largest", 3, false, true},
           {" builtin:largest", 3, false, false},
       }) {
    GridHarness h;
    h.library.SetMedia(Days({c.media}), c.query);
    h.grid->SetContext(base::Context::Background(), c.query, 0);
    const GridViewSnapshot state = h.grid->Render();
    EXPECT_EQ(state.showscrollbar(), c.scrollbar) << c.media;
    EXPECT_EQ(state.showsize(), c.size) << "'" << c.query << "'";
  }
}

TEST(GridViewModelTest, AClosedGridQueriesNothingCallsNothingAndPushesNothing) {
  GridHarness h;
  h.library.SetMedia(Days({5, 5}));
  h.library.SetMedia(Days({2}), "album 7");
  h.grid->SetDelegate(h.delegate);
  FakeApp app;
  h.grid->SetAppViewModel(&app);
  h.Listen();
  // The selection gives the later `PerformAction(TRASH)` something to act on; with nothing
  // selected, its silence would prove little.
  h.grid->ToggleSelectionByID(2);
  h.delegate->SetMediaUrl(3, "/t/3");
  h.grid->MediaChanged(3);  // a merged state on its way
  h.grid->ScheduleReloadGrid();
  h.grid->Close();
  // The logs are emptied after `Close`, so whatever they hold at the end was called by a closed
  // grid.
  h.library.TakeCalls();
  h.delegate->TakeCalls();
  const size_t states = h.StateCount();
  const base::Context ctx = base::Context::Background();
  for (const auto& step : std::vector<std::function<void(GridViewModel&)>>{
           [](GridViewModel& g) { g.SetInView(8, 11); },
           [](GridViewModel& g) { g.ReloadGrid(); },
           [](GridViewModel& g) { g.ScheduleReloadGrid(); },
           [](GridViewModel& g) { g.SyncNavigationRoute("/maingrid/liked"); },
           [](GridViewModel& g) { g.SyncNavigationRoute("/album/7"); },
           [](GridViewModel& g) { g.SearchRequested("cats"); },
           [&](GridViewModel& g) { g.SetGrouping(ctx, GRID_GROUPING_MONTH); },
           [&](GridViewModel& g) { (void)g.Initialize(ctx); },
           [](GridViewModel& g) { g.MediaHideChanged(4, true); },
           [](GridViewModel& g) { g.MediaStateUpdated(4, 2); },
           [](GridViewModel& g) { g.MediaChanged(4); },
           [](GridViewModel& g) { g.SetColumnCount(5); },
           [](GridViewModel& g) { g.SelectSection(0); },
           [](GridViewModel& g) { g.PerformAction(TRASH); },
           [](GridViewModel& g) { g.Refresh(); },
           [&](GridViewModel& g) { g.OpenViewerAndNavigateWithContext(ctx, 1, false); },
           [&](GridViewModel& g) { g.SetHandler([](const GridViewSnapshot&) {}); },
       }) {
    step(*h.grid);
  }
  // Advancing by 750 ms passes the due times of both the merged state (16 ms) and the delayed
  // reload, which were pending when the grid closed.
  h.clock.Advance(kScheduledReloadDelay);
  EXPECT_THAT(h.library.TakeCalls(), IsEmpty());
  EXPECT_THAT(h.delegate->TakeCalls(), IsEmpty());
  EXPECT_THAT(app.Navigations(), IsEmpty());
  EXPECT_EQ(h.StateCount(), states);
}

TEST(GridViewModelTest, AReloadUnderWayWhenTheGridClosesStopsThere) {
  GridHarness h;
  h.library.SetMedia(Days({5, 5}));
  h.Listen();
  const size_t states = h.StateCount();
  // The gate is installed after the first load, so it holds the sections read of the reload and
  // not that of `Listen`.
  Gate gate("structure");
  h.library.SetHook(std::ref(gate));
  std::thread reload([&] { h.grid->ReloadGrid(); });
  gate.WaitUntilHeld();
  h.library.TakeCalls();
  // This reload runs on the test's own thread, not on one of the grid's, so `Close` must return
  // without waiting for it. If it waited, the release below would never be reached.
  h.grid->Close();
  gate.Release();
  reload.join();
  // The held "structure" call was cleared before `Close`, so an empty log means that the reload
  // went no further than the sections read: no window was loaded.
  EXPECT_THAT(h.library.TakeCalls(), IsEmpty());
  EXPECT_EQ(h.StateCount(), states);
}

}  // namespace
}  // namespace brendolax::viewmodels
