// The loaded window of the grid: which queries an in-view report costs, thumbnails,
// superseded loads, and the range reload after library changes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "core/viewmodels/testing/gate.h"
#include "core/viewmodels/testing/grid_harness.h"
#include "core/viewmodels/testing/test_zone.h"

namespace brendolax::viewmodels {
namespace {

using ::testing::ElementsAre;
using testing::FakeGridLibrary;
using testing::Gate;
using testing::GridHarness;
using ::testing::IsEmpty;
using testing::kBackground;
using testing::kNewest;

// 40 days of 30 media: headers at 0, 31, 62, …; 1240 entries.
std::vector<db::Medium> FortyDays() {
  return FakeGridLibrary::DaySections(std::vector<int64_t>(40, 30), kNewest);
}

TEST(GridPagingTest, InViewReportsCostOnlyTheMissingBlocks) {
  // Two more media without a capture time: a last section of their own at 1240.
  std::vector<db::Medium> with_undated = FortyDays();
  with_undated.resize(with_undated.size() + 2);
  struct Case {
    const char* name;
    std::vector<db::Medium> media;
    std::string query;
    int64_t start, end;
    std::vector<std::string> calls;
  };
  for (const Case& c : std::vector<Case>{
           // The first load already holds 0..49.
           {"top", FortyDays(), "", 0, 19, {}},
           // 180..240 widens to the block 150..249: media offsets 145..240 over five days.
           {"middle",
            FortyDays(),
            "",
            200,
            219,
            {"range 2024-05-27 +25 5", "range 2024-05-26 +0 30", "range 2024-05-25 +0 30",
             "range 2024-05-24 +0 30", "range 2024-05-23 +0 1"}},
           {"end",
            FortyDays(),
            "",
            1230,
            1239,
            {"range 2024-04-23 +21 9", "range 2024-04-22 +0 30"}},
           // Ordered by size, not time: by position among all media.
           {"largest", FortyDays(), "builtin:largest", 200, 219, {"page 145+96"}},
           {"past the end", FortyDays(), "", 5000, 5010, {}},
           // Each day is first checked to hold only its own media; the undated ones are
           // read by position.
           {"undated",
            with_undated,
            "",
            1235,
            1242,
            {"ids range 2024-04-23", "range 2024-04-23 +21 9", "ids range 2024-04-22",
             "range 2024-04-22 +0 30", "page 1200+2"}},
       }) {
    GridHarness h;
    h.library.SetMedia(c.media, c.query);
    h.grid->SetContext(base::Context::Background(), c.query, 0);
    h.library.TakeCalls();
    h.grid->SetInView(c.start, c.end);
    EXPECT_EQ(h.library.TakeCalls(), c.calls) << c.name;
  }
}

TEST(GridPagingTest, TheWindowFillsWithHeadersAndTilesAndFarEntriesGo) {
  GridHarness h;
  h.library.SetMedia(FakeGridLibrary::DaySections({2, 3}, kNewest));
  h.Listen();
  EXPECT_THAT(h.Entries(), ElementsAre("0:h", "1:1", "2:2", "3:h", "4:3", "5:4", "6:5"));
  const GridViewSnapshot state = h.LastState();
  EXPECT_EQ(state.totalcount(), 7);
  EXPECT_EQ(state.entries(0).header().label(), "Friday, 31.05.2024");
  EXPECT_EQ(state.entries(1).media().icon(), UPLOADED);
  EXPECT_TRUE(state.entries(1).media().loading());

  GridHarness far;
  far.library.SetMedia(FortyDays());
  far.Listen();
  far.grid->SetInView(600, 619);
  const GridViewSnapshot moved = far.grid->Render();
  ASSERT_GT(moved.entries_size(), 0);
  // Only what lies within 200 positions of the visible range stays.
  EXPECT_GE(moved.entries(0).index(), 400);
  EXPECT_EQ(moved.visiblerange().start(), 600);
}

TEST(GridPagingTest, AMissingThumbnailIsAskedForAtMostEveryThirtySeconds) {
  GridHarness h;
  h.library.SetMedia(FakeGridLibrary::DaySections({10}, kNewest));
  h.grid->SetDelegate(h.delegate);
  h.Listen();
  h.grid->SetInView(0, 3);
  EXPECT_THAT(h.delegate->RequestedCaches(), ElementsAre(1, 2, 3));

  const size_t states = h.StateCount();
  h.clock.Advance(base::seconds(29));
  h.grid->SetInView(0, 3);
  EXPECT_THAT(h.delegate->RequestedCaches(), ElementsAre(1, 2, 3));
  EXPECT_EQ(h.StateCount(), states);  // nothing changed, nothing pushed

  h.clock.Advance(base::seconds(2));
  h.delegate->SetMediaUrl(2, "/cache/150sq/2.webp");
  h.grid->SetInView(0, 3);
  EXPECT_THAT(h.delegate->RequestedCaches(), ElementsAre(1, 2, 3, 1, 3));
  ASSERT_EQ(h.StateCount(), states + 1);
  const InViewItem tile = h.LastState().entries(2).media();
  EXPECT_EQ(tile.id(), 2);
  EXPECT_EQ(tile.thumbnailurl(), "/cache/150sq/2.webp");
  EXPECT_FALSE(tile.loading());
}

TEST(GridPagingTest, AnEmptyGridQueriesNothingButItsSections) {
  GridHarness h;
  bool ran = false;
  h.grid->SetAfterInitialGridLoad([&] { ran = true; });
  h.Listen();
  EXPECT_THAT(h.library.TakeCalls(), ElementsAre("structure day"));
  EXPECT_TRUE(ran);
  h.grid->SetInView(3, 9);
  EXPECT_THAT(h.library.TakeCalls(), IsEmpty());
  const GridViewSnapshot state = h.grid->Render();
  EXPECT_EQ(state.visiblerange().end(), 9);
  EXPECT_EQ(state.scrollbarpreviewindex(), 0);
  EXPECT_EQ(state.scrollbarpreviewlabel(), "");
}

TEST(GridPagingTest, AFailedBlockIsLeftOutAndAskedForAgain) {
  GridHarness h;
  h.library.SetMedia(FortyDays());
  h.Listen();
  h.library.SetHook([](const std::string& call) -> base::Result<> {
    if (call == "range 2024-05-21 +0 30") return base::Error("disk I/O error");
    return base::Ok();
  });
  h.grid->SetInView(300, 319);  // the block 250..349: days 05-23 to 05-20
  EXPECT_THAT(h.Entries(), IsEmpty());
  EXPECT_THAT(h.log.Text(), ::testing::HasSubstr("grid query failed"));
  h.library.SetHook(nullptr);
  h.grid->SetInView(300, 319);
  EXPECT_THAT(h.Entries(), ::testing::Contains("310:h"));
}

TEST(GridPagingTest, ANewerReportSupersedesALoadStillQuerying) {
  GridHarness h;
  h.library.SetMedia(FortyDays());
  h.Listen();
  Gate gate("range");
  h.library.SetHook(std::ref(gate));
  std::thread first([&] { h.grid->SetInView(600, 619); });
  gate.WaitUntilHeld();
  const size_t states = h.StateCount();
  h.grid->SetInView(200, 219);
  EXPECT_EQ(h.StateCount(), states + 1);
  gate.Release();
  first.join();
  EXPECT_EQ(h.StateCount(), states + 1);
  const GridViewSnapshot state = h.grid->Render();
  EXPECT_EQ(state.visiblerange().start(), 200);
  for (const GridEntry& entry : state.entries()) EXPECT_LT(entry.index(), 560);
}

TEST(GridPagingTest, ALoadOverASupersededStructureStartsOver) {
  GridHarness h;
  h.library.SetMedia(FakeGridLibrary::DaySections({30, 30}, kNewest));
  h.Listen();
  // A reload reads the sections, then an in-view load takes its copy of the old ones;
  // the reload commits while the load queries.
  Gate reload_gate("structure");
  h.library.SetHook(std::ref(reload_gate));
  std::thread reload([&] { h.grid->ReloadRangePreservingItems(0, 10); });
  reload_gate.WaitUntilHeld();
  // A new day arrives at the top; its header and media push everything down.
  std::vector<db::Medium> media =
      FakeGridLibrary::DaySections({5, 30, 30}, kNewest.Add(base::hours(24)));
  for (size_t i = 0; i < media.size(); ++i) media[i].id = i < 5 ? 100 + i : i - 4;
  h.library.SetMedia(media);
  Gate load_gate("range");
  h.library.SetHook(std::ref(load_gate));
  std::thread load([&] { h.grid->SetInView(30, 50); });
  load_gate.WaitUntilHeld();
  reload_gate.Release();
  reload.join();
  load_gate.Release();
  load.join();
  // Every entry stands where the new sections put it.
  const std::vector<std::string> entries = h.Entries();
  EXPECT_EQ(entries.front(), "0:h");
  EXPECT_THAT(entries, ::testing::Contains("6:h"));
  EXPECT_THAT(entries, ::testing::Contains("7:1"));
  EXPECT_THAT(entries, ::testing::Contains("37:h"));
  EXPECT_THAT(entries, ::testing::Not(::testing::Contains("31:h")));
}

// Medium 2 goes after the sections were read and before their media are: the first
// day comes back one short until the sections are read again.
TEST(GridPagingTest, ASectionShortOfMediaLeavesAGapAndTheNextKeepsItsPlaces) {
  GridHarness h;
  std::vector<db::Medium> media = FakeGridLibrary::DaySections({3, 3}, kNewest);
  h.library.SetMedia(media);
  bool removed = false;
  h.library.SetHook([&](const std::string& call) -> base::Result<> {
    if (call.starts_with("range") && !removed) {
      removed = true;
      std::vector<db::Medium> left = media;
      for (size_t i = 0; i < left.size(); ++i) left[i].id = static_cast<int64_t>(i) + 1;
      std::erase_if(left, [](const db::Medium& m) { return m.id == 2; });
      h.library.SetMedia(left);
    }
    return base::Ok();
  });
  h.grid->SetDelegate(h.delegate);
  h.Listen();
  EXPECT_THAT(h.Entries(), ElementsAre("0:h", "1:1", "2:3", "4:h", "5:4", "6:5", "7:6"));
  // The viewer's pages keep the media's places too: medium 4 is the fourth of the grid.
  std::vector<int64_t> places;
  for (const ViewerPage& p : h.grid->LoadViewerPageItems(kBackground, nullptr, 5, 0)) {
    places.push_back(p.id * 100 + p.page.mediaindex());
  }
  EXPECT_THAT(places, ElementsAre(100, 301, 403, 504, 605));
}

TEST(GridPagingTest, AReloadKeepsTheTopMediumOnScreen) {
  GridHarness h;
  h.library.SetMedia(FakeGridLibrary::DaySections({80}, kNewest));
  h.Listen();
  h.grid->SetInView(50, 69);
  const GridViewSnapshot before = h.grid->Render();
  int64_t top = 0;
  for (const GridEntry& entry : before.entries()) {
    if (entry.index() == 50) top = entry.media().id();
  }
  ASSERT_EQ(top, 50);
  // Three newer media of the same day push it down to 53.
  std::vector<db::Medium> media = FakeGridLibrary::DaySections({83}, kNewest.Add(base::minutes(3)));
  for (size_t i = 0; i < media.size(); ++i) media[i].id = i < 3 ? 900 + i : i - 2;
  h.library.SetMedia(media);
  h.grid->ReloadRangePreservingItems(50, 69);
  const GridViewSnapshot after = h.LastState();
  EXPECT_EQ(after.visiblerange().start(), 53);
  EXPECT_EQ(after.visiblerange().end(), 72);
  EXPECT_EQ(after.pendingscrollindex(), 53);
  EXPECT_EQ(after.pendingscrollanchor(), PENDING_SCROLL_ANCHOR_TOP);
  EXPECT_EQ(after.pendingscrollseq(), before.pendingscrollseq() + 1);
  EXPECT_THAT(h.Entries(), ::testing::Contains("53:50"));
}

TEST(GridPagingTest, AReloadAfterDeletionsCutsTheRangeToTheGrid) {
  GridHarness h;
  h.library.SetMedia(FakeGridLibrary::DaySections({900}, kNewest));
  h.Listen();
  h.grid->SetInView(880, 899);
  h.library.SetMedia(FakeGridLibrary::DaySections({99}, kNewest));
  h.grid->ReloadRangePreservingItems(880, 899);
  const GridViewSnapshot state = h.LastState();
  EXPECT_EQ(state.totalcount(), 100);
  EXPECT_EQ(state.visiblerange().start(), 0);
  EXPECT_EQ(state.visiblerange().end(), 99);
  EXPECT_EQ(state.entries_size(), 100);
}

// A reload that began under one context must not show its entries under the next.
TEST(GridPagingTest, AReloadOvertakenByAContextSwitchIsDropped) {
  GridHarness h;
  h.library.SetMedia(FakeGridLibrary::DaySections({20}, kNewest));
  std::vector<db::Medium> liked = FakeGridLibrary::DaySections({4}, kNewest);
  for (size_t i = 0; i < liked.size(); ++i) liked[i].id = 500 + i;
  h.library.SetMedia(liked, std::string(db::kGridQueryLiked));
  h.Listen();
  Gate gate("structure");
  h.library.SetHook(std::ref(gate));
  std::thread reload([&] { h.grid->ReloadRangePreservingItems(0, 10); });
  gate.WaitUntilHeld();
  h.grid->SetFilter(base::Context::Background(), "liked");
  gate.Release();
  reload.join();
  const GridViewSnapshot state = h.grid->Render();
  EXPECT_EQ(state.context().query(), db::kGridQueryLiked);
  EXPECT_EQ(state.totalcount(), 5);
  EXPECT_THAT(h.Entries(), ElementsAre("0:h", "1:500", "2:501", "3:502", "4:503"));
}

TEST(GridPagingTest, ACancelledReportAppliesNothing) {
  GridHarness h;
  h.library.SetMedia(FortyDays());
  h.Listen();
  const size_t states = h.StateCount();
  base::CancellableContext ctx = base::WithCancel(base::Context::Background());
  h.library.SetHook([&](const std::string&) -> base::Result<> {
    ctx.cancel();
    return base::Ok();
  });
  h.grid->SetInViewWithContext(ctx.ctx, 600, 619);
  EXPECT_EQ(h.StateCount(), states);
  EXPECT_EQ(h.grid->Render().visiblerange().start(), 600);
}

}  // namespace
}  // namespace brendolax::viewmodels
