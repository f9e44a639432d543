/*
 * Drives the album browser through its public calls and checks two records, both in order: the
 * states pushed to the handler and the calls logged by a fake delegate. The fixture's constructor
 * already causes one push, so state counts start at one. Tests of late answers hold a load on a
 * second thread at a gate in the delegate's hook, change the state from the test thread, then
 * release the gate and join before checking the result.
 */
#include "core/viewmodels/screens/album_view_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/viewmodels/screens/testing/album_refs.h"
#include "core/viewmodels/screens/testing/fake_album_delegate.h"
#include "core/viewmodels/screens/testing/wire_recorder.h"
#include "core/viewmodels/testing/gate.h"

namespace brendolax::screens {
namespace {

using testing::CollectionRef;
using ::testing::ElementsAre;
using testing::FolderRef;
using ::testing::IsEmpty;

// `path` must not be empty, as its last segment becomes both name and id. The "f:" and "c:"
// prefixes keep folder and collection ids from colliding.
AlbumItemData FolderEntry(const AlbumFolderPath& path, int64_t count = 0) {
  AlbumItemData entry{.stable_id = "f:" + path.back(), .display_name = path.back()};
  entry.folder = AlbumFolderData{.name = path.back(), .path = path, .item_count = count};
  return entry;
}

AlbumItemData CollectionEntry(const std::string& name, int64_t id) {
  AlbumItemData entry{.stable_id = "c:" + std::to_string(id), .display_name = name};
  entry.collection = AlbumCollectionData{.id = id, .name = name};
  return entry;
}

AlbumEvent NavigateEvent(const AlbumFolderPath& path) {
  AlbumEvent event;
  *event.mutable_navigate_to_path() = testing::AlbumPathOf(path);
  return event;
}

AlbumEvent SelectEvent(const AlbumItemRef& ref) {
  AlbumEvent event;
  *event.mutable_select_item() = ref;
  return event;
}

std::vector<std::string> Names(const AlbumState& state) {
  std::vector<std::string> names;
  for (const AlbumItem& item : state.items()) names.push_back(item.display_name());
  return names;
}

AlbumFolderPath Shown(const AlbumState& state) {
  return AlbumFolderPath(state.current_path().segments().begin(),
                         state.current_path().segments().end());
}

class AlbumViewModelTest : public testing::RecordedStatesTest<AlbumState> {
 protected:
  AlbumViewModelTest() {
    // The entries are listed out of order, so a test that sees them sorted knows that Reload
    // sorted them. Trips has an item count of 4 against 0 for the collections, which the sort by
    // count relies on.
    delegate_->SetFolder({}, std::vector<AlbumItemData>{
                                 CollectionEntry("beach", 7),
                                 FolderEntry({"Trips"}, 4),
                                 CollectionEntry("Album", 3),
                             });
    delegate_->SetFolder({"Trips"}, std::vector<AlbumItemData>{FolderEntry({"Trips", "2024"})});
    // The handler comes first, so the push from SetDelegate is recorded as the first state in
    // every test of this fixture; no load has begun yet.
    album_.SetHandler(states.Handler());
    album_.SetDelegate(delegate_);
  }

  void Send(const AlbumEvent& event) { album_.HandleEvent(event); }
  void Refresh() {
    AlbumEvent event;
    event.set_refresh(false);  // refreshes whatever the value
    Send(event);
  }

  AlbumViewModel album_;
  std::shared_ptr<testing::FakeAlbumDelegate> delegate_ =
      std::make_shared<testing::FakeAlbumDelegate>();
};

TEST(AlbumSetDelegateTest, TakesTheStoredViewSettingsClampedAndPushes) {
  struct Case {
    int columns;
    ::AlbumSort sort;
    int shown_columns;
    ::AlbumSort shown_sort;
  };
  // Columns 0 and 9 lie outside the range and show as 1 and 4, while 3 stays. The sort values 4
  // and -1 are unknown and fall back to the name, but the invert flag is taken as stored.
  for (const Case& c : {Case{0, ALBUM_SORT_COUNT, 1, ALBUM_SORT_COUNT},
                        Case{9, static_cast<::AlbumSort>(4), 4, ALBUM_SORT_NAME},
                        Case{3, static_cast<::AlbumSort>(-1), 3, ALBUM_SORT_NAME}}) {
    testing::WireRecorder<AlbumState> states;
    AlbumViewModel album;
    album.SetHandler(states.Handler());
    auto delegate = std::make_shared<testing::FakeAlbumDelegate>();
    delegate->column_count = c.columns;
    delegate->order = {c.sort, true};
    album.SetDelegate(delegate);
    ASSERT_EQ(states.Count(), 1u);
    EXPECT_EQ(states.Last().column_count(), c.shown_columns);
    EXPECT_EQ(states.Last().current_sort(), c.shown_sort);
    EXPECT_TRUE(states.Last().invert_sort_order());
    EXPECT_THAT(delegate->log.Calls(), IsEmpty());  // nothing loads yet
    EXPECT_THAT(states.Failures(), IsEmpty());
  }
  AlbumViewModel album;
  album.SetDelegate(nullptr);
  EXPECT_EQ(album.Render().column_count(), 1);
}

TEST_F(AlbumViewModelTest, ARefreshShowsTheSortedTilesUnderTheIndicator) {
  Refresh();
  ASSERT_EQ(states.Count(), 3u);  // SetDelegate, loading, loaded
  EXPECT_TRUE(states.All()[1].is_loading());
  const AlbumState loaded = states.Last();
  EXPECT_FALSE(loaded.is_loading());
  // Byte order would put "Trips" before "beach", so this also shows that case is ignored.
  EXPECT_THAT(Names(loaded), ElementsAre("Album", "beach", "Trips"));
  EXPECT_THAT(loaded.screen_actions(),
              ElementsAre(ALBUM_ACTION_CREATE_FOLDER, ALBUM_ACTION_CREATE_ALBUM));
  // At the top level: no breadcrumbs and no actions on the folder shown.
  EXPECT_THAT(loaded.breadcrumbs(), IsEmpty());
  EXPECT_THAT(loaded.current_folder_actions(), IsEmpty());
  EXPECT_FALSE(loaded.has_selected_item());
}

TEST_F(AlbumViewModelTest, TwoLevelsDownShowTwoBreadcrumbsAndTheFolderActions) {
  // The parameter splits at "|||" into two segments. The breadcrumbs come from the path alone, so
  // the fake needs no entries for this folder.
  album_.SyncNavigationRoute(APP_ROUTE_COLLECTION_OVERVIEW, "Trips|||2024");
  album_.SyncNavigationRoute(APP_ROUTE_MAIN_GRID, "Other");
  const AlbumState state = album_.Render();
  ASSERT_EQ(state.breadcrumbs_size(), 2);
  EXPECT_EQ(state.breadcrumbs(0).ShortDebugString(),
            R"(title: "Trips" path { segments: "Trips" })");
  EXPECT_EQ(state.breadcrumbs(1).ShortDebugString(),
            R"(title: "2024" path { segments: "Trips" segments: "2024" })");
  EXPECT_THAT(state.current_folder_actions(),
              ElementsAre(ALBUM_ACTION_RENAME, ALBUM_ACTION_DELETE));
  EXPECT_THAT(delegate_->log.Calls(), ElementsAre("LoadPath(Trips/2024)"));
}

TEST_F(AlbumViewModelTest, NavigationEmptiesTheFolderUntilItsEntriesArrive) {
  Send(NavigateEvent({"Trips"}));
  // The three states are the one from SetDelegate, the emptied folder under the indicator and the
  // loaded entries. NavigateTo loads quietly, so there is no second loading state.
  ASSERT_EQ(states.Count(), 3u);
  EXPECT_TRUE(states.All()[1].is_loading());
  EXPECT_THAT(states.All()[1].items(), IsEmpty());
  EXPECT_THAT(Names(states.Last()), ElementsAre("2024"));

  // The folder shown is not loaded again; back at the top level there is no way back.
  Send(NavigateEvent({"Trips"}));
  AlbumEvent back;
  back.set_navigate_back(false);
  Send(back);
  back.set_navigate_back(true);
  Send(back);
  Send(back);
  EXPECT_TRUE(Shown(states.Last()).empty());
  // Of the four later events one loads: the same path, the false flag and the second step back
  // from the top level all return before Reload.
  EXPECT_THAT(delegate_->log.Calls(), ElementsAre("LoadPath(Trips)", "LoadPath()"));
}

TEST_F(AlbumViewModelTest, ALoadThatAnswersAfterTheUserMovedOnIsDropped) {
  viewmodels::testing::Gate gate("LoadPath()");
  // The gate reacts to the named call alone, so the load of Trips passes while the refresh is held
  // inside LoadPath.
  delegate_->hook = [&](const std::string& call) { (void)gate(call); };
  std::thread slow([&] { Refresh(); });
  // Without this wait the navigation could come first, and the refresh would then load Trips and
  // never reach the gate.
  gate.WaitUntilHeld();
  Send(NavigateEvent({"Trips"}));
  gate.Release();
  slow.join();
  EXPECT_EQ(Shown(states.Last()), AlbumFolderPath{"Trips"});
  EXPECT_THAT(Names(states.Last()), ElementsAre("2024"));
  EXPECT_FALSE(states.Last().is_loading());
  // A failing late answer shows nothing on the folder shown either.
  delegate_->SetFolder({"Trips"}, base::Error("no such folder"));
  viewmodels::testing::Gate failing("LoadPath(Trips)");
  delegate_->hook = [&](const std::string& call) { (void)failing(call); };
  std::thread failing_load([&] { Refresh(); });
  // The refresh is now held inside LoadPath(Trips); the step back makes the top level the folder
  // shown, so the error arrives for a path that no longer matches.
  failing.WaitUntilHeld();
  AlbumEvent back;
  back.set_navigate_back(true);
  Send(back);
  failing.Release();
  failing_load.join();
  EXPECT_TRUE(Shown(states.Last()).empty());
  EXPECT_EQ(states.Last().error_message(), "");
  EXPECT_THAT(Names(states.Last()), ElementsAre("Album", "beach", "Trips"));
}

// Two loads of the folder shown (a refresh, then the reload after a change of the
// tree): the older one answering last must not bring back what the change removed.
TEST_F(AlbumViewModelTest, AnOlderLoadOfTheFolderShownNeverReplacesANewerOne) {
  viewmodels::testing::Gate gate("LoadPath()");
  delegate_->hook = [&](const std::string& call) { (void)gate(call); };
  // This refresh takes load number 1 and the next one number 2. Both are for the top level, so the
  // path cannot tell them apart; the older answer is dropped because loads_ is 2 by then.
  std::thread older([&] { Refresh(); });
  gate.WaitUntilHeld();
  delegate_->SetFolder({}, std::vector<AlbumItemData>{CollectionEntry("beach", 7)});
  Refresh();  // the gate holds only the first load
  ASSERT_THAT(Names(states.Last()), ElementsAre("beach"));
  gate.Release();
  older.join();
  EXPECT_THAT(Names(states.Last()), ElementsAre("beach"));
  EXPECT_THAT(Names(album_.Render()), ElementsAre("beach"));
  EXPECT_FALSE(album_.Render().is_loading());
}

TEST_F(AlbumViewModelTest, AFailingLoadShowsItsTextAndAQuietOneKeepsTheEntries) {
  Refresh();
  Send(SelectEvent(CollectionRef(7)));
  delegate_->SetFolder({}, base::Error("database is locked"));
  // A quiet failure sets the text but leaves the three entries and the selection.
  album_.RefreshInBackground();
  EXPECT_EQ(states.Last().error_message(), "database is locked");
  EXPECT_EQ(states.Last().items_size(), 3);
  EXPECT_TRUE(states.Last().has_selected_item());
  Refresh();
  EXPECT_EQ(states.Last().error_message(), "database is locked");
  EXPECT_THAT(states.Last().items(), IsEmpty());
  EXPECT_FALSE(states.Last().has_selected_item());
  EXPECT_FALSE(states.Last().is_loading());
}

TEST_F(AlbumViewModelTest, SelectionTogglesAndFollowsItsEntryThroughARefresh) {
  Refresh();
  Send(SelectEvent(CollectionRef(7)));
  EXPECT_EQ(states.Last().selected_item().display_name(), "beach");
  Send(SelectEvent(CollectionRef(7)));
  EXPECT_FALSE(states.Last().has_selected_item());
  Send(SelectEvent(FolderRef({"Trips"})));
  EXPECT_EQ(states.Last().selected_item().display_name(), "Trips");
  Send(SelectEvent(CollectionRef(99)));  // no such entry
  EXPECT_FALSE(states.Last().has_selected_item());
  Send(SelectEvent(AlbumItemRef()));  // unspecified refs match nothing
  EXPECT_FALSE(states.Last().has_selected_item());

  Send(SelectEvent(CollectionRef(3)));
  // Loading replaces the tiles, but the selection is kept as a ref and finds its entry again. Once
  // the folder holds just beach, the ref to 3 matches nothing and is dropped.
  Refresh();
  EXPECT_EQ(states.Last().selected_item().display_name(), "Album");
  delegate_->SetFolder({}, std::vector<AlbumItemData>{CollectionEntry("beach", 7)});
  Refresh();
  EXPECT_FALSE(states.Last().has_selected_item());

  Send(SelectEvent(CollectionRef(7)));
  AlbumEvent clear;
  clear.set_clear_selection(false);
  Send(clear);
  EXPECT_TRUE(states.Last().has_selected_item());
  clear.set_clear_selection(true);
  Send(clear);
  EXPECT_FALSE(states.Last().has_selected_item());
}

TEST_F(AlbumViewModelTest, ASelectionMadeDuringALoadStays) {
  Refresh();
  viewmodels::testing::Gate gate("LoadPath()");
  delegate_->hook = [&](const std::string& call) { (void)gate(call); };
  std::thread quiet([&] { album_.RefreshInBackground(); });
  gate.WaitUntilHeld();
  // Reload looks at the selection when it applies the answer. Had it kept a copy from the start of
  // the load, that copy would be empty and this choice lost.
  Send(SelectEvent(CollectionRef(7)));
  gate.Release();
  quiet.join();
  EXPECT_EQ(states.Last().selected_item().display_name(), "beach");
}

TEST_F(AlbumViewModelTest, ViewSettingsAreStoredAndASortReloads) {
  AlbumEvent columns;
  // From one column, 0 clamps to 1 and changes nothing, 9 is stored as 4, 4 is then equal, and 2
  // is stored: two calls for four events.
  for (int n : {0, 9, 4, 2}) {
    columns.set_set_column_count(n);
    Send(columns);
  }
  EXPECT_EQ(states.Last().column_count(), 2);
  AlbumEvent sort;
  sort.set_set_sort(ALBUM_SORT_COUNT);
  Send(sort);
  Send(sort);  // unchanged: nothing
  AlbumEvent invert;
  invert.set_invert_sort_order(false);
  Send(invert);
  invert.set_invert_sort_order(true);
  Send(invert);
  // Each sort change is stored before its reload. The repeated sort and the false invert flag
  // leave no call.
  EXPECT_THAT(delegate_->log.Calls(),
              ElementsAre("SetCollectionViewColumnCount(4)", "SetCollectionViewColumnCount(2)",
                          "SetCollectionViewSort(3,false)", "LoadPath()",
                          "SetCollectionViewSort(3,true)", "LoadPath()"));
  EXPECT_TRUE(states.Last().invert_sort_order());
  EXPECT_EQ(states.Last().current_sort(), ALBUM_SORT_COUNT);
  // Counts 4, 0, 0 inverted: the two empty collections by name, reversed, first.
  EXPECT_THAT(Names(states.Last()), ElementsAre("beach", "Album", "Trips"));
}

TEST_F(AlbumViewModelTest, OpeningAFolderShowsItAndACollectionAsksTheCore) {
  Refresh();
  Send(SelectEvent(CollectionRef(7)));
  const size_t before = states.Count();
  AlbumEvent open;
  *open.mutable_open_item() = CollectionRef(7);
  Send(open);
  EXPECT_EQ(states.Count(), before);  // the cleared selection shows with the next change
  EXPECT_FALSE(album_.Render().has_selected_item());
  *open.mutable_open_item() = AlbumItemRef();
  // A ref without a kind reaches the default branch of OpenItem, so it leaves no call in the log
  // below.
  Send(open);
  *open.mutable_open_item() = FolderRef({"Trips"});
  Send(open);
  EXPECT_EQ(Shown(states.Last()), AlbumFolderPath{"Trips"});
  EXPECT_THAT(delegate_->log.Calls(),
              ElementsAre("LoadPath()", "OpenCollection(7)", "LoadPath(Trips)"));
}

TEST_F(AlbumViewModelTest, CoreRefreshesLoadOnlyWhileAShellListensAndForCoversShown) {
  AlbumItemData covered = CollectionEntry("beach", 7);
  covered.collection->cover_media_ids = {70};
  delegate_->SetFolder({}, std::vector<AlbumItemData>{covered});
  Refresh();
  // 71 is no cover here, 70 is; with the first refresh and the plain background one that makes
  // three loads.
  album_.RefreshCoverInBackgroundIfActive(71);
  album_.RefreshCoverInBackgroundIfActive(70);
  album_.RefreshInBackgroundIfActive();
  EXPECT_EQ(delegate_->log.Calls().size(), 3u);

  AlbumViewModel unheard;
  // Shares the fake, so a load by this instance would raise the same count; it has no handler, and
  // neither refresh gets as far as the delegate.
  unheard.SetDelegate(delegate_);
  unheard.RefreshInBackgroundIfActive();
  unheard.RefreshCoverInBackgroundIfActive(70);
  EXPECT_EQ(delegate_->log.Calls().size(), 3u);
}

TEST_F(AlbumViewModelTest, AnEndedContextLeavesTheStateAlone) {
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  cancel();
  album_.RefreshWithContext(ctx);
  EXPECT_EQ(states.Count(), 1u);

  auto [live, end] = base::WithCancel(base::Context::Background());
  // The context ends inside LoadPath, after the loading state was pushed and before Reload checks
  // ctx a second time. `end = end` copies the function, since before C++20 a lambda cannot capture
  // a structured binding by name.
  delegate_->hook = [&, end = end](const std::string&) { end(); };
  album_.RefreshWithContext(live);
  EXPECT_TRUE(states.Last().is_loading());  // the answer was dropped
  EXPECT_THAT(states.Last().items(), IsEmpty());
}

TEST(AlbumWithoutDelegateTest, ARefreshEndsInAnEmptyFolder) {
  testing::WireRecorder<AlbumState> states;
  AlbumViewModel album;
  album.SetHandler(states.Handler());
  album.Refresh();
  // Reload raises the indicator before it finds no delegate, so it has to lower it again itself.
  EXPECT_FALSE(states.Last().is_loading());
  EXPECT_THAT(states.Last().items(), IsEmpty());
  EXPECT_THAT(states.Failures(), IsEmpty());
}

}  // namespace
}  // namespace brendolax::screens
