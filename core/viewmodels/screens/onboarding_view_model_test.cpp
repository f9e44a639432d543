/*
 * Drives the onboarding view model through its public calls and checks the states pushed to a
 * recording handler, the calls logged by a fake delegate and the navigation left in a real app
 * view model. One fixture wires these together, and two derived fixtures vary what access the
 * platform reports for a view model that has the import stage. The shortening of numbers used in
 * stage labels is checked on its own first. Counts, phase and stage list carry over from step to
 * step, so the order of calls within a test matters.
 */
#include "core/viewmodels/screens/onboarding_view_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/i18n/translations.h"
#include "core/viewmodels/screens/app_view_model.h"
#include "core/viewmodels/screens/count_text.h"
#include "core/viewmodels/screens/testing/fake_onboarding_delegate.h"
#include "core/viewmodels/screens/testing/wire_recorder.h"

namespace brendolax::screens {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

OnboardingEvent PermissionReport(PermissionStatus status) {
  OnboardingEvent event;
  event.set_permission_status(status);
  return event;
}

OnboardingEvent OnboardingButton(const std::string& button) {
  OnboardingEvent event;
  event.mutable_button_pressed()->set_button(button);
  return event;
}

std::vector<std::string> StageIds(const OnboardingState& state) {
  std::vector<std::string> ids;
  for (const OnboardingStage& stage : state.stages()) ids.push_back(stage.id());
  return ids;
}

// Returns a reference into `state`, so a caller passing a temporary must use or copy the result
// within the same expression. An unknown id yields a static stage with default fields, whose
// labels read as empty.
const OnboardingStage& StageOf(const OnboardingState& state, const std::string& id) {
  for (const OnboardingStage& stage : state.stages()) {
    if (stage.id() == id) return stage;
  }
  static const OnboardingStage kNone;
  return kNone;
}

// Pins the rounding at each change of unit. Below 10000 one decimal is kept and halves go up, so
// 1250 gives "1.3k" and 9999 gives "10.0k". From 10000 on the thousands are cut instead: 999999
// stays "999k" and does not become "1000k". Negative counts show as 0.
TEST(FormatCountTest, ShortensThousandsAndMillions) {
  struct Case {
    int32_t count;
    const char* want;
  };
  for (const Case& c : {Case{-5, "0"}, Case{999, "999"}, Case{1000, "1.0k"}, Case{1249, "1.2k"},
                        Case{1250, "1.3k"}, Case{9999, "10.0k"}, Case{10000, "10k"},
                        Case{999999, "999k"}, Case{1234567, "1.2M"}, Case{2147483647, "2147.5M"}}) {
    EXPECT_EQ(FormatCount(c.count), c.want) << c.count;
  }
}

// The order of the members matters: the translations exist before the view model that translates
// with them, and the app view model is destroyed after the onboarding view model, which holds a
// plain pointer to it.
class OnboardingViewModelTest : public testing::RecordedStatesTest<OnboardingState> {
 protected:
  // `permission` is the text the fake platform reports as already granted when the view model asks
  // during a reset.
  explicit OnboardingViewModelTest(bool import = false, std::string permission = "noAccess")
      : onboarding_(TranslateWith(*translations_), import),
        delegate_(std::make_shared<testing::FakeOnboardingDelegate>(std::move(permission))) {
    onboarding_.SetAppViewModel(&app_);
    // The handler goes in before the delegate because SetDelegate resets, and the states of that
    // first reset have to be recorded too.
    onboarding_.SetHandler(states.Handler());
    onboarding_.SetDelegate(delegate_);
  }

  // Renders afresh instead of reading the last pushed state; the label is copied out before the
  // temporary state goes away.
  std::string Label(const std::string& id) {
    return StageOf(onboarding_.Render(), id).count_label();
  }

  std::unique_ptr<i18n::Translations> translations_ = i18n::NewTranslations();
  AppViewModel app_{"/onboarding"};
  OnboardingViewModel onboarding_;
  std::shared_ptr<testing::FakeOnboardingDelegate> delegate_;
};

TEST_F(OnboardingViewModelTest, StageLabelsShowStoredCountsAndTheirCombinations) {
  // A stored count of 0 gives an empty label rather than "0 🏷".
  onboarding_.SetStageCount("labels", 0);
  EXPECT_EQ(Label("labels"), "");
  onboarding_.SetStageCount("search", 1234);
  // With -1 the stage keeps the label it already had, here the one made from 1234.
  onboarding_.SetStageDone("search", -1);
  EXPECT_EQ(Label("search"), "1.2k 🔍");
  EXPECT_EQ(StageOf(onboarding_.Render(), "search").status(), INITIAL_SYNC_STAGE_STATUS_DONE);

  onboarding_.SetStageCount("collections", 12);
  EXPECT_EQ(Label("collections"), "12 📁");
  onboarding_.AddStageCountDiffVolatile("collections", 5);
  EXPECT_EQ(Label("collections"), "17 📁");
  onboarding_.AddStageCountDiffVolatile("collections", 6);  // from the stored 12
  EXPECT_EQ(Label("collections"), "18 📁");
  // The label is rebuilt from the stored 12, so the volatile 18 shown just before disappears.
  onboarding_.SetCollectionMediaCount(340);
  EXPECT_EQ(Label("collections"), "12 📁 340 📷");
  // This sum is stored: 12 + 1 = 13, and the media count of 340 stays beside it.
  onboarding_.AddStageCountDiffPersist("collections", 1);
  EXPECT_EQ(Label("collections"), "13 📁 340 📷");

  // Unlike a single stage count, a zero inside this combined label is written out.
  onboarding_.SetMediaCounts(1500, 3, 0);
  EXPECT_EQ(Label("media"), "1.5k 📷 3 🏷 0 🙂");
  onboarding_.SetStageInProgress("media");
  EXPECT_EQ(StageOf(onboarding_.Render(), "media").status(), INITIAL_SYNC_STAGE_STATUS_IN_PROGRESS);

  // A stage id that matches none still pushes a state.
  const size_t count = states.Count();
  onboarding_.SetStageInProgress("faces");
  EXPECT_EQ(states.Count(), count + 1);
}

TEST_F(OnboardingViewModelTest, IndexProgressShowsEveryHundredthMedium) {
  OvmIndexObserver observer(onboarding_);
  // 150 leaves a remainder of 50 when divided by 100, so the observer drops it and the label stays
  // empty.
  observer.SetPending("indexing_time", 150);
  EXPECT_EQ(Label("labels"), "");
  observer.SetPending("indexing_time", 200);
  EXPECT_EQ(Label("labels"), "200 🏷");
}

TEST_F(OnboardingViewModelTest, FinishingTheLastStageNavigatesThroughTheApp) {
  // Being last is a matter of position in the list, not of the other stages being finished:
  // "media" and "collections" are still pending when "labels" triggers the navigation below.
  onboarding_.SetStageDone("search", -1);
  EXPECT_FALSE(app_.Render().has_pendingnavigation());
  onboarding_.SetStageDone("labels", -1);
  EXPECT_EQ(app_.Render().pendingnavigation().ShortDebugString(),
            R"(route: "/maingrid" reset_back_stack: true seq: 1)");
}

TEST_F(OnboardingViewModelTest, BackupButtonsStoreTheModeThenSync) {
  // Limited access is enough to reach the backup choice.
  onboarding_.HandleEvent(PermissionReport(PERMISSION_STATUS_GRANTED_LIMITED));
  EXPECT_EQ(states.Last().onboarding_phase(), ONBOARDING_PHASE_BACKUP_MODE);
  // Neither an unknown button nor an event without a payload reaches the delegate, as the call log
  // at the end shows.
  onboarding_.HandleEvent(OnboardingButton("backupmode_later"));
  onboarding_.HandleEvent(OnboardingEvent());
  onboarding_.HandleEvent(OnboardingButton("backupmode_automatic"));
  EXPECT_EQ(states.Last().onboarding_phase(), ONBOARDING_PHASE_SYNCING);
  onboarding_.HandleEvent(OnboardingButton("backupmode_manual"));  // the phase is not looked at
  // The mode is stored before the sync starts, both times, so a sync begins with the mode just
  // chosen.
  EXPECT_THAT(delegate_->log.Calls(),
              ElementsAre("GetGrantedMediaPermission", "SetBackupMode(true)", "StartSync",
                          "SetBackupMode(false)", "StartSync"));
}

class OnboardingWithImportTest : public OnboardingViewModelTest {
 protected:
  // The base constructor already runs the reset, so a test of this fixture starts in the
  // backup-mode phase.
  OnboardingWithImportTest() : OnboardingViewModelTest(true, "fullAccess") {}
};

TEST_F(OnboardingWithImportTest, FullAccessGoesOnToTheBackupChoiceAndImportIsLast) {
  // Setting the delegate resets: the permission phase first, then the backup choice.
  ASSERT_EQ(states.Count(), 2u);
  EXPECT_EQ(states.All()[0].onboarding_phase(), ONBOARDING_PHASE_PERMISSION);
  EXPECT_EQ(states.All()[1].onboarding_phase(), ONBOARDING_PHASE_BACKUP_MODE);
  EXPECT_EQ(states.All()[1].permission_status(), PERMISSION_STATUS_GRANTED_FULL);
  EXPECT_THAT(StageIds(states.Last()),
              ElementsAre("search", "media", "collections", "labels", "import"));
  EXPECT_EQ(StageOf(states.Last(), "import").label(), "Scanning your library…");

  // The same call that navigates without the import stage does nothing here, because "import" now
  // comes after "labels".
  onboarding_.SetStageDone("labels", -1);
  EXPECT_FALSE(app_.Render().has_pendingnavigation());
  // A count above 0 gives the finished stage its label at once, without an earlier SetStageCount.
  onboarding_.SetStageDone("import", 250);
  EXPECT_EQ(StageOf(states.Last(), "import").count_label(), "250 🔍");
  EXPECT_EQ(app_.Render().pendingnavigation().route(), "/maingrid");

  // The stages start again, the counts stay.
  onboarding_.ResetSyncState();
  EXPECT_EQ(StageOf(states.Last(), "import").status(), INITIAL_SYNC_STAGE_STATUS_PENDING);
  EXPECT_EQ(StageOf(states.Last(), "import").count_label(), "");
  EXPECT_EQ(states.Last().onboarding_phase(), ONBOARDING_PHASE_BACKUP_MODE);
  // A diff of 0 shows the stored count itself. It is still 0 although 250 was displayed, so the
  // label is empty.
  onboarding_.AddStageCountDiffVolatile("import", 0);
  EXPECT_EQ(Label("import"), "");  // done with a count does not store it
}

// The platform could import its library, but the user refuses access.
class OnboardingImportRefusedTest : public OnboardingViewModelTest {
 protected:
  OnboardingImportRefusedTest() : OnboardingViewModelTest(true, "noAccess") {}
};

TEST_F(OnboardingImportRefusedTest, WithoutAccessTheSyncStartsWithoutImportForGood) {
  // "noAccess" leaves the permission phase to the shell.
  ASSERT_EQ(states.Last().onboarding_phase(), ONBOARDING_PHASE_PERMISSION);
  ASSERT_EQ(StageIds(states.Last()).back(), "import");
  // A refusal skips the backup choice: the sync starts directly, no backup mode is stored, and
  // "import" leaves the stage list.
  onboarding_.HandleEvent(PermissionReport(PERMISSION_STATUS_DENIED));
  EXPECT_EQ(states.Last().onboarding_phase(), ONBOARDING_PHASE_SYNCING);
  EXPECT_THAT(StageIds(states.Last()), ElementsAre("search", "media", "collections", "labels"));
  EXPECT_THAT(delegate_->log.Calls(), ElementsAre("GetGrantedMediaPermission", "StartSync"));

  // A report outside the permission phase is only stored.
  const size_t count = states.Count();
  // No state is pushed for this report, so the new permission shows up in an explicit Render and
  // not in the recorded states.
  onboarding_.HandleEvent(PermissionReport(PERMISSION_STATUS_GRANTED_FULL));
  EXPECT_EQ(states.Count(), count);
  EXPECT_EQ(onboarding_.Render().onboarding_phase(), ONBOARDING_PHASE_SYNCING);
  EXPECT_EQ(onboarding_.Render().permission_status(), PERMISSION_STATUS_GRANTED_FULL);

  // The reset asks the delegate again, and "noAccess" keeps the permission phase. The permission
  // reported meanwhile is forgotten, but the dropped import stage does not come back.
  onboarding_.Reset();
  EXPECT_EQ(states.Last().onboarding_phase(), ONBOARDING_PHASE_PERMISSION);
  EXPECT_EQ(states.Last().permission_status(), PERMISSION_STATUS_NOT_DETERMINED);
  EXPECT_EQ(StageIds(states.Last()).back(), "labels");
  // With "import" gone, "labels" is the last stage again and navigates.
  onboarding_.SetStageDone("labels", -1);
  EXPECT_EQ(app_.Render().pendingnavigation().route(), "/maingrid");
}

}  // namespace
}  // namespace brendolax::screens
