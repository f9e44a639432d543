// The bulk actions a rendered snapshot offers for the selection, as a shell decodes them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/protobuf/wire.h"
#include "core/viewmodels/testing/grid_harness.h"
#include "core/viewmodels/testing/test_zone.h"

namespace brendolax::viewmodels {
namespace {

using ::testing::ElementsAreArray;
using testing::FakeGridLibrary;
using testing::GridHarness;
using ::testing::IsEmpty;

const bool kZonePinned = testing::PinTestZone();

const base::Time kNewest = base::Time::FromCivil(2024, 5, 31, 12, 0, 0, 0, 7200);
constexpr int64_t kMe = 10;
constexpr int64_t kFriend = 50;

// The timeline and its views: 1 uploaded, 2 queued, 3 liked, 4 hidden, all the user's.
// Album 7: 11 and 12 the user's, 13 and 14 (liked) a friend's.
void FillLibrary(FakeGridLibrary& library) {
  std::vector<db::Medium> main = FakeGridLibrary::DaySections({4}, kNewest);
  main[1].state = db::kUploadStatePending;
  main[2].liked = 1;
  main[3].hidden = 1;
  for (const char* key :
       {"", "builtin:query_trashed", "builtin:query_liked", "builtin:query_hidden"}) {
    library.SetMedia(main, key);
  }
  std::vector<db::Medium> album = FakeGridLibrary::DaySections({4}, kNewest);
  for (int64_t i = 0; i < 4; ++i) album[i].id = 11 + i;
  album[2].owner_id = kFriend;
  album[3].owner_id = kFriend;
  album[3].liked = 1;
  library.SetMedia(album, "album 7");
  library.SetSetting("accountId", std::to_string(kMe));
}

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
  struct Case {
    std::string name;
    std::string route;
    std::vector<int64_t> selected;
    std::vector<AvailableActions> actions;
    bool automatic_backup = true;
    CollectionPermissions album{.can_modify = true, .is_received_share = false};
  };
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
    for (int64_t id : c.selected) h.grid->ToggleSelectionByID(id);
    EXPECT_THAT(DecodedActions(*h.grid), ElementsAreArray(c.actions)) << c.name;
  }
}

TEST(GridActionsTest, WithoutADelegateNothingIsOffered) {
  GridHarness h;
  FillLibrary(h.library);
  h.Listen();
  h.grid->ToggleSelectionByID(1);
  EXPECT_THAT(DecodedActions(*h.grid), IsEmpty());
}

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
  h.library.TakeCalls();
  // Not judged for "all liked"; its stored state offers the upload.
  EXPECT_THAT(DecodedActions(*h.grid),
              ElementsAreArray({TRASH, SHARE, UPLOAD, UN_LIKE, ADD_TO_ALBUM, UN_HIDE}));
  EXPECT_THAT(h.library.TakeCalls(), ElementsAreArray({"find 1"}));
}

}  // namespace
}  // namespace brendolax::viewmodels
