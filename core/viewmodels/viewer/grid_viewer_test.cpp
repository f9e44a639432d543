// The viewer over the grid: its window and neighbours, opening in two steps, the
// actions it offers, closing, and the public viewer's events.
#include "core/viewmodels/viewer/grid_viewer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/protobuf/wire.h"
#include "core/viewmodels/testing/fake_app.h"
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
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::kBackground;
using testing::kNewest;
using testing::NumbersFromTo;

// Media indexes of the pages, in order.
std::vector<int64_t> Indexes(const std::vector<ViewerPage>& pages) {
  std::vector<int64_t> out;
  for (const ViewerPage& p : pages) out.push_back(p.page.mediaindex());
  return out;
}

// An opening first pushes a state whose only page is the medium itself, so a second page means
// that the window has arrived. A grid of one medium would never satisfy this.
bool WindowLoaded(const GridViewSnapshot& s) { return s.viewer().pageitems_size() > 1; }

// A grid of `counts` media per day with the delegate set, its states kept.
void Show(GridHarness& h, const std::vector<int64_t>& counts) {
  // The media get the ids 1, 2, 3 and so on in grid order, and each day takes one more visual
  // index for its header. The places expected below are worked out from that.
  h.library.SetMedia(FakeGridLibrary::DaySections(counts, kNewest));
  h.grid->SetDelegate(h.delegate);
  h.Listen();
}

// Visual index 11 is media index 10. Without a direction the window takes four media on either
// side, 6 to 14; moving forward it takes two behind and six ahead, 8 to 16. At an end it is cut
// short and not shifted: from the last medium, media index 99, only 97 to 99 remain.
TEST(ViewerWindowTest, TheWindowLeansTowardsTheWayOfTravelAndStopsAtTheEnds) {
  GridHarness h;
  Show(h, {100});  // the header at 0, media index m at visual index m + 1
  struct Case {
    int64_t visual;
    int direction;
    std::vector<int64_t> indexes;
  };
  // Visual indexes run from 0 to 100 here, so the last case, 101, lies just past the end and must
  // give no pages.
  for (const Case& c : std::vector<Case>{{11, 0, NumbersFromTo(6, 14)},
                                         {11, 1, NumbersFromTo(8, 16)},
                                         {11, -1, NumbersFromTo(2, 10)},
                                         {100, 1, NumbersFromTo(97, 99)},
                                         {1, 0, NumbersFromTo(0, 4)},
                                         {3, 1, NumbersFromTo(0, 8)},
                                         {101, 0, {}}}) {
    const std::vector<ViewerPage> pages =
        h.grid->LoadViewerPageItems(kBackground, h.delegate.get(), c.visual, c.direction);
    EXPECT_THAT(Indexes(pages), ElementsAreArray(c.indexes)) << c.visual << " " << c.direction;
    // Ids count from 1 and media indexes from 0, so each page must pair an id with the index one
    // below it.
    for (const ViewerPage& p : pages) EXPECT_EQ(p.id, p.page.mediaindex() + 1);
  }
  // From here on the library's queries fail. The window comes back empty, as it has no way to hand
  // an error to its caller.
  h.library.SetHook([](const std::string&) -> base::Result<> { return base::Error("busy"); });
  EXPECT_THAT(h.grid->LoadViewerPageItems(kBackground, h.delegate.get(), 11, 0), IsEmpty());

  GridHarness empty;
  // An empty grid has no page to build, so the result is empty even without a delegate.
  Show(empty, {});
  EXPECT_THAT(empty.grid->LoadViewerPageItems(kBackground, nullptr, 0, 0), IsEmpty());
}

// Visual index 5 is medium 4, the first of the second day. The tile before it is the header at 4,
// so the previous neighbour must be medium 3 at visual index 3. At either end of the grid both the
// id and the visual index of the absent neighbour are 0.
TEST(ViewerWindowTest, NeighboursReachOverSectionHeaders) {
  GridHarness h;
  Show(h, {3, 3});  // 0:h 1 2 3 4:h 5 6 7, media 1..6
  struct Case {
    int64_t visual;
    ViewerNeighbours expected;
  };
  for (const Case& c : std::vector<Case>{
           {5, {.prev_id = 3, .prev_visual = 3, .next_id = 5, .next_visual = 6}},
           {3, {.prev_id = 2, .prev_visual = 2, .next_id = 4, .next_visual = 5}},
           {1, {.prev_id = 0, .prev_visual = 0, .next_id = 2, .next_visual = 2}},
           {7, {.prev_id = 5, .prev_visual = 6, .next_id = 0, .next_visual = 0}},
       }) {
    const ViewerNeighbours n = h.grid->LoadAdjacentViewerIDs(kBackground, c.visual);
    EXPECT_EQ(n.prev_id, c.expected.prev_id) << c.visual;
    EXPECT_EQ(n.prev_visual, c.expected.prev_visual) << c.visual;
    EXPECT_EQ(n.next_id, c.expected.next_id) << c.visual;
    EXPECT_EQ(n.next_visual, c.expected.next_visual) << c.visual;
  }
  h.library.SetHook([](const std::string&) -> base::Result<> { return base::Error("busy"); });
  const ViewerNeighbours failed = h.grid->LoadAdjacentViewerIDs(kBackground, 5);
  // Ids are not negative, so a sum of 0 shows that neither neighbour was found. A failed query
  // therefore looks the same as a medium without neighbours.
  EXPECT_EQ(failed.prev_id + failed.next_id, 0);
}

// The gate stops the second step of the opening at its library query, which makes the state pushed
// by the first step observable on its own. Once it is released, the neighbours and the window must
// follow on both surfaces.
TEST(ViewerOpenTest, TheMediumShowsFirstAndItsWindowAfter) {
  GridHarness h;
  Show(h, {20});
  ViewerViewModel& viewer = h.ListenToViewer();
  // Forgets the calls made while the grid was set up, so that the check for lookups further down
  // sees this opening alone.
  h.library.TakeCalls();
  Gate window("range");
  h.library.SetHook(std::ref(window));

  // Medium 5 is loaded at visual index 5: no lookup, and the window waits.
  h.grid->viewer().OpenWithContext(kBackground, 5);
  window.WaitUntilHeld();
  const ViewerState first = h.LastState().viewer();
  EXPECT_EQ(first.currentpage().mediaid(), 5);
  // Until the window is loaded, the medium is its own only page, at index 0, and both neighbours
  // are unknown.
  EXPECT_EQ(first.pageitems_size(), 1);
  EXPECT_EQ(first.currentpageindex(), 0);
  EXPECT_FALSE(first.has_previouspage());
  EXPECT_FALSE(first.has_nextpage());
  EXPECT_FALSE(first.hasprevious());
  EXPECT_FALSE(first.hasnext());
  EXPECT_EQ(h.viewer_states.Last().currentpage().mediaid(), 5);  // both surfaces
  EXPECT_THAT(h.log.Text(), HasSubstr("msg=\"viewer open: current item ready\" "
                                      "component=grid_viewmodel id=5 elapsedMs=0"));

  window.Release();
  // The grid and the public viewer are told one after the other, so each has to be waited for
  // before its state is read.
  ASSERT_TRUE(h.states.WaitFor(WindowLoaded));
  ASSERT_TRUE(h.viewer_states.WaitFor([](const ViewerState& s) { return s.pageitems_size() > 1; }));
  const ViewerState state = viewer.Render();
  std::vector<int64_t> indexes;
  for (const ViewerPageItem& p : state.pageitems()) indexes.push_back(p.mediaindex());
  // Medium 5 has media index 4. Four media on either side give the indexes 0 to 8, with the
  // current page at position 4 of the nine.
  EXPECT_THAT(indexes, ElementsAreArray(NumbersFromTo(0, 8)));
  EXPECT_EQ(state.currentpageindex(), 4);
  EXPECT_EQ(state.previouspage().mediaid(), 4);
  EXPECT_EQ(state.nextpage().mediaid(), 6);
  EXPECT_TRUE(state.hasprevious());
  EXPECT_TRUE(state.hasnext());
  h.grid->Close();  // the window's log line follows its state
  // The prefetch order is part of the contract: the medium shown first, then those ahead from the
  // nearest outwards, then those behind, again from the nearest.
  EXPECT_THAT(h.delegate->TakePrefetches(), ElementsAre(5, 6, 7, 8, 9, 4, 3, 2, 1));
  // A call of this kind would number the whole grid to place the medium, which is not needed when
  // its tile is already loaded.
  for (const std::string& call : h.library.Calls()) EXPECT_FALSE(call.starts_with("visual index"));
  EXPECT_THAT(h.log.Text(), HasSubstr("msg=\"viewer open: window loaded\" "
                                      "component=grid_viewmodel id=5 pageItems=9"));
  // The viewer inside the grid's snapshot and the one rendered for the public surface must not
  // differ by a single byte.
  EXPECT_EQ(h.grid->Render().viewer().SerializeAsString(), state.SerializeAsString());
}

// The second day's header is at visual index 201, so medium 250 is at 251 and has media index 249.
// Its tile is not loaded yet, and its place has to come from the library: first the medium, then
// the ids of its day.
TEST(ViewerOpenTest, AMediumNotLoadedIsLookedUpAndAnUnknownOneIgnored) {
  GridHarness h;
  Show(h, {200, 100});  // the second day begins at visual index 201
  // Medium 999 exists only in the trash but carries the time of the newest day. The library can
  // find it, while neither its day nor the whole grid contains it.
  h.library.SetMedia({db::Medium{.id = 999, .ts = kNewest}}, "builtin:query_trashed");
  h.library.TakeCalls();
  // Its day's ids give its place; the whole grid is not numbered.
  h.grid->viewer().OpenWithContext(kBackground, 250);
  EXPECT_EQ(h.grid->Render().viewer().currentpage().mediaindex(), 249);
  const std::vector<std::string> calls = h.library.TakeCalls();
  // Only the first two calls are compared, because the window loads on another thread and may
  // already have added calls of its own.
  EXPECT_THAT(std::vector(calls.begin(), calls.begin() + 2),
              ElementsAre("find 250", "ids range 2024-05-30"));
  ASSERT_TRUE(h.states.WaitFor(WindowLoaded));
  const ViewerState state = h.grid->RenderViewer();
  EXPECT_EQ(state.previouspage().mediaid(), 249);
  EXPECT_EQ(state.nextpage().mediaid(), 251);

  // A medium the grid does not show is looked for in the whole grid, and not found.
  const size_t states = h.StateCount();
  h.library.TakeCalls();
  h.grid->viewer().OpenWithContext(kBackground, 999);
  // The lookup goes from cheap to expensive: the medium, the ids of its day, and only then its
  // index in the whole grid. When all of them fail to place it, the viewer stays on medium 250.
  EXPECT_THAT(h.library.TakeCalls(),
              ElementsAre("find 999", "ids range 2024-05-31", "visual index 999"));
  // Closing the grid waits for its threads, so a state pushed late would still be counted by the
  // next check.
  h.grid->Close();
  EXPECT_EQ(h.StateCount(), states);
  EXPECT_EQ(h.grid->Render().viewer().currentpage().mediaid(), 250);

  // Medium 2 is in this grid, so the missing delegate alone is what keeps the viewer closed.
  GridHarness no_delegate;
  no_delegate.library.SetMedia(FakeGridLibrary::DaySections({3}, kNewest));
  no_delegate.Listen();
  no_delegate.grid->viewer().OpenWithContext(kBackground, 2);
  EXPECT_FALSE(no_delegate.grid->Render().viewer().has_currentpage());
}

// The sequence number tells a shell that a new scroll is wanted. Opening medium 5 without
// scrolling leaves it as it was; opening medium 7 raises it by one and asks for visual index 7, as
// one header precedes the media.
TEST(ViewerOpenTest, OpeningFromOutsideTheGridScrollsItAndShowsTheViewerScreen) {
  GridHarness h;
  Show(h, {20});
  testing::FakeApp app;
  h.grid->SetAppViewModel(&app);
  const int64_t seq = h.grid->Render().pendingscrollseq();

  h.grid->OpenViewerAndNavigateWithContext(kBackground, 5, false);
  GridViewSnapshot state = h.grid->Render();
  EXPECT_EQ(state.viewer().currentpage().mediaid(), 5);
  EXPECT_EQ(state.pendingscrollseq(), seq);
  EXPECT_EQ(state.pendingscrollanchor(), PENDING_SCROLL_ANCHOR_TOP);

  h.grid->OpenViewerAndNavigateAtMedia(7);  // returns at once
  // The count includes the navigation of the first opening, so 2 means that the one from the
  // background has happened as well.
  ASSERT_TRUE(app.WaitForNavigations(2));
  h.grid->Close();
  state = h.grid->Render();
  EXPECT_EQ(state.viewer().currentpage().mediaid(), 7);
  EXPECT_EQ(state.pendingscrollindex(), 7);
  EXPECT_EQ(state.pendingscrollseq(), seq + 1);
  EXPECT_THAT(app.Navigations(), ElementsAre("/viewer_screen/5", "/viewer_screen/7"));
}

// The first opening is held while it reads its item, and a second one starts meanwhile. The second
// advances the navigation sequence, so when the first continues, its sequence is out of date and
// its result must be dropped.
TEST(ViewerOpenTest, OnlyTheLatestOpeningIsShown) {
  GridHarness h;
  Show(h, {20});
  Gate first_item("3");
  h.delegate->SetItemHook([&](int64_t id) { (void)first_item(std::to_string(id)); });
  // The item is read on the thread that opens the viewer, so the held opening needs a thread of
  // its own or the test would block itself.
  std::thread first([&] { h.grid->viewer().OpenWithContext(kBackground, 3); });
  first_item.WaitUntilHeld();
  h.grid->viewer().OpenWithContext(kBackground, 5);
  first_item.Release();
  first.join();
  // The window of medium 5 must be in before states are counted below; otherwise its late push
  // could be mistaken for one made by the closing.
  ASSERT_TRUE(h.states.WaitFor(WindowLoaded));

  // A closing while an opening is under way pushes nothing and cancels it.
  Gate third_item("9");
  h.delegate->SetItemHook([&](int64_t id) { (void)third_item(std::to_string(id)); });
  // The viewer has to be closed before the third opening. Only then does the next closing find
  // nothing open and have nothing to push, while it still ends the navigation under way.
  h.grid->viewer().Close();
  std::thread third([&] { h.grid->viewer().OpenWithContext(kBackground, 9); });
  third_item.WaitUntilHeld();
  const size_t states = h.StateCount();
  h.grid->viewer().Close();
  EXPECT_EQ(h.StateCount(), states);
  third_item.Release();
  third.join();
  h.grid->Close();
  EXPECT_EQ(h.StateCount(), states);
  EXPECT_FALSE(h.grid->Render().viewer().has_currentpage());

  // Looks at every state pushed during the test, not just the last, because medium 3 must not
  // appear even for a moment.
  for (const GridViewSnapshot& s : h.states.All()) EXPECT_NE(s.viewer().currentpage().mediaid(), 3);
}

// Each case opens medium 2 in a fresh grid. A trashed medium offers deletion in place of hiding.
// With backup by hand, an ignored medium offers backup instead of sharing, and a queued one offers
// neither. A friend's medium leaves only sharing, and an album that may change adds its two
// actions whoever owns the medium.
TEST(ViewerOpenTest, TheActionsFollowOwnershipStateAndAlbum) {
  struct Case {
    std::string name;
    ViewerItemInfo item;
    std::vector<ViewerAction> actions;
    bool automatic_backup = true;
    // Left empty, the case runs in the plain grid; when set, these are the permissions the
    // delegate reports for the album.
    std::optional<CollectionPermissions> album;  // shown in album 7
  };
  const ViewerItemInfo own{.state = 1, .owned_by_me = true};
  const ViewerItemInfo friends{.state = 1, .owned_by_me = false, .uploaded_by_name = "Maria K"};
  const CollectionPermissions modifiable{.can_modify = true};
  for (const Case& c : std::vector<Case>{
           {"own",
            own,
            {VIEWER_ACTION_TOGGLE_LIKE, VIEWER_ACTION_TOGGLE_TRASH, VIEWER_ACTION_TOGGLE_HIDE,
             VIEWER_ACTION_SHARE}},
           {"own, trashed",
            {.state = 2, .owned_by_me = true},
            {VIEWER_ACTION_TOGGLE_LIKE, VIEWER_ACTION_TOGGLE_TRASH, VIEWER_ACTION_DELETE_FOREVER,
             VIEWER_ACTION_SHARE}},
           {"own, ignored, backup by hand",
            {.state = -6, .owned_by_me = true},
            {VIEWER_ACTION_TOGGLE_LIKE, VIEWER_ACTION_TOGGLE_TRASH, VIEWER_ACTION_TOGGLE_HIDE,
             VIEWER_ACTION_BACKUP_ITEM},
            false},
           {"own, queued, backup by hand",
            {.state = -5, .owned_by_me = true},
            {VIEWER_ACTION_TOGGLE_LIKE, VIEWER_ACTION_TOGGLE_TRASH, VIEWER_ACTION_TOGGLE_HIDE},
            false},
           {"own, queued, automatic backup",
            {.state = -5, .owned_by_me = true},
            {VIEWER_ACTION_TOGGLE_LIKE, VIEWER_ACTION_TOGGLE_TRASH, VIEWER_ACTION_TOGGLE_HIDE,
             VIEWER_ACTION_SHARE}},
           {"a friend's", friends, {VIEWER_ACTION_SHARE}},
           {"own, album",
            own,
            {VIEWER_ACTION_TOGGLE_LIKE, VIEWER_ACTION_TOGGLE_TRASH, VIEWER_ACTION_TOGGLE_HIDE,
             VIEWER_ACTION_SHARE, VIEWER_ACTION_REMOVE_FROM_COLLECTION,
             VIEWER_ACTION_CHANGE_COLLECTION_COVER},
            true,
            modifiable},
           {"a friend's, album",
            friends,
            {VIEWER_ACTION_SHARE, VIEWER_ACTION_REMOVE_FROM_COLLECTION,
             VIEWER_ACTION_CHANGE_COLLECTION_COVER},
            true,
            modifiable},
           {"own, album that may not change",
            own,
            {VIEWER_ACTION_TOGGLE_LIKE, VIEWER_ACTION_TOGGLE_TRASH, VIEWER_ACTION_TOGGLE_HIDE,
             VIEWER_ACTION_SHARE},
            true,
            CollectionPermissions{.can_modify = false}},
       }) {
    GridHarness h;
    // The fake library keeps media per query, so an album case must store its media under the
    // album's query or the grid would have nothing to show.
    h.library.SetMedia(FakeGridLibrary::DaySections({3}, kNewest), c.album ? "album 7" : "");
    h.delegate->SetItem(2, c.item);
    h.delegate->SetAutomaticBackup(c.automatic_backup);
    if (c.album) h.delegate->SetPermissions(7, *c.album);
    h.grid->SetDelegate(h.delegate);
    h.Listen();
    // The route must change before the viewer opens, because the viewer takes its album from the
    // grid at that moment.
    if (c.album) h.grid->SyncNavigationRoute("/album/7");
    h.grid->viewer().OpenWithContext(kBackground, 2);

    // The state goes through its encoded form and back, so the list is checked as a shell would
    // receive it.
    const std::string bytes = protobuf::Encode(h.grid->Render()).value();
    const ViewerState viewer = protobuf::Decode<GridViewSnapshot>(bytes).value().viewer();
    std::vector<ViewerAction> actions;
    for (int a : viewer.availableactions()) actions.push_back(static_cast<ViewerAction>(a));
    // The comparison is exact, so the order of the actions matters as well as which ones are
    // there.
    EXPECT_THAT(actions, ElementsAreArray(c.actions)) << c.name;
    EXPECT_EQ(viewer.uploadedbyname(), c.item.uploaded_by_name) << c.name;
  }
}

TEST(ViewerOpenTest, ClosingEmptiesTheViewerOnBothSurfaces) {
  GridHarness h;
  Show(h, {5});
  ViewerViewModel& viewer = h.ListenToViewer();
  h.delegate->SetMetaData(3, [] {
    ViewerMetaData meta;
    meta.set_name("IMG_3.jpg");
    return meta;
  }());
  h.delegate->SetLabels(3, {{.id = 8, .type = 1, .value = "Vienna"}});
  h.grid->viewer().OpenWithContext(kBackground, 3);
  // The public viewer hears of the window after the grid.
  ASSERT_TRUE(h.viewer_states.WaitFor([](const ViewerState& s) { return s.pageitems_size() > 1; }));
  const ViewerState open = viewer.Render();
  EXPECT_EQ(open.metadata().name(), "IMG_3.jpg");
  ASSERT_EQ(open.labels_size(), 1);
  EXPECT_EQ(open.labels(0).value(), "Vienna");
  EXPECT_EQ(viewer.CurrentID(), 3);

  // The remembered medium is part of the viewer's state, so closing must clear it along with the
  // rest; the answer given after the closing then finds nothing.
  h.grid->viewer().RequestAddToAlbum();
  // Both counts are taken after the window has reached the public viewer, the later of the two
  // surfaces. The next push on either one can then only come from the closing.
  const size_t grid_states = h.StateCount();
  const size_t viewer_states = h.viewer_states.Count();
  ViewerEvent close;
  close.set_close(false);  // the value is not read
  viewer.HandleEvent(close);
  EXPECT_EQ(h.StateCount(), grid_states + 1);
  EXPECT_EQ(h.viewer_states.Count(), viewer_states + 1);
  // A closed viewer renders with no field set, which encodes to no bytes. Any value left over from
  // medium 3 would show up here.
  EXPECT_EQ(h.viewer_states.Last().SerializeAsString(), "");
  EXPECT_EQ(viewer.CurrentID(), 0);
  // The album choice went with it.
  EXPECT_EQ(h.grid->viewer().HandleAddToAlbumResponse(kBackground, 9), false);

  // The viewer is closed already, so closing it again must not push another state.
  h.grid->viewer().Close();
  EXPECT_EQ(h.StateCount(), grid_states + 1);
}

// An answer uses up the remembered medium, whatever album it names. The result tells the caller
// who handled the answer: true for the viewer, false when it is left to the grid's selection.
TEST(ViewerViewModelTest, TheAlbumAnswerAddsTheRememberedMedium) {
  GridHarness h;
  Show(h, {5});
  GridViewer& viewer = h.grid->viewer();
  EXPECT_EQ(viewer.HandleAddToAlbumResponse(kBackground, 9), false);  // nothing remembered
  viewer.RequestAddToAlbum();  // closed: nothing remembered either
  EXPECT_EQ(viewer.HandleAddToAlbumResponse(kBackground, 9), false);

  viewer.OpenWithContext(kBackground, 3);
  viewer.RequestAddToAlbum();
  EXPECT_EQ(viewer.HandleAddToAlbumResponse(kBackground, 0), true);  // the picker cancelled
  EXPECT_EQ(viewer.HandleAddToAlbumResponse(kBackground, 9), false);
  viewer.RequestAddToAlbum();
  EXPECT_EQ(viewer.HandleAddToAlbumResponse(kBackground, 9), true);
  // The single call proves that the cancelled choice before it never reached the delegate.
  EXPECT_THAT(h.delegate->TakeCalls(), ElementsAre("add 9 3"));

  viewer.RequestAddToAlbum();
  // With a medium remembered, a context that has ended gives an error and not false, so the answer
  // does not fall through to the grid's selection. The delegate must not be called either.
  base::CancellableContext released = base::WithCancel(kBackground);
  released.cancel();
  auto ended = viewer.HandleAddToAlbumResponse(released.ctx, 9);
  ASSERT_FALSE(ended);
  EXPECT_TRUE(ended.error().Is(base::ErrCanceled()));
  EXPECT_THAT(h.delegate->TakeCalls(), IsEmpty());
}

// A report pushes the public viewer's state from the reporting thread, after the grid's
// lock is released; a viewer that goes meanwhile must not be reached then. Its sanitizer
// runs tell.
TEST(ViewerViewModelTest, AViewerThatGoesWhileReportsArriveIsNotReachedAfterwards) {
  GridHarness h;
  Show(h, {5});
  std::atomic<bool> done = false;
  std::thread reports([&] {
    // Runs through the media 1 to 5 and alternates the flag, so changes keep arriving until the
    // main thread sets the stop flag.
    for (int i = 0; !done; ++i) h.grid->MediaLikeChanged(1 + i % 5, i % 2 == 0);
  });
  // Each round registers a handler and destroys the viewer straight away, which gives the
  // reporting thread many chances to meet a viewer on its way out.
  for (int round = 0; round < 300; ++round) {
    auto viewer = std::make_unique<ViewerViewModel>(*h.grid);
    viewer->SetHandler([](const ViewerState&) {});
  }
  // The flag must be set before the join, since the reporting loop has no other end.
  done = true;
  reports.join();
}

// The same steps run once with a failing delegate and once with a working one: the failure must
// leave exactly one log line about the album, and the success none.
TEST(ViewerViewModelTest, AFailedAlbumAnswerIsLoggedOnce) {
  for (bool fails : {true, false}) {
    GridHarness h;
    Show(h, {5});
    ViewerViewModel& viewer = h.ListenToViewer();
    if (fails) h.delegate->SetFailure("add", base::Error("no such album"));
    ViewerEvent open;
    open.set_openitem(4);
    viewer.HandleEvent(open);  // on a thread of its own
    // A request made while the viewer is still closed remembers nothing, so the test waits until
    // medium 4 is shown.
    ASSERT_TRUE(h.viewer_states.WaitFor(
        [](const ViewerState& s) { return s.currentpage().mediaid() == 4; }));
    ViewerEvent request;
    request.set_requestaddtoalbum(false);  // asks for nothing
    viewer.HandleEvent(request);
    EXPECT_EQ(h.grid->viewer().HandleAddToAlbumResponse(kBackground, 9), false);

    request.set_requestaddtoalbum(true);
    viewer.HandleEvent(request);
    ViewerEvent answer;
    answer.set_addtoalbumresponse(9);
    viewer.HandleEvent(answer);
    // The answer is handled on another thread. Waiting for the call first makes sure it got as far
    // as the delegate before the grid is closed.
    ASSERT_TRUE(h.delegate->WaitForCall("add 9 4"));
    h.grid->Close();  // the answer has logged what it logs
    // The window's queries cut short by the closing log errors of their own.
    int errors = 0;
    for (const std::string& line : h.log.Lines()) {
      if (line.find("album") == std::string::npos) continue;
      ++errors;
      EXPECT_THAT(line, HasSubstr("level=ERROR msg=\"failed to add viewer media to album\" "
                                  "component=grid_viewmodel error=\"add viewer media to album 9: "
                                  "no such album\""));
    }
    EXPECT_EQ(errors, fails ? 1 : 0);
  }
}

}  // namespace
}  // namespace brendolax::viewmodels
