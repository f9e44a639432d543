/*
 * Tests the order, failure handling and onboarding reports of RemoteSyncSequence, and the state
 * counts of SyncStateReport. ScriptedSteps stands in for the real steps: a test names the steps
 * that fail or cancel, runs the sequence, then compares the recorded calls, the log and the last
 * error on the sync line. The last test uses the intake fixture with a real library instead of
 * scripted steps.
 */
#include "core/intake/remote_sync_sequence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "core/app/testing/log_recorder.h"
#include "core/intake/sync_state_report.h"
#include "core/intake/testing/intake_fixture.h"

namespace brendolax::intake {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Records the steps in order; the named ones fail, and one may cancel the run.
class ScriptedSteps final : public SyncSteps {
 public:
  // Matched against the exact recorded name, so the push must be given as "push", "push staged" or
  // "push initial", depending on the run's arguments.
  std::set<std::string> failing;
  std::string cancels;  // the step during which the run's context is cancelled
  // Must be set before cancels names a step, since Step dereferences it without a check; it is not
  // owned and must live through the run.
  base::CancellableContext* run = nullptr;
  std::vector<std::string> calls;

  // The call is recorded before its outcome is chosen, so failed and cancelled steps appear in
  // calls as well. Cancelling is checked first: a step named in both cancels and failing returns
  // ErrCanceled.
  base::Result<> Step(std::string name) {
    calls.push_back(name);
    if (name == cancels) {
      run->cancel();
      return base::ErrCanceled();
    }
    if (failing.contains(name)) return base::Error(name + " failed");
    return base::Ok();
  }
  base::Result<> FetchAccountInfo(const base::Context&) override { return Step("account"); }
  // Has no result to fail with, so it bypasses Step and only records that the account step
  // succeeded.
  void RefreshSettingsScreen() override { calls.push_back("refresh"); }
  base::Result<> SyncSettings(const base::Context&) override { return Step("settings"); }
  base::Result<> SyncLocalChanges(const base::Context&, sync::FirstSyncStages* stages,
                                  bool initial) override {
    // The initial flag wins over the stages, so a first sync with an onboarding screen is recorded
    // as "push initial", not "push staged".
    return Step(initial ? "push initial" : stages ? "push staged" : "push");
  }
  base::Result<> RepairAnonymousUploads(const base::Context&,
                                        const sync::CountProgress& progress) override {
    // Reports a count in every run, so runs without an onboarding screen also exercise the
    // callback's null check.
    progress(4);
    return Step("repair");
  }
  base::Result<> SyncRemoteChanges(const base::Context&, sync::FirstSyncStages*) override {
    return Step("pull");
  }
  base::Result<> IndexTimeLabels(const base::Context&, search::IndexObserver*) override {
    return Step("index");
  }
};

class RemoteSyncSequenceTest : public ::testing::Test {
 protected:
  // Sets only the sync line; the settings screen stays null, as the sequence itself reads nothing
  // but the sync view model.
  RemoteSyncSequenceTest() { screens_.Set(sync_vm_, nullptr); }

  std::string LastError() { return sync_vm_->Render().last_error(); }

  app::testing::LogRecorder log_;
  // The last error shows as its bare text.
  std::shared_ptr<screens::SyncViewModel> sync_vm_ = std::make_shared<screens::SyncViewModel>(
      [](std::string_view key) { return key == "sync.last_error" ? "%s" : std::string(key); },
      log_.logger());
  SyncScreens screens_;
  ScriptedSteps steps_;
  // Declared last because it is built from the steps, screens and log above, and members are
  // constructed in declaration order.
  RemoteSyncSequence sequence_{steps_, screens_, log_.logger()};
};

// The missing "refresh" shows that a failed account step skips the settings screen. Each failure
// overwrites the last error on the sync line, so of the six only "index failed" remains.
TEST_F(RemoteSyncSequenceTest, EveryStepRunsThoughEachFailsAndTheLastFailureShows) {
  steps_.failing = {"account", "settings", "push", "repair", "pull", "index"};
  sequence_.Run(base::Context::Background(), nullptr, false);
  EXPECT_THAT(steps_.calls, ElementsAre("account", "settings", "push", "repair", "pull", "index"));
  EXPECT_EQ(LastError(), "index failed");
  EXPECT_TRUE(log_.Has(base::kLevelWarn, "Failed to fetch current account info"));
  for (std::string_view line :
       {"Failed to sync settings", "Failed to sync changes to remote storage",
        "repairAnonymousUploads", "syncRemoteItems", "timeIndexing"}) {
    EXPECT_TRUE(log_.Has(base::kLevelError, line)) << line;
  }
  EXPECT_EQ(log_.Find("syncRemoteItems")->Attr("err"), "pull failed");
}

// The pull cancels the context, so Run returns at the check after it and "index" is never called.
// The settings failure came earlier and must stay on the sync line, because the cancellation does
// not overwrite it.
TEST_F(RemoteSyncSequenceTest, ACancelledPullEndsTheRunWithoutShowingTheCancellation) {
  base::CancellableContext run = base::WithCancel(base::Context::Background());
  steps_.run = &run;
  steps_.cancels = "pull";
  steps_.failing = {"settings"};
  sequence_.Run(run.ctx, nullptr, false);
  EXPECT_THAT(steps_.calls,
              ElementsAre("account", "refresh", "settings", "push", "repair", "pull"));
  EXPECT_EQ(LastError(), "settings failed");
  EXPECT_TRUE(log_.WithMessage("syncRemoteItems").empty());
  // A cancellation (at close, at logout) is no failure to log either.
  EXPECT_TRUE(log_.WithMessage("context canceled").empty());
}

// A caller that must say at its end whether its syncs failed reads the first failure of any run;
// a cancelled step and the failure of a single upload are none.
TEST_F(RemoteSyncSequenceTest, KeepsTheFirstFailedStepOfAnyRun) {
  sequence_.Run(base::Context::Background(), nullptr, false);
  // Calling OnSyncError directly bypasses Failed, the only place that stores a first failure, so
  // the error is logged and shown but FirstFailure stays empty.
  sequence_.OnSyncError(base::Error("upload of one medium failed"));
  EXPECT_EQ(sequence_.FirstFailure(), std::nullopt);

  base::CancellableContext run = base::WithCancel(base::Context::Background());
  steps_.run = &run;
  steps_.cancels = "push";
  // The push ends as cancelled and Run returns at the check after it; Failed does not store a
  // cancellation, so there is still no first failure.
  sequence_.Run(run.ctx, nullptr, false);
  EXPECT_EQ(sequence_.FirstFailure(), std::nullopt);

  // With no step named here, Step no longer touches the run pointer, and the next runs use a
  // context that was not cancelled.
  steps_.cancels.clear();
  steps_.failing = {"pull"};
  sequence_.Run(base::Context::Background(), nullptr, false);
  steps_.failing = {"settings"};
  sequence_.Run(base::Context::Background(), nullptr, false);
  ASSERT_TRUE(sequence_.FirstFailure());
  // The pull fails in the third run and the settings in the fourth; the stored value survives
  // across runs and stays with the earlier one.
  EXPECT_EQ(sequence_.FirstFailure()->Message(), "pull failed");
}

// The scripted index step ignores its observer, so the finished labels stage can only come from
// the call Run makes itself after indexing.
TEST_F(RemoteSyncSequenceTest, TheFirstSyncPushesNothingAndWalksTheOnboardingStages) {
  screens::OnboardingViewModel onboarding([](std::string_view key) { return std::string(key); },
                                          false);
  sequence_.Run(base::Context::Background(), &onboarding, true);
  EXPECT_THAT(steps_.calls, ElementsAre("account", "refresh", "settings", "push initial", "repair",
                                        "pull", "index"));
  const OnboardingState state = onboarding.Render();
  // Starts as false so that the test also fails when the state lists no stage with the id
  // "labels".
  bool labels_done = false;
  for (const auto& stage : state.stages()) {
    if (stage.id() == "labels") labels_done = stage.status() == INITIAL_SYNC_STAGE_STATUS_DONE;
  }
  EXPECT_TRUE(labels_done);
  EXPECT_EQ(LastError(), "");
}

// An empty library reports "completed". After three inserts, the two media with only a local
// reference count as pending and the one with a remote id does not, so both the shared state and
// the settings screen show 2.
TEST(SyncStateReportTest, TheCountsFillTheScreensAndTheSharedState) {
  testing::IntakeFixture f("cli");
  auto translate = [](std::string_view key) { return std::string(key); };
  auto sync_vm = std::make_shared<screens::SyncViewModel>(translate, f.log().logger());
  auto settings_vm =
      std::make_shared<screens::SettingsViewModel>(translate, screens::SettingsValues{});
  f.screens().Set(sync_vm, settings_vm);
  std::optional<account::StorageQuota> quota =
      account::StorageQuota{.remote_storage_available = 1000, .remote_storage_used = 10};
  SyncStateReport report(
      f.shared_repo(), [&] { return quota; }, f.hub(), f.screens(), f.log().logger());
  EXPECT_EQ(report.CurrentSyncState().state, "completed");

  f.library().library().Insert({db::Medium{.local_reference = "/a", .state = -5},
                                db::Medium{.local_reference = "/b", .state = -5},
                                db::Medium{.remote_id = "1", .type = 1, .state = 1}});
  report.UpdateSyncViewModelFromState();
  EXPECT_EQ(report.GetSyncState().state, "waiting");
  EXPECT_EQ(report.GetSyncState().pending, 2);
  EXPECT_EQ(settings_vm->Render().pending_uploads(), 2);
  EXPECT_THAT(sync_vm->Render().message(), HasSubstr("sync.waiting"));

  // Counts that cannot be read: the sync line finishes with nothing pending, and the
  // settings screen keeps what it showed.
  f.library().Exec("ALTER TABLE media RENAME TO media_away");
  // Renaming the table makes the count query fail; the 2 expected on the settings screen below is
  // the value left from the update before.
  report.UpdateSyncViewModelFromState();
  EXPECT_THAT(sync_vm->Render().message(), HasSubstr("sync.finished"));
  EXPECT_EQ(settings_vm->Render().pending_uploads(), 2);
  f.library().Exec("ALTER TABLE media_away RENAME TO media");
}

}  // namespace
}  // namespace brendolax::intake
