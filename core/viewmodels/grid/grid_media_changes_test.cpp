// The core's reports about single media: merged thumbnail states on the fake clock,
// tiles patched or the range reloaded, upload overlays, and the viewer leaving a medium
// that left the grid.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/viewmodels/testing/grid_harness.h"
#include "core/viewmodels/testing/test_zone.h"

namespace brendolax::viewmodels {
namespace {

using testing::FakeGridLibrary;
using testing::GridHarness;
using testing::kBackground;
using testing::kNewest;

// `counts` media per day (ids from 1) in the timeline and in `query`, the delegate set.
void Show(GridHarness& h, const std::vector<int64_t>& counts, const std::string& query = "") {
  const std::vector<db::Medium> media = FakeGridLibrary::DaySections(counts, kNewest);
  h.library.SetMedia(media);
  if (!query.empty()) h.library.SetMedia(media, query);
  h.grid->SetDelegate(h.delegate);
  h.Listen();
  if (!query.empty()) h.grid->SetContext(kBackground, query, 0);
}

// Renders afresh, so it also sees tiles patched since the last announced state. A medium without a
// tile gives a default item rather than a failure.
InViewItem TileOf(GridHarness& h, int64_t id) {
  const GridViewSnapshot state = h.grid->Render();
  for (const GridEntry& e : state.entries()) {
    if (e.has_media() && e.media().id() == id) return e.media();
  }
  return InViewItem();
}

// Whether the state shows medium `id` with its thumbnail still loading; nothing when the
// state has no tile of it.
std::optional<bool> Loading(const GridViewSnapshot& s, int64_t id) {
  for (const GridEntry& e : s.entries()) {
    if (e.has_media() && e.media().id() == id) return e.media().loading();
  }
  return std::nullopt;
}

// The first report arms the delay; the nine after it find it pending and return, so the delay
// counts from the first. Ten reports 500 µs apart take 5 ms, and 10.999 ms more stops one
// microsecond short of 16 ms.
TEST(GridMediaChangesTest, ABurstOfThumbnailsGivesOneState16MsAfterTheFirst) {
  GridHarness h;
  Show(h, {10});
  for (int64_t id = 1; id <= 10; ++id) h.delegate->SetMediaUrl(id, "/t/" + std::to_string(id));
  const size_t states = h.StateCount();
  for (int64_t id = 1; id <= 10; ++id) {
    h.grid->MediaChanged(id);
    h.clock.Advance(base::microseconds(500));
  }
  h.clock.Advance(base::microseconds(10'999));  // 15.999 ms after the first
  EXPECT_EQ(h.StateCount(), states);
  h.clock.Advance(base::microseconds(1));
  // The state is sent by a background task after the fake alarm rings, so moving the clock is not
  // enough and the test has to wait for it.
  ASSERT_TRUE(h.states.WaitFor([](const GridViewSnapshot& s) {
    for (int64_t id = 1; id <= 10; ++id) {
      if (Loading(s, id) != false) return false;
    }
    return true;
  }));
  EXPECT_EQ(TileOf(h, 10).thumbnailurl(), "/t/10");

  // A report that changes nothing schedules nothing; a thumbnail gone shows loading.
  h.grid->MediaChanged(4);
  h.clock.Advance(kMediaNotifyDelay);
  EXPECT_EQ(h.StateCount(), states + 1);
  h.delegate->SetMediaUrl(4, "");
  h.grid->MediaChanged(4);
  h.clock.Advance(kMediaNotifyDelay);
  // Not one of the earlier states, which showed it loading before it had one.
  ASSERT_TRUE(h.states.WaitFor([](const GridViewSnapshot& s) { return Loading(s, 4) == true; },
                               states + 1));
  h.grid->Close();
  EXPECT_EQ(h.StateCount(), states + 2);
  EXPECT_EQ(TileOf(h, 4).thumbnailurl(), "");
}

// MediaChanged only schedules the grid's state but calls NotifyViewerChanged before it returns, so
// the viewer's listener has the new page while the grid's count of states stands still.
TEST(GridMediaChangesTest, TheViewerHearsOfANewSourceAtOnce) {
  GridHarness h;
  Show(h, {10});
  h.ListenToViewer();
  h.grid->viewer().OpenWithContext(kBackground, 2);
  // Medium 3 must be among the loaded pages before its source changes, or there would be no next
  // page to compare.
  ASSERT_TRUE(
      h.states.WaitFor([](const GridViewSnapshot& s) { return s.viewer().pageitems_size() > 1; }));
  h.delegate->SetPageSource(3, {.media_type = 1, .media_locator = "/v/3.mp4", .duration = "01:00"});
  const size_t states = h.StateCount();
  h.grid->MediaChanged(3);
  const ViewerState viewer = h.viewer_states.Last();
  ASSERT_EQ(viewer.nextpage().mediaid(), 3);
  EXPECT_EQ(viewer.nextpage().medialocator(), "/v/3.mp4");
  EXPECT_EQ(viewer.nextpage().mediatype(), 1);
  EXPECT_FALSE(viewer.nextpage().loading());
  EXPECT_EQ(viewer.nextpage().duration(), "");  // the source's duration is not taken
  EXPECT_EQ(h.StateCount(), states);            // the grid's state is merged
  h.clock.Advance(kMediaNotifyDelay);
  EXPECT_TRUE(h.states.WaitFor([](const GridViewSnapshot& s) {
    return s.viewer().nextpage().medialocator() == "/v/3.mp4";
  }));
}

// Each case reports one change and looks at two moments: the section reads made by the time the
// call returned, and those made once the merging delay had passed. The view decides for likes and
// hiding, the kind of state for uploads.
TEST(GridMediaChangesTest, AChangeThatCanMoveTheMediumReloadsElseTheTileChanges) {
  // kNow is a read made before the report returns, kMerged one made only after
  // kScheduledReloadDelay, kNone no read at either moment.
  enum Reload { kNone, kNow, kMerged };
  struct Case {
    std::string name;
    std::string query;
    std::function<void(GridViewModel&)> report;
    Reload reload;
    // Left empty where no direct patch is announced: an immediate reload takes the place of that
    // notice, and medium 99 has no tile.
    std::function<bool(const InViewItem&)> patched = nullptr;
  };
  for (const Case& c : std::vector<Case>{
           {"unlike in the liked view", "builtin:query_liked",
            [](GridViewModel& g) { g.MediaLikeChanged(2, false); }, kNow},
           {"like in the timeline", "", [](GridViewModel& g) { g.MediaLikeChanged(2, true); },
            kNone, [](const InViewItem& t) { return t.liked(); }},
           {"hide in the trash", "builtin:query_trashed",
            [](GridViewModel& g) { g.MediaHideChanged(2, true); }, kNone,
            [](const InViewItem& t) { return t.hidden() && t.blur(); }},
           {"hide in the timeline", "", [](GridViewModel& g) { g.MediaHideChanged(2, true); },
            kNow},
           {"uploading", "", [](GridViewModel& g) { g.MediaStateUpdated(2, -3); }, kNone,
            [](const InViewItem& t) { return t.icon() == UPLOADING; }},
           // Uploads report lasting states medium after medium: their reloads are merged.
           {"trashed", "", [](GridViewModel& g) { g.MediaStateUpdated(2, 2); }, kMerged,
            [](const InViewItem& t) { return t.trashed(); }},
           {"queued, not loaded", "", [](GridViewModel& g) { g.MediaStateUpdated(99, -5); },
            kMerged},
       }) {
    GridHarness h;
    Show(h, {5}, c.query);
    // Drops the reads made by Show, so the counts below belong to the report alone.
    h.library.TakeCalls();
    const size_t states = h.StateCount();
    c.report(*h.grid);
    EXPECT_EQ(h.library.TakeStructureReads(), c.reload == kNow ? 1 : 0) << c.name;
    if (c.patched) {
      // FinishMediaChange notifies once for a patched tile, even when a merged reload follows
      // later.
      EXPECT_EQ(h.StateCount(), states + 1) << c.name;
      EXPECT_TRUE(c.patched(TileOf(h, 2))) << c.name;
    }
    // Taken before the clock moves, so that the reload's state cannot slip in ahead of the wait.
    const size_t before = h.StateCount();
    h.clock.Advance(kScheduledReloadDelay);
    if (c.reload == kMerged) {
      ASSERT_TRUE(h.states.WaitFor([](const GridViewSnapshot&) { return true; }, before));
    }
    h.grid->Close();
    EXPECT_EQ(h.library.TakeStructureReads(), c.reload == kMerged ? 1 : 0) << c.name;
  }
}

// Each report patches its tile and asks for a reload; the five requests fall into one delay and
// cost one section read. The refresh flag is raised to tell the requests apart: those from upload
// states leave it up, ScheduleReloadGrid lowers it.
TEST(GridMediaChangesTest, LastingUploadStatesOfABurstReloadOnceOffTheReportingThread) {
  GridHarness h;
  Show(h, {5});
  h.grid->SetRefreshing(true);
  h.library.TakeCalls();
  const size_t states = h.StateCount();
  for (int64_t id = 1; id <= 5; ++id) h.grid->MediaStateUpdated(id, -5);
  EXPECT_EQ(h.library.TakeStructureReads(), 0);
  const size_t patched = h.StateCount();
  EXPECT_EQ(patched, states + 5);  // each tile shows its state at once
  h.clock.Advance(kScheduledReloadDelay);
  ASSERT_TRUE(h.states.WaitFor([](const GridViewSnapshot&) { return true; }, patched));
  EXPECT_EQ(h.library.TakeStructureReads(), 1);
  // Unlike media added, upload states do not end a refresh.
  EXPECT_TRUE(h.grid->Render().isrefreshing());
  // Both requests join one pending reload. It has to end the refresh although the upload state
  // asked first and without that demand, and it still reads the sections once.
  h.grid->MediaStateUpdated(1, 1);
  h.grid->ScheduleReloadGrid();
  const size_t joined = h.StateCount();
  h.clock.Advance(kScheduledReloadDelay);
  ASSERT_TRUE(
      h.states.WaitFor([](const GridViewSnapshot& s) { return !s.isrefreshing(); }, joined));
  EXPECT_EQ(h.library.TakeStructureReads(), 1);
}

// The steps share one grid, and each builds on the overlay the last one left. Step 2 gives -1
// because the processing overlay before it held no percentage; step 9 gives 0 because medium 3 had
// no overlay at all. Step 4 keeps the 40 of step 3, and step 6 drops it with the change of icon.
TEST(GridMediaChangesTest, UploadOverlaysFollowTheReportsAndSurviveReloads) {
  GridHarness h;
  Show(h, {5});
  struct Step {
    std::function<void(GridViewModel&)> report;
    InViewItemIcon icon;
    int32_t progress;
  };
  // Steps 5 and 8 reload on purpose: the first must put the overlay back on the tile, the second
  // must not, since the lasting state of step 7 erased it.
  for (const auto& [n, step] : std::vector<std::pair<int, Step>>{
           {1, {[](GridViewModel& g) { g.MediaStateUpdated(2, -4); }, PROCESSING, -1}},
           {2, {[](GridViewModel& g) { g.MediaStateUpdated(2, -3); }, UPLOADING, -1}},
           {3, {[](GridViewModel& g) { g.MediaUploadProgressUpdated(2, 40, 100); }, UPLOADING, 40}},
           {4, {[](GridViewModel& g) { g.MediaStateUpdated(2, -3); }, UPLOADING, 40}},
           {5, {[](GridViewModel& g) { g.ReloadGrid(); }, UPLOADING, 40}},
           {6, {[](GridViewModel& g) { g.MediaStateUpdated(2, -2); }, INDEXING, -1}},
           {7, {[](GridViewModel& g) { g.MediaStateUpdated(2, 1); }, UPLOADED, -1}},
           {8, {[](GridViewModel& g) { g.ReloadGrid(); }, UPLOADED, -1}},
           {9, {[](GridViewModel& g) { g.MediaStateUpdated(3, -3); }, UPLOADING, 0}},
       }) {
    step.report(*h.grid);
    const InViewItem tile = TileOf(h, n == 9 ? 3 : 2);
    EXPECT_EQ(tile.icon(), step.icon) << "step " << n;
    EXPECT_EQ(tile.uploadprogress(), step.progress) << "step " << n;
  }
  // The clock never moves in this test, so the reload scheduled by step 7 adds no state to the
  // count.
  const size_t states = h.StateCount();
  h.grid->MediaUploadProgressUpdated(3, 5, 0);  // no total: nothing
  h.grid->MediaUploadProgressUpdated(3, 0, 7);  // 0 %, as shown already
  EXPECT_EQ(h.StateCount(), states);
}

// The expected indexes count headers in the grid as it is after the removal. With {3, 3} and
// medium 2 gone, the header is at 0, medium 1 at 1 and medium 3 at 2. With {1, 3} and medium 1
// gone, its section goes too, and medium 2 moves up to 1.
TEST(GridMediaChangesTest, AMediumThatLeftTheGridTakesTheViewerToANeighbourPlacedAfresh) {
  struct Case {
    std::vector<int64_t> days;
    int64_t open;
    int64_t shown;  // 0: the viewer closes
    int64_t visual;
    bool has_previous;
    bool has_next;
  };
  for (const Case& c : std::vector<Case>{
           {{3, 3}, 2, 3, 2, true, true},   // within its section
           {{1, 3}, 1, 2, 1, false, true},  // alone in its section, first of the grid
           {{3}, 3, 2, 2, true, false},     // the last medium: to the one before
           {{1}, 1, 0, 0, false, false},    // the only one
       }) {
    GridHarness h;
    Show(h, c.days);
    h.ListenToViewer();
    h.grid->viewer().OpenWithContext(kBackground, c.open);
    std::vector<db::Medium> left = FakeGridLibrary::DaySections(c.days, kNewest);
    const int pages = static_cast<int>(left.size());
    ASSERT_TRUE(h.states.WaitFor(
        [&](const GridViewSnapshot& s) { return s.viewer().pageitems_size() == pages; }));
    // The core trashed it: it has left the timeline.
    h.delegate->SetItem(c.open, {.state = 2, .owned_by_me = true});
    // Numbered before the erase, so the media that stay keep the ids the grid already shows: {3,
    // 3} without 2 leaves 1, 3, 4, 5 and 6.
    for (size_t i = 0; i < left.size(); ++i) left[i].id = static_cast<int64_t>(i) + 1;
    std::erase_if(left, [&](const db::Medium& m) { return m.id == c.open; });
    h.library.SetMedia(left);
    // Comes last, because the report starts the removal in the background, and by then the
    // delegate and the library must already give the new state.
    h.grid->MediaStateUpdated(c.open, 2);

    auto shown = [&](const GridViewSnapshot& s) {
      return c.shown ? s.viewer().currentpage().mediaid() == c.shown
                     : !s.viewer().has_currentpage();
    };
    ASSERT_TRUE(h.states.WaitFor(shown)) << c.open;
    ASSERT_TRUE(h.viewer_states.WaitFor([&](const ViewerState& v) {
      return c.shown ? v.currentpage().mediaid() == c.shown : !v.has_currentpage();
    }));
    if (!c.shown) continue;
    // Only the first state that shows the neighbour is checked: it must carry the new position and
    // neighbour flags together, and a correction in a later state would not count.
    for (const GridViewSnapshot& s : h.states.All()) {
      if (!shown(s)) continue;
      EXPECT_EQ(s.pendingscrollindex(), c.visual) << c.open;
      EXPECT_EQ(s.viewer().hasprevious(), c.has_previous) << c.open;
      EXPECT_EQ(s.viewer().hasnext(), c.has_next) << c.open;
      for (const ViewerPageItem& p : s.viewer().pageitems()) EXPECT_NE(p.mediaid(), c.open);
      break;
    }
  }
}

}  // namespace
}  // namespace brendolax::viewmodels
