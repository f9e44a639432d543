// The bulk actions: those a rendered snapshot offers for the selection, as a shell
// decodes them, what performing one asks of the core and shows afterwards, and the
// answers to the album picker.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/protobuf/wire.h"
#include "core/viewmodels/testing/grid_harness.h"
#include "core/viewmodels/testing/test_zone.h"

namespace brendolax::viewmodels {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::FakeGridLibrary;
using testing::GridHarness;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::kBackground;
using testing::kNewest;

// FillLibrary stores kMe as the account id, which makes kFriend's media somebody else's: in the
// received album they are not offered trash, hide or removal.
constexpr int64_t kMe = 10;
constexpr int64_t kFriend = 50;

// The timeline and its views: 1 uploaded, 2 queued, 3 liked, 4 hidden, all the user's.
// Album 7: 11 and 12 the user's, 13 and 14 (liked) a friend's.
void FillLibrary(FakeGridLibrary& library) {
  // Index and id differ by one here: main[1] is medium 2, main[2] is medium 3.
  std::vector<db::Medium> main = FakeGridLibrary::DaySections({4}, kNewest);
  main[1].state = db::kUploadStatePending;
  main[2].liked = 1;
  main[3].hidden = 1;
  for (const char* key :
       {"", "builtin:query_trashed", "builtin:query_liked", "builtin:query_hidden"}) {
    // The same four media go under each key whatever their flags say, so medium 1 is listed in the
    // liked view without being liked. The tests use this to tell what the view decides from what
    // the medium decides.
    library.SetMedia(main, key);
  }
  std::vector<db::Medium> album = FakeGridLibrary::DaySections({4}, kNewest);
  // New ids keep the album's media apart from the timeline's 1 to 4, so an id in a recorded call
  // names one medium only.
  for (int64_t i = 0; i < 4; ++i) album[i].id = 11 + i;
  album[2].owner_id = kFriend;
  album[3].owner_id = kFriend;
  album[3].liked = 1;
  library.SetMedia(album, "album 7");
  library.SetMedia(main, "builtin:unsorted");
  library.SetSetting("accountId", std::to_string(kMe));
}

// Renders anew on each call, so it sees the tiles as they are after the action. A medium without a
// tile gives an empty item with its flags unset.
InViewItem TileOf(GridViewModel& grid, int64_t id) {
  const GridViewSnapshot state = grid.Render();
  for (const GridEntry& e : state.entries()) {
    if (e.has_media() && e.media().id() == id) return e.media();
  }
  return InViewItem();
}

// The grid of FillLibrary at `route` with the delegate set and `selected` selected.
void ShowSelected(GridHarness& h, const std::string& route, const std::vector<int64_t>& selected,
                  CollectionPermissions album = {.can_modify = true}) {
  FillLibrary(h.library);
  h.delegate->SetPermissions(7, album);
  h.grid->SetDelegate(h.delegate);
  h.Listen();
  h.grid->SyncNavigationRoute(route);
  for (int64_t id : selected) h.grid->ToggleSelectionByID(id);
  // Drops what the set-up itself caused, so that the calls and reads a test takes later come from
  // its own action.
  h.library.TakeCalls();
  h.delegate->TakeCalls();
}

// Encodes the snapshot and decodes it again, so the actions are judged after the round trip rather
// than on the object in memory. Their order is kept, and the tests compare it too.
std::vector<AvailableActions> DecodedActions(GridViewModel& grid) {
  const std::string bytes = protobuf::Encode(grid.Render()).value();
  const GridViewSnapshot decoded = protobuf::Decode<GridViewSnapshot>(bytes).value();
  std::vector<AvailableActions> actions;
  for (int action : decoded.availableactions()) {
    actions.push_back(static_cast<AvailableActions>(action));
  }
  return actions;
}

TEST(GridActionsTest, TheSelectionDecidesTheActionsOffered) {
  // A row names the backup mode or the album's permissions only where they differ from these
  // defaults or bear on the result.
  struct Case {
    std::string name;
    std::string route;
    std::vector<int64_t> selected;
    std::vector<AvailableActions> actions;
    bool automatic_backup = true;
    CollectionPermissions album{.can_modify = true, .is_received_share = false};
  };
  // LIKE is offered while some selected medium is not liked: 3 is liked but 4 is not, so the pair
  // gets LIKE, and HIDE follows the same rule. With nothing selected both turn into their
  // opposites. The liked and hidden views fix their own button, so medium 1 gets UN_LIKE there
  // although it is not liked. UPLOAD needs backup by hand and a medium not yet uploaded. In an
  // album that may change, removal replaces ADD_TO_ALBUM for the user's own media, and the cover
  // needs exactly one medium.
  for (const Case& c : std::vector<Case>{
           {"trash", "/maingrid/trashed", {1, 3}, {UN_TRASH, DELETE_FOREVER}},
           {"main, one uploaded", "/maingrid", {1}, {TRASH, SHARE, LIKE, ADD_TO_ALBUM, HIDE}},
           {"main, queued, backup by hand",
            "/maingrid",
            {2},
            {TRASH, SHARE, UPLOAD, LIKE, ADD_TO_ALBUM, HIDE},
            false},
           {"main, uploaded, backup by hand",
            "/maingrid",
            {1},
            {TRASH, SHARE, LIKE, ADD_TO_ALBUM, HIDE},
            false},
           {"main, nothing selected",
            "/maingrid",
            {},
            {TRASH, SHARE, UN_LIKE, ADD_TO_ALBUM, UN_HIDE}},
           {"main, liked and hidden",
            "/maingrid",
            {3, 4},
            {TRASH, SHARE, LIKE, ADD_TO_ALBUM, HIDE}},
           {"liked view", "/maingrid/liked", {1}, {TRASH, SHARE, UN_LIKE, ADD_TO_ALBUM, HIDE}},
           {"hidden view", "/maingrid/hidden", {1}, {TRASH, SHARE, LIKE, ADD_TO_ALBUM, UN_HIDE}},
           {"own album, one",
            "/album/7",
            {11},
            {TRASH, SHARE, LIKE, SET_AS_COVER, REMOVE_FROM_ALBUM, HIDE}},
           {"own album, two", "/album/7", {11, 12}, {TRASH, SHARE, LIKE, REMOVE_FROM_ALBUM, HIDE}},
           {"received album, a friend's",
            "/album/7",
            {13},
            {SHARE, SET_AS_COVER},
            true,
            {.can_modify = true, .is_received_share = true}},
           {"received album, a friend's liked",
            "/album/7",
            {14},
            {SHARE, UN_LIKE, SET_AS_COVER},
            true,
            {.can_modify = true, .is_received_share = true}},
           {"album that may not change",
            "/album/7",
            {11},
            {TRASH, SHARE, LIKE, ADD_TO_ALBUM, HIDE},
            true,
            {.can_modify = false, .is_received_share = true}},
       }) {
    GridHarness h;
    FillLibrary(h.library);
    h.delegate->SetAutomaticBackup(c.automatic_backup);
    h.delegate->SetPermissions(7, c.album);
    h.grid->SetDelegate(h.delegate);
    h.Listen();
    h.grid->SyncNavigationRoute(c.route);
    // Selected after the route is set, so the ids are toggled in the view that lists them.
    for (int64_t id : c.selected) h.grid->ToggleSelectionByID(id);
    EXPECT_THAT(DecodedActions(*h.grid), ElementsAreArray(c.actions)) << c.name;
  }
}

// With a delegate the same selection on the timeline is offered five actions, among them TRASH and
// LIKE.
TEST(GridActionsTest, WithoutADelegateNothingIsOffered) {
  GridHarness h;
  FillLibrary(h.library);
  h.Listen();
  h.grid->ToggleSelectionByID(1);
  EXPECT_THAT(DecodedActions(*h.grid), IsEmpty());
}

// With 600 media, a reload around 500 to 520 leaves medium 1 selected but without a tile. No
// selected tile is then left to judge, so the like and hide buttons come out as they do for an
// empty selection.
TEST(GridActionsTest, ASelectedMediumWithoutATileIsReadFromTheLibrary) {
  GridHarness h;
  std::vector<db::Medium> media = FakeGridLibrary::DaySections({600}, kNewest);
  media[0].state = db::kUploadStatePending;  // not liked, like all others
  h.library.SetMedia(media);
  h.delegate->SetAutomaticBackup(false);
  h.grid->SetDelegate(h.delegate);
  h.Listen();
  h.grid->ToggleSelectionByID(1);
  // The reload keeps the selection but only the tiles around the new range.
  h.grid->ReloadRangePreservingItems(500, 520);
  ASSERT_EQ(h.LastState().selectedcount(), 1);
  // Forgets the reads of the reload, so what remains below is the read that rendering causes.
  h.library.TakeCalls();
  // Not judged for "all liked"; its stored state offers the upload.
  EXPECT_THAT(DecodedActions(*h.grid),
              ElementsAreArray({TRASH, SHARE, UPLOAD, UN_LIKE, ADD_TO_ALBUM, UN_HIDE}));
  // One lookup, for the one selected medium that has no tile.
  EXPECT_THAT(h.library.TakeCalls(), ElementsAreArray({"find 1"}));
}

TEST(GridActionsTest, AnActionCallsTheCoreThenPatchesTheTilesOrReloads) {
  struct Case {
    std::string name;
    std::string route;
    std::vector<int64_t> selected;
    AvailableActions action;
    // What the core must be asked, in order; an empty list means that the action ends without
    // reaching it.
    std::vector<std::string> calls;
    // A reload shows as one read of the structure in the fake library, a patch as none.
    bool reloads;
    std::function<bool(const InViewItem&)> first_tile = nullptr;  // of the first selected
    CollectionPermissions album{.can_modify = true};
  };
  // A patched tile must carry the new flag and have lost its selection mark, so both are tested.
  auto liked = [](const InViewItem& t) { return t.liked() && !t.selected(); };
  // Several actions appear twice because the view decides the outcome: hiding reloads the
  // timeline, but in the trash it patches the tile and blurs it. Rows without calls, such as the
  // cover of two media, still clear the selection and publish a state, and they log no error.
  for (const Case& c : std::vector<Case>{
           {"like", "/maingrid", {1, 2}, LIKE, {"like 1 2"}, false, liked},
           {"unlike in the liked view", "/maingrid/liked", {1}, UN_LIKE, {"unlike 1"}, true},
           {"unlike",
            "/maingrid",
            {3},
            UN_LIKE,
            {"unlike 3"},
            false,
            [](const InViewItem& t) { return !t.liked(); }},
           {"hide", "/maingrid", {1}, HIDE, {"hide 1"}, true},
           {"hide in the trash",
            "/maingrid/trashed",
            {1},
            HIDE,
            {"hide 1"},
            false,
            [](const InViewItem& t) { return t.hidden() && t.blur(); }},
           {"unhide", "/maingrid/hidden", {4}, UN_HIDE, {"unhide 4"}, true},
           {"trash", "/maingrid", {1}, TRASH, {"trash 1"}, true},
           {"restore", "/maingrid/trashed", {1}, UN_TRASH, {"untrash 1"}, true},
           {"delete for ever", "/maingrid/trashed", {1}, DELETE_FOREVER, {"delete 1"}, true},
           {"upload", "/maingrid", {2}, UPLOAD, {"upload 2"}, false},
           {"remove from the album",
            "/album/7",
            {11, 12},
            REMOVE_FROM_ALBUM,
            {"remove 7 11 12"},
            false},
           {"remove outside an album", "/maingrid", {1}, REMOVE_FROM_ALBUM, {}, false},
           {"remove from an album that may not change",
            "/album/7",
            {11},
            REMOVE_FROM_ALBUM,
            {},
            false,
            nullptr,
            {.can_modify = false}},
           {"cover", "/album/7", {11}, SET_AS_COVER, {"cover 7 11"}, false},
           {"cover of two", "/album/7", {11, 12}, SET_AS_COVER, {}, false},
       }) {
    GridHarness h;
    ShowSelected(h, c.route, c.selected, c.album);
    // Taken after the set-up, which publishes states of its own.
    const size_t states = h.StateCount();
    h.grid->PerformAction(c.action);
    EXPECT_THAT(h.delegate->TakeCalls(), ElementsAreArray(c.calls)) << c.name;
    EXPECT_EQ(h.library.TakeStructureReads(), c.reloads ? 1 : 0) << c.name;
    // Exactly one state on either path, so the shell sees the cleared selection and the changed
    // tiles together and never a step in between.
    EXPECT_EQ(h.StateCount(), states + 1) << c.name;
    EXPECT_EQ(h.LastState().selectedcount(), 0) << c.name;
    EXPECT_FALSE(h.log.Text().contains("level=ERROR")) << c.name;
    if (c.first_tile) {
      EXPECT_TRUE(c.first_tile(TileOf(*h.grid, c.selected.front()))) << c.name;
    }
  }
}

// Two reasons for doing nothing, tried for each action: a delegate with an empty selection, then a
// selection without a delegate. ADD_TO_ALBUM and SHARE are in the list because they leave
// PerformAction before its own check for an empty selection.
TEST(GridActionsTest, NothingSelectedOrNoDelegateDoesNothing) {
  for (AvailableActions action : {TRASH, LIKE, ADD_TO_ALBUM, SHARE, DELETE_FOREVER}) {
    GridHarness h;
    ShowSelected(h, "/maingrid", {});
    const size_t states = h.StateCount();
    h.grid->PerformAction(action);
    EXPECT_EQ(h.StateCount(), states) << action;
    EXPECT_THAT(h.delegate->TakeCalls(), IsEmpty()) << action;

    GridHarness bare;
    FillLibrary(bare.library);
    bare.Listen();
    bare.grid->ToggleSelectionByID(1);
    const size_t bare_states = bare.StateCount();
    bare.grid->PerformAction(action);
    EXPECT_EQ(bare.StateCount(), bare_states) << action;
    // The missing delegate is noticed before anything is cleared, so the medium stays selected.
    EXPECT_EQ(bare.LastState().selectedcount(), 1) << action;
  }
}

TEST(GridActionsTest, AFailedActionShowsWhatTheLibraryHoldsAndReachesTheDelegate) {
  GridHarness h;
  ShowSelected(h, "/maingrid", {1, 2});
  h.delegate->SetFailure("like", base::Error("disk full"));
  h.grid->PerformAction(LIKE);
  // The fake delegate records the failure notice among the calls as the action's number and the
  // message; 2 is LIKE, as in the log line below.
  EXPECT_THAT(h.delegate->TakeCalls(), ElementsAre("like 1 2", "failed 2: disk full"));
  // A like on the timeline normally patches the tiles without a read, so this one read shows that
  // the failure forced a reload.
  EXPECT_EQ(h.library.TakeStructureReads(), 1);
  EXPECT_FALSE(TileOf(*h.grid, 1).liked());
  EXPECT_FALSE(TileOf(*h.grid, 1).selected());
  EXPECT_EQ(h.LastState().selectedcount(), 0);
  EXPECT_THAT(h.log.Text(), HasSubstr("level=ERROR msg=\"error performing action\" "
                                      "component=grid_viewmodel action=2 err=\"disk full\""));

  // Deleting stops at the first medium that cannot go.
  GridHarness trash;
  // Three media are selected, but the first delete already fails, so the other two are never
  // tried.
  ShowSelected(trash, "/maingrid/trashed", {1, 2, 3});
  trash.delegate->SetFailure("delete", base::Error("locked"));
  trash.grid->PerformAction(DELETE_FOREVER);
  const std::vector<std::string> calls = trash.delegate->TakeCalls();
  // One delete and one failure notice. Which medium is tried first is left open, so only the start
  // of the first call is compared.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(calls[0].starts_with("delete ")) << calls[0];
  EXPECT_EQ(calls[1], "failed 11: locked");
  // One line for the whole action, not one for each selected medium.
  EXPECT_EQ(std::ranges::count_if(trash.log.Lines(),
                                  [](const std::string& l) { return l.contains("level=ERROR"); }),
            1);
}

// Both requests publish the number of selected media and then wait; the core hears nothing until
// an album has been chosen.
TEST(GridActionsTest, AlbumAndShareRequestsWaitForTheShell) {
  GridHarness h;
  ShowSelected(h, "/maingrid", {1, 2});
  h.grid->PerformAction(SHARE);
  EXPECT_EQ(h.LastState().pendingshare(), 2);
  // Dismissing ends the request alone; the selection stays for another action.
  h.grid->DismissPendingShare();
  EXPECT_EQ(h.LastState().pendingshare(), 0);
  EXPECT_EQ(h.LastState().selectedcount(), 2);

  // With no request waiting the answer is dropped. Had it gone through, the list of calls further
  // down would hold another add.
  h.grid->HandleAddToAlbumResponse(kBackground, 9);  // nothing asked for yet
  h.grid->PerformAction(ADD_TO_ALBUM);
  EXPECT_EQ(h.LastState().pendingaddtoalbum(), 2);
  // An id of 0 names no album: the request is over, but nothing is added and the selection stays.
  h.grid->HandleAddToAlbumResponse(kBackground, 0);  // the picker was closed
  EXPECT_EQ(h.LastState().pendingaddtoalbum(), 0);
  EXPECT_EQ(h.LastState().selectedcount(), 2);

  h.delegate->SetFailure("add", base::Error("offline"));
  h.grid->PerformAction(ADD_TO_ALBUM);
  h.grid->HandleAddToAlbumResponse(kBackground, 9);
  EXPECT_EQ(h.LastState().selectedcount(), 2);  // kept for another try
  // This takes all calls since the set-up, so it also shows that the share, the early answer and
  // the closed picker never reached the core. The number 6 is ADD_TO_ALBUM.
  EXPECT_THAT(h.delegate->TakeCalls(), ElementsAre("add 9 1 2", "failed 6: offline"));

  GridHarness ok;
  ShowSelected(ok, "/maingrid", {1, 2});
  ok.grid->PerformAction(ADD_TO_ALBUM);
  ok.grid->HandleAddToAlbumResponse(kBackground, 9);
  EXPECT_THAT(ok.delegate->TakeCalls(), ElementsAre("add 9 1 2"));
  EXPECT_EQ(ok.LastState().selectedcount(), 0);
  // Being in an album takes nothing off the timeline, so the tiles stand as they are and no reload
  // is due.
  EXPECT_EQ(ok.library.TakeStructureReads(), 0);

  // Media in an album leave the media in none.
  GridHarness unsorted;
  ShowSelected(unsorted, "/maingrid/builtin:unsorted", {1});
  unsorted.grid->PerformAction(ADD_TO_ALBUM);
  unsorted.grid->HandleAddToAlbumResponse(kBackground, 9);
  // Here the added medium has to leave the view, which takes a reload.
  EXPECT_EQ(unsorted.library.TakeStructureReads(), 1);
  EXPECT_EQ(unsorted.LastState().selectedcount(), 0);
}

// One kind of answer serves two requests that may wait at once. The viewer's medium 3 takes the
// first answer, and the grid's selection of 1 and 2 gets the next one, when the viewer has nothing
// left waiting.
TEST(GridActionsTest, ANewAlbumTakesTheViewersMediumBeforeTheSelection) {
  GridHarness h;
  ShowSelected(h, "/maingrid", {1, 2});
  h.grid->PerformAction(ADD_TO_ALBUM);
  h.grid->viewer().OpenWithContext(kBackground, 3);
  h.grid->viewer().RequestAddToAlbum();
  EXPECT_TRUE(h.grid->HandlePendingAddToAlbumResponse(kBackground, 9));
  EXPECT_THAT(h.delegate->TakeCalls(), ElementsAre("add 9 3"));
  EXPECT_EQ(h.grid->Render().pendingaddtoalbum(), 2);  // the grid's request still waits

  // The same call again now falls through to the grid, whose request was left untouched by the
  // first answer.
  EXPECT_TRUE(h.grid->HandlePendingAddToAlbumResponse(kBackground, 9));
  EXPECT_THAT(h.delegate->TakeCalls(), ElementsAre("add 9 1 2"));

  h.grid->viewer().RequestAddToAlbum();
  h.delegate->SetFailure("add", base::Error("offline"));
  // A failed add for the viewer comes back to the caller as the result, with the album named in
  // front of the cause, whereas the grid's own failure goes to the delegate.
  auto failed = h.grid->HandlePendingAddToAlbumResponse(kBackground, 9);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "add viewer media to album 9: offline");
}

}  // namespace
}  // namespace brendolax::viewmodels
