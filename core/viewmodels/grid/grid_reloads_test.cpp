// The reloads the core asks for, the shell's refresh, the column count and opening tiles.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/viewmodels/testing/grid_harness.h"
#include "core/viewmodels/testing/test_zone.h"

namespace brendolax::viewmodels {
namespace {

using ::testing::ElementsAre;
using testing::FakeGridLibrary;
using testing::GridHarness;
using ::testing::IsEmpty;
using testing::kNewest;

// The delay runs from the first request: 500 ms and 249 ms make 749, one short of the reload,
// although two more requests came in at 500. They join the pending reload and do not push it back.
TEST(GridReloadsTest, ABurstOfAdditionsReloadsOnce750MsAfterTheFirst) {
  GridHarness h;
  h.library.SetMedia(FakeGridLibrary::DaySections({5}, kNewest));
  h.Listen();
  h.library.TakeCalls();
  h.grid->ScheduleReloadGrid();
  h.clock.Advance(base::milliseconds(500));
  h.grid->ScheduleReloadGrid();
  h.grid->ScheduleReloadGrid();
  h.clock.Advance(base::milliseconds(249));
  EXPECT_THAT(h.library.Calls(), IsEmpty());

  // The media added meanwhile show up with the reload.
  h.library.SetMedia(FakeGridLibrary::DaySections({7}, kNewest));
  // Counted before the clock moves, so that the last check shows that the reload published exactly
  // one state.
  const size_t states = h.StateCount();
  h.clock.Advance(base::milliseconds(1));
  // The reload runs on a task, so the test waits for its state: 7 media and one header make 8.
  ASSERT_TRUE(h.states.WaitFor([](const GridViewSnapshot& s) { return s.totalcount() == 8; }));
  h.grid->Close();  // nothing else is on its way
  EXPECT_EQ(h.library.TakeStructureReads(), 1);
  EXPECT_EQ(h.StateCount(), states + 1);
}

// ReloadGrid reads before it returns, so its single structure read can be counted at once. It also
// raises the sequence number, which makes the delayed task give up when its alarm goes off.
TEST(GridReloadsTest, AnImmediateReloadDropsTheDelayedOne) {
  GridHarness h;
  h.library.SetMedia(FakeGridLibrary::DaySections({5}, kNewest));
  h.Listen();
  h.library.TakeCalls();
  h.grid->ScheduleReloadGrid();
  h.grid->ReloadGrid();
  EXPECT_EQ(h.library.TakeStructureReads(), 1);
  h.clock.Advance(kScheduledReloadDelay);
  h.grid->Close();
  EXPECT_THAT(h.library.TakeCalls(), IsEmpty());
}

TEST(GridReloadsTest, OnlyTheAlbumShownIsReloadedForItsChanges) {
  GridHarness h;
  h.library.SetMedia(FakeGridLibrary::DaySections({5}, kNewest));
  h.library.SetMedia(FakeGridLibrary::DaySections({2}, kNewest), "album 7");
  h.Listen();
  h.library.TakeCalls();
  h.grid->ReloadCollectionGrid(7);
  EXPECT_THAT(h.library.TakeCalls(), IsEmpty());
  h.grid->SyncNavigationRoute("/album/7");
  // Drops the reads made by opening the album, so that the checks below see only those of the
  // reloads.
  h.library.TakeCalls();
  h.grid->ReloadCollectionGrid(8);
  EXPECT_THAT(h.library.TakeCalls(), IsEmpty());
  h.grid->ReloadCollectionGrid(7);
  EXPECT_EQ(h.library.TakeStructureReads(), 1);
}

// The second Refresh asks for another sync but publishes no state, because the flag is already
// set.
TEST(GridReloadsTest, ARefreshStartsASyncEachTimeAndAReloadEndsIt) {
  GridHarness h;
  h.library.SetMedia(FakeGridLibrary::DaySections({5}, kNewest));
  h.Listen();
  h.grid->Refresh();  // no delegate: nothing
  EXPECT_FALSE(h.grid->Render().isrefreshing());

  h.grid->SetDelegate(h.delegate);
  size_t states = h.StateCount();
  h.grid->Refresh();
  EXPECT_EQ(h.StateCount(), states + 1);
  EXPECT_TRUE(h.LastState().isrefreshing());
  h.grid->Refresh();
  EXPECT_EQ(h.StateCount(), states + 1);
  EXPECT_THAT(h.delegate->TakeCalls(), ElementsAre("sync", "sync"));

  // ReloadGrid clears the flag before it reads, and the commit of the reload publishes the change.
  h.grid->ReloadGrid();
  EXPECT_FALSE(h.LastState().isrefreshing());
  states = h.StateCount();
  // Setting the value that already holds returns before any notification.
  h.grid->SetRefreshing(false);
  EXPECT_EQ(h.StateCount(), states);
  h.grid->SetRefreshing(true);
  EXPECT_TRUE(h.LastState().isrefreshing());
}

TEST(GridReloadsTest, TheColumnCountIsClampedAndKept) {
  GridHarness h;
  h.Listen();
  // The pairs cover both limits, 1 and 6, and a value between them. Each kept count must appear in
  // the state and in the stored setting alike.
  for (const auto& [asked, kept] :
       std::vector<std::pair<int64_t, int32_t>>{{0, 1}, {-4, 1}, {9, 6}, {4, 4}}) {
    h.grid->SetColumnCount(asked);
    EXPECT_EQ(h.LastState().columncount(), kept) << asked;
    EXPECT_EQ(h.library.GetGridColumnCount(base::Context::Background()), kept) << asked;
  }
  const size_t states = h.StateCount();
  h.grid->SetColumnCount(4);
  EXPECT_EQ(h.StateCount(), states);

  // Makes only the write of this setting fail, to show that the new count is still applied on
  // screen and the failure goes to the log.
  h.library.SetHook([](const std::string& call) -> base::Result<> {
    return call.starts_with("set gridColumnCount") ? base::Error("disk full") : base::Ok();
  });
  h.grid->SetColumnCount(2);
  EXPECT_EQ(h.LastState().columncount(), 2);  // applied all the same
  EXPECT_THAT(
      h.log.Text(),
      ::testing::HasSubstr("msg=\"failed to persist grid column count\" component=grid_viewmodel "
                           "count=2 err=\"disk full\""));
}

// TakeCalls empties the delegate's record after the first open, so the empty record at the end
// proves that neither later OpenItem reached the delegate.
TEST(GridReloadsTest, OpeningATileInSelectionModeTogglesIt) {
  GridHarness h;
  h.library.SetMedia(FakeGridLibrary::DaySections({5}, kNewest));
  h.grid->SetDelegate(h.delegate);
  h.Listen();
  h.grid->OpenItem(2);
  EXPECT_THAT(h.delegate->TakeCalls(), ElementsAre("open 2"));

  // The range 0 to 2 covers a header and two media, hence a count of 2. Opening one of them then
  // takes it out of the selection and leaves the other.
  h.grid->ToggleSelection(0, 2);  // the header at 0 is skipped
  EXPECT_EQ(h.LastState().selectedcount(), 2);
  h.grid->OpenItem(2);
  h.grid->OpenItem(99);  // not loaded: ignored
  const GridViewSnapshot state = h.grid->Render();
  EXPECT_EQ(state.selectedcount(), 1);
  EXPECT_TRUE(state.entries(1).media().selected());
  EXPECT_FALSE(state.entries(2).media().selected());
  EXPECT_THAT(h.delegate->TakeCalls(), IsEmpty());
}

}  // namespace
}  // namespace brendolax::viewmodels
