/*
 * Checks the adapters at three depths. The first test drives them against recording fakes and
 * compares the calls made for one notice at a time. The second sends media through a real
 * ObserverHub into a real grid view model, with a hand-driven clock standing in for the reload
 * pause. The third puts a real album view model behind its adapter to show that notices have an
 * effect only once a handler is set.
 */
#include "core/app/view_model_adapters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/app/observer_hub.h"
#include "core/app/testing/recording_observers.h"
#include "core/base/testing/temp_folder.h"
#include "core/db/repo/testing/repo_fixture.h"
#include "core/viewmodels/screens/album_view_model.h"
#include "core/viewmodels/screens/testing/fake_album_delegate.h"
#include "core/viewmodels/testing/grid_harness.h"
#include "core/viewmodels/testing/test_zone.h"

namespace brendolax::app {
namespace {

using testing::CallLog;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::RecordingAlbumChanges;
using testing::RecordingGridChanges;
using testing::RecordingWidgetChanges;

// The three recorders write to one log, so a case checks the order of calls across view models as
// well as the calls themselves: hiding medium 3 must reach the grid first and the album list
// second.
TEST(ViewModelAdaptersTest, EachNoticeBecomesItsViewModelCalls) {
  CallLog calls;
  RecordingGridChanges grid(calls);
  RecordingAlbumChanges album(calls);
  RecordingWidgetChanges widget(calls);
  GridCollectionChangedObserver grid_collections(grid);
  AlbumCollectionChangedObserver album_collections(album);
  GridMediaChangedObserver grid_media(grid, &album);
  // Built without an album, as `widget_only` is below, to cover the null branches.
  GridMediaChangedObserver grid_only(grid, nullptr);
  CachedPictureObserver pictures(&album, &widget);
  CachedPictureObserver widget_only(nullptr, &widget);
  // MediaAdded ignores its argument, so an item with default values is enough.
  const auto item = std::make_shared<const MediaItem>();

  struct Case {
    const char* name;
    std::function<void()> notice;
    // The exact calls expected, in order; an empty list means that the notice must be ignored.
    std::vector<std::string> calls;
  };
  // The lambdas capture the adapters by reference, which holds because they run before this
  // function returns.
  const std::vector<Case> cases = {
      // A medium added to collection 7 reloads the grid only if it shows collection 7.
      {"grid: media into a collection",
       [&] { grid_collections.OnMediaAdded(7, 3); },
       {"grid-vm ReloadCollectionGrid 7"}},
      {"grid: media out of a collection",
       [&] { grid_collections.OnMediaRemoved(7, 3); },
       {"grid-vm ReloadCollectionGrid 7"}},
      {"grid: a renamed collection", [&] { grid_collections.OnCollectionUpdated(7); }, {}},
      {"grid: a new collection", [&] { grid_collections.OnCollectionCreated(7); }, {}},
      {"grid: a deleted collection", [&] { grid_collections.OnCollectionDeleted(7); }, {}},
      {"album: a renamed collection",
       [&] { album_collections.OnCollectionUpdated(7); },
       {"album-vm RefreshInBackgroundIfActive"}},
      {"album: a new collection",
       [&] { album_collections.OnCollectionCreated(7); },
       {"album-vm RefreshInBackgroundIfActive"}},
      {"album: a deleted collection",
       [&] { album_collections.OnCollectionDeleted(7); },
       {"album-vm RefreshInBackgroundIfActive"}},
      {"album: media into a collection",
       [&] { album_collections.OnMediaAdded(7, 3); },
       {"album-vm RefreshInBackgroundIfActive"}},
      {"album: media out of a collection",
       [&] { album_collections.OnMediaRemoved(7, 3); },
       {"album-vm RefreshInBackgroundIfActive"}},
      {"cached",
       [&] { grid_media.MediaThumbUpdated(3, "/c/150sq/000003.webp"); },
       {"grid-vm MediaChanged 3"}},
      {"added", [&] { grid_media.MediaAdded(item); }, {"grid-vm ScheduleReloadGrid"}},
      {"removed", [&] { grid_media.MediaRemoved(3); }, {"grid-vm ReloadGrid"}},
      {"state", [&] { grid_media.MediaStateUpdated(3, -3); }, {"grid-vm MediaStateUpdated 3 -3"}},
      {"progress",
       [&] { grid_media.UploadProgress(3, 5, 10); },
       {"grid-vm MediaUploadProgressUpdated 3 5/10"}},
      {"liked", [&] { grid_media.MediaLikeChanged(3, true); }, {"grid-vm MediaLikeChanged 3 true"}},
      {"hidden",
       [&] { grid_media.MediaHideChanged(3, true); },
       {"grid-vm MediaHideChanged 3 true", "album-vm RefreshInBackgroundIfActive"}},
      {"hidden without albums",
       [&] { grid_only.MediaHideChanged(3, false); },
       {"grid-vm MediaHideChanged 3 false"}},
      {"reload", [&] { grid_media.ReloadGrid(); }, {"grid-vm ReloadGrid"}},
      {"cached: cover and widget",
       [&] { pictures.MediaThumbUpdated(3, "/c/1920le/000003.webp"); },
       {"album-vm RefreshCoverInBackgroundIfActive 3", "widget-vm MediaChanged 3"}},
      {"cached without albums",
       [&] { widget_only.MediaThumbUpdated(3, "/c/1920le/000003.webp"); },
       {"widget-vm MediaChanged 3"}},
      {"pictures: other media news", [&] { pictures.MediaStateUpdated(3, 1); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Take has to empty the log as it reads it, because each case is compared with its own calls
    // alone. A call left over from one case would fail the next.
    c.notice();
    // `calls` is the shared log here, while `c.calls` is the expectation of the case.
    EXPECT_EQ(calls.Take(), c.calls);
  }
}

// The whole road from the hub to the timeline grid: media added in a burst reload the
// grid once, 750 ms after the first.
TEST(ViewModelAdaptersTest, ABurstOfAddedMediaReloadsTheGridOnce) {
  viewmodels::testing::GridHarness h;
  // The grid starts on a day of 5 media, so that the later content of 7 can be told from it.
  h.library.SetMedia(
      viewmodels::testing::FakeGridLibrary::DaySections({5}, viewmodels::testing::kNewest));
  h.Listen();
  // Drops the reads that listening itself caused, so that the counts below cover the burst alone.
  h.library.TakeCalls();

  db::testing::RepoFixture repo;
  base::testing::TempFolder crash_dir;
  auto crash = crash::NewCrashHandler(crash_dir.path(), "", "1.5.1", "test device").value();
  // The fixture owns the repo, so the shared pointer gets a deleter that does nothing.
  ObserverHub hub(std::shared_ptr<db::Repo>(&repo.repo(), [](db::Repo*) {}), *h.translations,
                  *crash, h.log.logger());
  GridViewModelChanges grid(*h.grid);
  // No album is given, which keeps the test to the road to the grid.
  hub.RegisterGridObserver(std::make_shared<GridMediaChangedObserver>(grid, nullptr));

  // Ten media arrive at 0, 70, up to 630 ms, and the last step leaves the clock at 700 ms. That is
  // still short of the 750 ms pause, so the library must not have been read yet.
  for (int64_t id = 10; id < 20; ++id) {
    db::Medium medium;
    medium.id = id;
    hub.MediaAdded(medium);
    h.clock.Advance(base::milliseconds(70));
  }
  EXPECT_THAT(h.library.Calls(), IsEmpty());
  // The media added meanwhile show up with the reload.
  h.library.SetMedia(
      viewmodels::testing::FakeGridLibrary::DaySections({7}, viewmodels::testing::kNewest));
  // Brings the clock to 750 ms after the first medium. If each medium restarted the pause, the
  // reload would be due at 630 + 750 = 1380 ms and the wait below would fail.
  h.clock.Advance(base::milliseconds(50));
  // The new content is recognised by its total of 8, so a state pushed before the reload cannot
  // satisfy the wait.
  ASSERT_TRUE(h.states.WaitFor([](const GridViewSnapshot& s) { return s.totalcount() == 8; }));
  h.grid->Close();  // nothing else is on its way
  // One structure read for ten media shows that the requests were merged.
  EXPECT_EQ(h.library.TakeStructureReads(), 1);
}

// The same adapter is used before and after a handler is set. The first notice must leave the
// delegate untouched, and the second must make it load the path.
TEST(ViewModelAdaptersTest, CollectionChangesReloadTheAlbumsWhileAShellListens) {
  screens::AlbumViewModel album;
  auto delegate = std::make_shared<screens::testing::FakeAlbumDelegate>();
  album.SetDelegate(delegate);
  AlbumViewModelChanges changes(album);
  AlbumCollectionChangedObserver observer(changes);
  observer.OnCollectionCreated(7);
  EXPECT_THAT(delegate->log.Calls(), IsEmpty());
  album.SetHandler([](const AlbumState&) {});
  observer.OnMediaAdded(7, 3);
  // Exactly one call is expected over the whole test, so neither the early notice nor setting the
  // handler may add another.
  EXPECT_THAT(delegate->log.Calls(), ElementsAre("LoadPath()"));
}

}  // namespace
}  // namespace brendolax::app
