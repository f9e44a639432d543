/*
 * Drives ConnectionChanges over an "android" fixture with a fake in place of the background runs.
 * Each test sets the login, the queue or the platform's answer, reports a value, and then reads
 * the outcome from the fake's recorded calls, the log, a sync view model's push counter and the
 * values given to the remember callback. The call record and the push counter start afresh once
 * read, so the order of the reads matters.
 */
#include "core/intake/connection_changes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/stop.h"
#include "core/intake/testing/fake_background_runs.h"
#include "core/intake/testing/intake_fixture.h"

namespace brendolax::intake {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ConnectionChangesTest : public ::testing::Test {
 protected:
  ConnectionChangesTest() {
    f_.screens().Set(sync_vm_, nullptr);
    sync_vm_->SetHandler([this](const dto::SyncStateSnapshot&) { ++sync_vm_pushes_; });
  }
  void Queue(int n) {
    for (int i = 0; i < n; ++i) {
      // The index keeps the references distinct within one call: Queue(3) inserts "/q/0", "/q/1"
      // and "/q/2".
      f_.library().library().Insert(
          db::Medium{.local_reference = "/q/" + std::to_string(i), .state = -5});
    }
  }
  // Reads the counter and sets it to 0 in one step, so an expectation sees only the pushes since
  // the previous call: 1 after the first "wifi", then 0 after the repeated one.
  int Pushes() { return std::exchange(sync_vm_pushes_, 0); }

  testing::IntakeFixture f_{"android"};
  std::shared_ptr<screens::SyncViewModel> sync_vm_ = std::make_shared<screens::SyncViewModel>(
      [](std::string_view key) { return std::string(key); }, f_.log().logger());
  int sync_vm_pushes_ = 0;
  testing::FakeBackgroundRuns runs_;
  std::vector<std::string> remembered_;
  // Declared last because it takes references to the members above; they are built before it and
  // destroyed after it.
  ConnectionChanges changes_{
      f_.policy(),       runs_,
      f_.screens(),      f_.shared_repo(),
      f_.log().logger(), [this](const std::string& type) { remembered_.push_back(type); }};
};

TEST_F(ConnectionChangesTest, AReturningConnectionSyncsThenUploadsWhenMediaWait) {
  f_.LogIn();
  Queue(3);
  changes_.SetConnectionType("wifi");
  EXPECT_TRUE(f_.log().Has(base::kLevelInfo, "connection became available, starting uploads"));
  // The sync is under way when the change returns; the uploads follow it.
  EXPECT_THAT(runs_.Take(), ElementsAre("StartSync", "Go", "WaitForSync", "StartUploads"));
  EXPECT_EQ(Pushes(), 1);

  // The same value again: its lines only, nothing started, the screens untouched.
  f_.log().Clear();
  changes_.SetConnectionType("wifi");
  EXPECT_THAT(
      f_.log().Messages(),
      ElementsAre("SetConnectionType", "ignoring set connection type because it is not a change"));
  EXPECT_THAT(runs_.Take(), IsEmpty());
  EXPECT_EQ(Pushes(), 0);
  EXPECT_THAT(remembered_, ElementsAre("wifi"));
}

TEST_F(ConnectionChangesTest, NobodyLoggedInStartsNothingButTheScreensLearnIt) {
  Queue(3);
  changes_.SetConnectionType("wifi");
  EXPECT_THAT(runs_.Take(), IsEmpty());
  EXPECT_EQ(Pushes(), 1);
  EXPECT_EQ(changes_.LastConnectionType(), "wifi");
}

TEST_F(ConnectionChangesTest, AReturnWithNothingWaitingStartsNothing) {
  f_.LogIn();
  changes_.SetConnectionType("cellular");
  EXPECT_THAT(runs_.Take(), IsEmpty());
  EXPECT_EQ(Pushes(), 1);
}

TEST_F(ConnectionChangesTest, RunsThatMayNoLongerGoOnAreCancelledByWhatThePlatformAnswers) {
  f_.LogIn();
  changes_.SetConnectionType("cellular");
  runs_.Take();
  runs_.sync_running = true;
  runs_.upload_running = true;

  // Reported "wifi" while the platform already answers "offline".
  f_.android().SetConnectionType("offline");
  // From "cellular" to "wifi" is a change but not a return from "offline", so only the cancelling
  // rules are at work here.
  changes_.SetConnectionType("wifi");
  EXPECT_THAT(runs_.Take(), ElementsAre("CancelSync", "CancelUploads"));
  EXPECT_TRUE(f_.log().Has(base::kLevelInfo, "should no longer sync, cancelling"));
  EXPECT_TRUE(f_.log().Has(base::kLevelInfo, "should no longer upload, cancelling"));

  // Reported "offline" while the platform answers "wifi": both may go on.
  f_.android().SetConnectionType("wifi");
  changes_.SetConnectionType("offline");
  EXPECT_THAT(runs_.Take(), IsEmpty());
}

TEST_F(ConnectionChangesTest, AValueOutsideTheThreeStopsAndChangesNothing) {
  f_.LogIn();
  // An empty value, an unlisted one and one in the wrong case: the match is exact.
  for (const std::string bad : {"", "ethernet", "WIFI"}) {
    try {
      changes_.SetConnectionType(bad);
      ADD_FAILURE() << "accepted '" << bad << "'";
    } catch (const base::Stop& stop) {
      EXPECT_EQ(stop.Message(), "invalid connection type: " + bad);
    }
  }
  EXPECT_EQ(changes_.LastConnectionType(), "offline");
  // Even an ignored repeat logs this name, so its absence shows that the value is checked before
  // anything is logged.
  EXPECT_FALSE(f_.log().Find("SetConnectionType"));
  EXPECT_EQ(Pushes(), 0);
  EXPECT_THAT(remembered_, IsEmpty());
}

}  // namespace
}  // namespace brendolax::intake
