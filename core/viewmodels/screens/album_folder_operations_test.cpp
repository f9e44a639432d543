/*
 * Sends create, rename, delete and move events to the album view model over a fake delegate, then
 * checks the folder shown, the logged calls and the pushed states. The fixture connects the
 * recorder and the delegate; ShowFolder puts the user in a folder and clears the log, so later
 * expectations see only what the change caused. One test runs without a delegate, and the last one
 * holds a change open in a second thread while the user navigates away.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/viewmodels/screens/album_view_model.h"
#include "core/viewmodels/screens/testing/album_refs.h"
#include "core/viewmodels/screens/testing/fake_album_delegate.h"
#include "core/viewmodels/screens/testing/wire_recorder.h"
#include "core/viewmodels/testing/gate.h"

namespace brendolax::screens {
namespace {

using testing::AlbumPathOf;
using testing::CollectionRef;
using ::testing::ElementsAre;
using testing::FolderRef;
using ::testing::IsEmpty;

AlbumEvent Rename(const AlbumItemRef& target, const std::string& name) {
  AlbumEvent event;
  *event.mutable_rename_item()->mutable_target() = target;
  event.mutable_rename_item()->set_new_name(name);
  return event;
}

AlbumEvent Delete(const AlbumItemRef& target) {
  AlbumEvent event;
  *event.mutable_delete_item()->mutable_target() = target;
  return event;
}

AlbumEvent Move(const AlbumItemRef& target, const AlbumFolderPath& destination) {
  AlbumEvent event;
  *event.mutable_move_item()->mutable_target() = target;
  *event.mutable_move_item()->mutable_destination_path() = AlbumPathOf(destination);
  return event;
}

class AlbumFolderOperationsTest : public testing::RecordedStatesTest<AlbumState> {
 protected:
  // The body runs after the default initialisers of the members, so delegate_ already points at
  // the fake although it is declared last.
  AlbumFolderOperationsTest() {
    album_.SetHandler(states.Handler());
    album_.SetDelegate(delegate_);
  }

  // Shows the folder, then forgets the calls that took.
  void ShowFolder(const AlbumFolderPath& path) {
    album_.SyncNavigationRoute(APP_ROUTE_COLLECTION_OVERVIEW, Param(path));
    delegate_->log.Clear();
  }
  // Joins the segments with "|||", the separator AlbumPathFromRouteParam splits at: {"Trips",
  // "2024"} gives "Trips|||2024", the top level gives "". The first segment must not be empty,
  // since an empty `param` is what marks the start.
  static std::string Param(const AlbumFolderPath& path) {
    std::string param;
    for (const std::string& segment : path) param += (param.empty() ? "" : "|||") + segment;
    return param;
  }
  AlbumFolderPath Shown() {
    const AlbumState state = album_.Render();
    return AlbumFolderPath(state.current_path().segments().begin(),
                           state.current_path().segments().end());
  }

  AlbumViewModel album_;
  std::shared_ptr<testing::FakeAlbumDelegate> delegate_ =
      std::make_shared<testing::FakeAlbumDelegate>();
};

TEST_F(AlbumFolderOperationsTest, ACreatedFolderReloadsTheFolderShown) {
  ShowFolder({"Trips"});
  AlbumEvent create;
  // Without a parent path the request reads as the empty path, the top level, logged as nothing
  // before the comma.
  create.mutable_create_folder()->set_name("New");
  album_.HandleEvent(create);
  *create.mutable_create_folder()->mutable_parent_path() = AlbumPathOf({"Other"});
  album_.HandleEvent(create);
  EXPECT_THAT(delegate_->log.Calls(), ElementsAre("CreateFolder(,New)", "LoadPath(Trips)",
                                                  "CreateFolder(Other,New)", "LoadPath(Trips)"));
  // A reload pushes a loading state and then the result, so the loading one is second to last.
  EXPECT_TRUE(states.All()[states.Count() - 2].is_loading());
}

TEST_F(AlbumFolderOperationsTest, RenamingTheFolderShownKeepsTheUserInIt) {
  ShowFolder({"Trips", "2024"});
  album_.HandleEvent(Rename(FolderRef({"Trips", "2024"}), "Rome 2024"));
  EXPECT_THAT(Shown(), ElementsAre("Trips", "Rome 2024"));
  EXPECT_EQ(states.Last().breadcrumbs(1).title(), "Rome 2024");
  // Another folder, and a collection, which is renamed in the folder shown.
  album_.HandleEvent(Rename(FolderRef({"Trips"}), "Travel"));
  album_.HandleEvent(Rename(CollectionRef(5), "Beach"));
  EXPECT_THAT(Shown(), ElementsAre("Trips", "Rome 2024"));
  EXPECT_THAT(delegate_->Changes(),
              ElementsAre("RenameFolder(Trips/2024,Rome 2024)", "RenameFolder(Trips,Travel)",
                          "RenameCollection(5,Trips/Rome 2024,Beach)"));
}

TEST_F(AlbumFolderOperationsTest, DeletingTheFolderShownLandsInItsParent) {
  ShowFolder({"Trips", "2024"});
  // A sibling's path differs from the one shown, so the user stays where they are.
  album_.HandleEvent(Delete(FolderRef({"Trips", "Other"})));
  EXPECT_THAT(Shown(), ElementsAre("Trips", "2024"));
  album_.HandleEvent(Delete(FolderRef({"Trips", "2024"})));
  EXPECT_THAT(Shown(), ElementsAre("Trips"));
  // Unlike a rename or a move, deleting the folder shown also has FollowPath reset the selection.
  EXPECT_FALSE(states.Last().has_selected_item());
  album_.HandleEvent(Delete(CollectionRef(9)));
  EXPECT_THAT(delegate_->Changes(), ElementsAre("DeleteFolder(Trips/Other)",
                                                "DeleteFolder(Trips/2024)", "DeleteCollection(9)"));
}

TEST_F(AlbumFolderOperationsTest, MovingAFolderCarriesTheUserInsideItAlong) {
  ShowFolder({"A", "B", "C"});
  // The new place is built from the destination and the source's last segment, X/B, plus what the
  // user's path has below A/B, which is C.
  album_.HandleEvent(Move(FolderRef({"A", "B"}), {"X"}));
  EXPECT_THAT(Shown(), ElementsAre("X", "B", "C"));
  // Y is no prefix of X/B/C, so the path stays, but the success still reloads the folder shown.
  album_.HandleEvent(Move(FolderRef({"Y"}), {"Z"}));
  album_.HandleEvent(Move(CollectionRef(4), {"X", "B"}));  // where it lies: moved anyway
  EXPECT_THAT(Shown(), ElementsAre("X", "B", "C"));
  EXPECT_THAT(delegate_->log.Calls(),
              ElementsAre("MoveFolder(A/B,X)", "LoadPath(X/B/C)", "MoveFolder(Y,Z)",
                          "LoadPath(X/B/C)", "MoveCollection(4,X/B)", "LoadPath(X/B/C)"));
}

TEST_F(AlbumFolderOperationsTest, MovesThatChangeNothingDoNothing) {
  ShowFolder({"A"});
  const size_t before = states.Count();
  // The first four stop before the delegate because the resulting path starts with the source, or
  // the source is empty: A/B into A gives A/B again, A/B into itself gives A/B/B, and A into A/C
  // gives A/C/A.
  for (const AlbumEvent& event : {
           Move(FolderRef({"A", "B"}), {"A"}),       // its own parent
           Move(FolderRef({"A", "B"}), {"A", "B"}),  // itself
           Move(FolderRef({"A"}), {"A", "C"}),       // below itself
           Move(FolderRef({}), {"X"}),               // no source
           Move(AlbumItemRef(), {"X"}),              // no kind: no call, but a reload
       }) {
    album_.HandleEvent(event);
  }
  // A request without a target returns before ChangeTree, so it does not even reload.
  AlbumEvent untargeted;
  untargeted.mutable_move_item();
  album_.HandleEvent(untargeted);
  EXPECT_THAT(delegate_->log.Calls(), ElementsAre("LoadPath(A)"));
  // Both states come from the single reload that the target without a kind causes.
  EXPECT_EQ(states.Count(), before + 2);
}

TEST_F(AlbumFolderOperationsTest, AFailureShowsTheCoresTextAndKeepsTheEntries) {
  // The view model still shows the top level here, so the entry is put under the empty path and
  // loaded by Refresh.
  delegate_->SetFolder({}, std::vector<AlbumItemData>{{.stable_id = "x", .display_name = "x"}});
  album_.Refresh();
  delegate_->log.Clear();
  delegate_->answer = base::Error("name already taken");
  album_.HandleEvent(Rename(CollectionRef(5), "Beach"));
  EXPECT_EQ(states.Last().error_message(), "name already taken");
  EXPECT_EQ(states.Last().items_size(), 1);
  // No LoadPath follows the failed rename: the entries on screen are the ones loaded before.
  EXPECT_THAT(delegate_->log.Calls(), ElementsAre("RenameCollection(5,,Beach)"));
}

// With no delegate installed ChangeTree returns before trying the change, so there is neither a
// reload nor an error text to push.
TEST(AlbumFolderOperationsWithoutDelegateTest, PushNothing) {
  testing::WireRecorder<AlbumState> states;
  AlbumViewModel album;
  album.SetHandler(states.Handler());
  album.HandleEvent(Rename(FolderRef({"A"}), "B"));
  album.HandleEvent(Delete(FolderRef({"A"})));
  EXPECT_EQ(states.Count(), 0u);
}

TEST_F(AlbumFolderOperationsTest, AChangeThatEndsAfterTheUserLeftDoesNotMoveThem) {
  struct Case {
    AlbumEvent change;
    const char* held;
  };
  for (const Case& c : {
           Case{Rename(FolderRef({"A", "B"}), "Renamed"), "RenameFolder"},
           Case{Delete(FolderRef({"A", "B"})), "DeleteFolder"},
           Case{Move(FolderRef({"A"}), {"X"}), "MoveFolder"},
       }) {
    ShowFolder({"A", "B"});
    viewmodels::testing::Gate gate(c.held);
    delegate_->hook = [&](const std::string& call) { (void)gate(call); };
    // The change needs its own thread because its delegate call is held open. Navigation can go on
    // meanwhile only because ChangeTree calls the delegate without the view model's lock.
    std::thread change([&] { album_.HandleEvent(c.change); });
    gate.WaitUntilHeld();
    ShowFolder({"Elsewhere"});
    gate.Release();
    change.join();
    // The hook refers to `gate`, which ends with this pass of the loop, so it is removed first.
    delegate_->hook = nullptr;
    // FollowPath finds Elsewhere instead of the A/B the change started from and leaves the path
    // alone.
    EXPECT_THAT(Shown(), ElementsAre("Elsewhere")) << c.held;
  }
}

}  // namespace
}  // namespace brendolax::screens
