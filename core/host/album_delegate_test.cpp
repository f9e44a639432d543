/*
 * Drives a real AlbumDelegate against a fake core that records its calls as lines of text, a
 * repository fixture holding media and settings rows, and a temporary cache directory. A test puts
 * folder items, media or settings in place, calls the delegate and compares what comes back, what
 * was stored or which calls were made. A second fixture adds the browser and the creation screen,
 * so that a creation can be followed from the request through the core to the route the app shows.
 * Recorded calls pile up over a test, so each expectation on them lists everything since the
 * fixture was built.
 */
#include "core/host/album_delegate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/format.h"
#include "core/base/testing/log_capture.h"
#include "core/cache/key.h"
#include "core/cache/testing/cache_fixture.h"
#include "core/db/repo/testing/repo_fixture.h"
#include "core/host/create_album_delegate.h"
#include "core/host/testing/fake_delegate_core.h"

namespace brendolax::host {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class AlbumDelegateTest : public ::testing::Test {
 protected:
  // Gives each medium a one-byte sha1 from a running counter, {1} for the first and {2} for the
  // second, so the rows of one test differ. The id returned is the one the cache keys and cover
  // lists are built from.
  int64_t AddMedium(bool hidden) {
    db::Medium m;
    m.sha1 = std::vector<uint8_t>{static_cast<uint8_t>(++count_)};
    m.file_name = "cover.jpg";
    m.hidden = hidden ? 1 : 0;
    return repo_.library().Insert(m);
  }
  // The content is a single byte because the tests compare only where a cover lies. A failed
  // ASSERT in a helper like this one leaves the helper alone: the test is marked failed, but its
  // body runs on.
  void Cache(const cache::Key& key) {
    ASSERT_TRUE(cache::PutByteSlice(*files_.files(), std::vector<uint8_t>{1}, key));
  }
  // Expected addresses are asked of the same cache, since its directory is temporary and cannot be
  // written out in a test.
  std::string Path(const cache::Key& key) { return files_.files()->Reference(key); }
  std::vector<std::string> Calls() { return core_->calls().Calls(); }
  // Writes the settings row directly, so a test can store texts of its own choosing, such as
  // "DEFAULT" or "3x", and not just what the delegate's setters write.
  void Store(std::string_view key, std::string_view value) {
    ASSERT_TRUE(repo_.repo().SetSetting(base::Context::Background(), key, value));
  }

  // The order of these members matters: they are initialised from top to bottom, and the fake core
  // takes the repository, the files and the logger, while the delegate takes the core and the app.
  db::testing::RepoFixture repo_;
  cache::testing::TempCacheDir files_;
  base::LogCapture log_;
  std::shared_ptr<testing::FakeDelegateCore> core_ =
      std::make_shared<testing::FakeDelegateCore>(repo_.repo(), files_.files(), log_.logger());
  std::shared_ptr<screens::AppViewModel> app_ = std::make_shared<screens::AppViewModel>("/");
  // The empty third argument is the case without a grid. The delegate holds the app weakly, so it
  // is the fixture's own pointer that keeps the app alive.
  AlbumDelegate album_{core_, app_, {}};
  int count_ = 0;
};

// Three items go in and two come out: an item that is neither a folder nor carries a collection is
// left out without failing the load.
TEST_F(AlbumDelegateTest, LoadPathNamesFoldersByPathAndCollectionsById) {
  sharing::Collection shared{
      .id = 42,
      .name = "Rome",
      .full_name = "Trips|||Rome",
      .item_count = 3,
      .updated_at = "2024-01-02T03:04:05Z",
      .is_received_share = true,
      .read_only = true,
      .created_by = sharing::User{.id = 8, .first_name = "Anna", .last_name = "Berg"}};
  core_->folder_items = {
      {.is_folder = true,
       .folder_name = "2024",
       .folder_path = "Trips|||2024",
       .item_count = 5,
       .max_collection_id = 12,
       .max_updated_at = "2024-05-01T00:00:00Z"},
      {.is_folder = false, .collection_id = 42, .display_name = "Rome", .collection = shared},
      {.is_folder = false, .collection_id = 43, .display_name = "lost"},  // carries nothing
  };
  const auto loaded = album_.LoadPath({"Trips"});
  ASSERT_TRUE(loaded) << loaded.error().Message();
  EXPECT_THAT(Calls(), ElementsAre("GetCollectionsAtPath \"Trips\""));
  ASSERT_EQ(loaded->size(), 2u);

  const screens::AlbumItemData& folder = (*loaded)[0];
  EXPECT_EQ(folder.stable_id, "folder_Trips|||2024");
  EXPECT_EQ(folder.display_name, "2024");
  ASSERT_TRUE(folder.folder);
  // The path is split at the separator, "Trips|||2024" giving {"Trips", "2024"}, while the stable
  // id above keeps the joined text. The id therefore tells apart folders of the same name under
  // different parents.
  EXPECT_THAT(folder.folder->path, ElementsAre("Trips", "2024"));
  EXPECT_EQ(folder.folder->item_count, 5);
  EXPECT_EQ(folder.folder->max_collection_id, 12);
  EXPECT_EQ(folder.folder->max_updated_at, "2024-05-01T00:00:00Z");

  const screens::AlbumItemData& collection = (*loaded)[1];
  EXPECT_EQ(collection.stable_id, "collection_42");
  ASSERT_TRUE(collection.collection);
  EXPECT_EQ(collection.collection->full_name, "Trips|||Rome");
  EXPECT_TRUE(collection.collection->is_received_share);
  // The collection was marked read_only, which comes out reversed as is_writable. The sharer is
  // named by first name alone although a last name is set.
  EXPECT_FALSE(collection.collection->is_writable);
  EXPECT_EQ(collection.collection->shared_by, "Anna");
  EXPECT_EQ(collection.collection->item_count, 3);
}

// The top is an empty list of segments and reaches the core as "". A folder directly below it has
// a path of one segment, with no separator in its id.
TEST_F(AlbumDelegateTest, LoadPathOfTheTopAsksForTheEmptyPathAndPassesErrorsOn) {
  core_->folder_items = {{.is_folder = true, .folder_name = "Trips", .folder_path = "Trips"}};
  const auto loaded = album_.LoadPath({});
  ASSERT_TRUE(loaded);
  EXPECT_EQ((*loaded)[0].stable_id, "folder_Trips");
  EXPECT_THAT((*loaded)[0].folder->path, ElementsAre("Trips"));
  EXPECT_THAT(Calls(), ElementsAre("GetCollectionsAtPath \"\""));

  core_->Fail("GetCollectionsAtPath", "library closed");
  const auto failed = album_.LoadPath({});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "library closed");
}

// Covers the choice of file for four media: one with an original and a thumbnail, one with nothing
// cached, one with just a thumbnail, and one that has a large file but no row in the library.
TEST_F(AlbumDelegateTest, CoversTakeTheBestCachedFileAndQueueWhatIsMissing) {
  const int64_t imported = AddMedium(true);
  const int64_t bare = AddMedium(false);
  const int64_t thumb_only = AddMedium(false);
  // With no row there is no hidden flag to read, so this cover counts as not hidden; its cached
  // file is still found by id.
  const int64_t large_only = 999;  // not in the library
  Cache(cache::NewOrigKey(imported, "cover.jpg"));
  Cache(cache::NewPhotoRepKey("150sq", imported));
  Cache(cache::NewPhotoRepKey("150sq", thumb_only));
  Cache(cache::NewPhotoRepKey("1920le", large_only));

  sharing::Collection first_bare{.id = 1, .cover_media_ids = {bare, imported}};
  sharing::Collection first_imported{.id = 2,
                                     .cover_media_ids = {imported, thumb_only, large_only}};
  core_->folder_items = {{.collection_id = 1, .collection = first_bare},
                         {.collection_id = 2, .collection = first_imported}};
  const auto loaded = album_.LoadPath({});
  ASSERT_TRUE(loaded);

  const screens::AlbumCollectionData& a = *(*loaded)[0].collection;
  // A cover with no file keeps its place as an empty address. Addresses and hidden flags are
  // matched by position, so dropping it would pair the hidden flag of the second medium with the
  // wrong cover.
  EXPECT_THAT(a.cover_urls, ElementsAre("", Path(cache::NewOrigKey(imported, "cover.jpg"))));
  EXPECT_THAT(a.cover_media_hidden, ElementsAre(false, true));
  const screens::AlbumCollectionData& b = *(*loaded)[1].collection;
  // The original wins over the 150sq file cached for the same medium; the other two take the one
  // file they have.
  EXPECT_THAT(b.cover_urls, ElementsAre(Path(cache::NewOrigKey(imported, "cover.jpg")),
                                        Path(cache::NewPhotoRepKey("150sq", thumb_only)),
                                        Path(cache::NewPhotoRepKey("1920le", large_only))));
  EXPECT_THAT(b.cover_media_hidden, ElementsAre(true, false, false));

  // Requests go out for the medium with nothing cached and for no other: the square thumbnail
  // first, then the large file as deferred. A medium with just a thumbnail is not queued for a
  // better one.
  EXPECT_THAT(Calls(), ElementsAre("GetCollectionsAtPath \"\"",
                                   base::Sprintf("RequestCache %d thumb_square", bare),
                                   base::Sprintf("RequestCache %d large deferred", bare)));
}

TEST_F(AlbumDelegateTest, MoveFolderNeverMovesAFolderIntoItself) {
  using Path = screens::AlbumFolderPath;
  // Three moves that must not reach the core: into the parent the folder already has, which would
  // change nothing; into its own descendant; and of the top, which has no name to carry along.
  // Each still answers with success.
  for (const auto& [source, target] : std::vector<std::pair<Path, Path>>{
           {{"A", "B"}, {"A"}}, {{"A", "B"}, {"A", "B", "C"}}, {{}, {"X"}}}) {
    EXPECT_TRUE(album_.MoveFolder(source, target));
  }
  EXPECT_THAT(Calls(), IsEmpty());

  // The core is given the folder's full new path, not its new parent: the destination followed by
  // the last segment of the source. {"A", "B"} moved to {"C"} becomes "C|||B", and moved to the
  // top becomes "B" with no leading separator.
  EXPECT_TRUE(album_.MoveFolder({"A", "B"}, {}));
  EXPECT_TRUE(album_.MoveFolder({"A", "B"}, {"C"}));
  EXPECT_THAT(Calls(), ElementsAre("MoveFolder \"A|||B\" \"B\"", "MoveFolder \"A|||B\" \"C|||B\""));
}

// Each edit makes exactly one call. Renaming a folder sends its old path and the bare new name,
// and the path given to RenameCollection does not show up in its call.
TEST_F(AlbumDelegateTest, FolderAndCollectionEditsForwardPathTexts) {
  EXPECT_TRUE(album_.CreateFolder({"Trips"}, "2025"));
  EXPECT_TRUE(album_.DeleteFolder({"Trips", "Old"}));
  EXPECT_TRUE(album_.RenameFolder({"Trips"}, "Travel"));
  EXPECT_TRUE(album_.MoveCollection(7, {}));
  EXPECT_TRUE(album_.RenameCollection(7, {"Trips"}, "Rome"));
  EXPECT_TRUE(album_.DeleteCollection(7));
  EXPECT_THAT(Calls(),
              ElementsAre("CreateFolder \"Trips\" \"2025\"", "DeleteFolder \"Trips|||Old\"",
                          "RenameFolder \"Trips\" \"Travel\"", "MoveCollection 7 \"\"",
                          "SetCollectionTitle 7 Rome", "DeleteCollection 7"));
  core_->Fail("DeleteCollection", "gone");
  EXPECT_EQ(album_.DeleteCollection(7).error().Message(), "gone");
}

// Both words and digits are read. Numbers are brought into the range 1 to 4, so "7" gives 4 and
// "-2" gives 1, while text that does not match as a whole, such as "two" in lower case or "3x",
// gives 1.
TEST_F(AlbumDelegateTest, StoredColumnCountsAreReadLeniently) {
  EXPECT_EQ(album_.GetCollectionViewColumnCount(), 1);  // absent
  for (const auto& [stored, count] : std::vector<std::pair<std::string, int>>{{"", 1},
                                                                              {"DEFAULT", 1},
                                                                              {"TWO", 2},
                                                                              {"THREE", 3},
                                                                              {"3", 3},
                                                                              {"7", 4},
                                                                              {"0", 1},
                                                                              {"-2", 1},
                                                                              {"two", 1},
                                                                              {"3x", 1}}) {
    Store(kCollectionViewKey, stored);
    EXPECT_EQ(album_.GetCollectionViewColumnCount(), count) << stored;
  }
  // Writing uses digits, so a row holding "TWO" would become "2" once that count is set again.
  ASSERT_TRUE(album_.SetCollectionViewColumnCount(2));
  EXPECT_EQ(repo_.SettingRow(kCollectionViewKey), "2");
}

// Unlike the column count, a sort out of range is not moved to the nearest value: "5" falls back
// to 0, just as "-1" and plain text do.
TEST_F(AlbumDelegateTest, StoredSortIsReadLenientlyAndWrittenWithItsFlag) {
  EXPECT_EQ(album_.GetCollectionViewSort().sort, ALBUM_SORT_NAME);
  for (const auto& [stored, sort] : std::vector<std::pair<std::string, int>>{
           {"2", 2}, {"3", 3}, {"5", 0}, {"-1", 0}, {"x", 0}, {"", 0}}) {
    Store(kCollectionViewSortKey, stored);
    EXPECT_EQ(album_.GetCollectionViewSort().sort, sort) << stored;
  }
  // The flag is compared with its case: "TRUE" reads as not inverted, while the "true" that the
  // setter writes below reads back as inverted.
  Store(kCollectionViewSortInvertKey, "TRUE");
  EXPECT_FALSE(album_.GetCollectionViewSort().invert);

  ASSERT_TRUE(album_.SetCollectionViewSort(static_cast<::AlbumSort>(1), true));
  EXPECT_EQ(repo_.SettingRow(kCollectionViewSortKey), "1");
  EXPECT_EQ(repo_.SettingRow(kCollectionViewSortInvertKey), "true");
  const screens::AlbumViewOrder order = album_.GetCollectionViewSort();
  EXPECT_EQ(order.sort, 1);
  EXPECT_TRUE(order.invert);
}

// Opening goes through the app's pending navigation and keeps the back stack, so the way back to
// the browser remains. BlurHidden answers false when there is no grid to ask.
TEST_F(AlbumDelegateTest, OpenCollectionShowsTheAlbumRouteAndNoGridBlursNothing) {
  album_.OpenCollection(42);
  const AppState state = app_->Render();
  EXPECT_EQ(state.pendingnavigation().route(), "/album/42");
  EXPECT_FALSE(state.pendingnavigation().reset_back_stack());
  EXPECT_FALSE(album_.BlurHidden());
}

// Adds the creation delegate, which shares the fake core with the base fixture. The screen is
// built on the base fixture's app, so the route of a new album can be read from there.
class CreateAlbumDelegateTest : public AlbumDelegateTest {
 protected:
  std::shared_ptr<screens::AlbumViewModel> browser_ = std::make_shared<screens::AlbumViewModel>();
  std::shared_ptr<screens::CreateAlbumViewModel> screen_ =
      std::make_shared<screens::CreateAlbumViewModel>(*app_);
  CreateAlbumDelegate create_{core_, browser_, screen_};
};

// The folder is taken from the browser at the time of each request: at the top the name goes out
// alone, and within "Trips" it becomes "Trips|||" followed by the name. Spaces around the name are
// kept. A normal creation ends in SUCCESS, a shared one in SHARED_READY.
TEST_F(CreateAlbumDelegateTest, CreatesInTheFolderShownAndOpensTheNewAlbum) {
  core_->next_collection_id = 77;
  create_.CreateNormalRequested("Rome");  // at the top
  EXPECT_EQ(screen_->Render().collection_id(), 77);
  EXPECT_EQ(screen_->Render().phase(), CREATE_ALBUM_PHASE_SUCCESS);
  EXPECT_EQ(app_->Render().pendingnavigation().route(), "/album/77");

  browser_->SyncNavigationRoute(APP_ROUTE_COLLECTION_OVERVIEW, "Trips");
  ASSERT_THAT(browser_->CurrentPath(), ElementsAre("Trips"));
  create_.CreateSharedRequested(" Rome ");
  EXPECT_EQ(screen_->Render().phase(), CREATE_ALBUM_PHASE_SHARED_READY);
  EXPECT_THAT(Calls(), ElementsAre("CreateCollection Rome", "CreateCollection Trips||| Rome "));
}

// The core's error text reaches the screen's state unchanged, together with the error phase.
TEST_F(CreateAlbumDelegateTest, AFailedCreationShowsItsText) {
  core_->Fail("CreateCollection", "name taken");
  create_.CreateNormalRequested("Rome");
  EXPECT_EQ(screen_->Render().phase(), CREATE_ALBUM_PHASE_ERROR);
  EXPECT_EQ(screen_->Render().error_message(), "name taken");
}

}  // namespace
}  // namespace brendolax::host
