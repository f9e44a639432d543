#include "core/intake/service_silence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/testing/log_capture.h"
#include "core/intake/testing/upload_run_fixture.h"

namespace brendolax::intake {
namespace {

using api::CallOutcome;

// A silence of the service between the runs of a test: its reports and its log.
class ServiceSilenceTest : public ::testing::Test {
 protected:
  // Gives the service up in a run of `silence`.
  void GiveUp(ServiceSilence& silence) {
    silence.Run(app::Run::kSync, {}, [&](const base::Context& run) {
      for (int i = 0; i < kTimeoutsInARow; ++i) outcomes_.Tell(CallOutcome::kTimedOut);
      EXPECT_TRUE(run.Done());
    });
  }

  const api::CallOutcomes outcomes_;
  testing::CountingSyncSteps steps_;
  SyncScreens screens_;
  base::LogCapture log_;
  RemoteSyncSequence reports_{steps_, screens_, log_.logger()};
};

// Only time-outs in a row end a run: an answer between them starts the count anew, and
// after an answer the next run starts without the last one's error.
TEST_F(ServiceSilenceTest, OnlyTimeOutsInARowEndTheRun) {
  ServiceSilence silence(outcomes_, reports_);
  silence.Run(app::Run::kUpload, {}, [&](const base::Context& run) {
    for (CallOutcome outcome :
         {CallOutcome::kTimedOut, CallOutcome::kTimedOut, CallOutcome::kAnswered,
          CallOutcome::kTimedOut, CallOutcome::kTimedOut}) {
      outcomes_.Tell(outcome);
    }
    EXPECT_FALSE(run.Done());
    outcomes_.Tell(CallOutcome::kTimedOut);
    EXPECT_TRUE(run.Done());
  });
  const std::optional<base::Error> stopped = silence.LastError(app::Run::kUpload);
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(stopped->Is(ErrServiceNotAnswering()));
  EXPECT_EQ(log_.Lines().size(), 1u);
  EXPECT_THAT(log_.Text(), ::testing::HasSubstr("level=ERROR msg=\"service not answering: 3 "
                                                "requests in a row got no reply in time\""));
  EXPECT_FALSE(silence.LastError(app::Run::kSync));

  outcomes_.Tell(CallOutcome::kAnswered);
  bool ran = false;
  silence.Run(app::Run::kUpload, {}, [&](const base::Context& run) {
    ran = true;
    outcomes_.Tell(CallOutcome::kTimedOut);
    EXPECT_FALSE(run.Done());
  });
  EXPECT_TRUE(ran);
  EXPECT_FALSE(silence.LastError(app::Run::kUpload));
}

// Once a run gave the service up, the runs after it spend no time-out more: within the
// probe time they do not start, and are not told of again; after it, the first time-out
// ends a run.
TEST_F(ServiceSilenceTest, AServiceGivenUpHoldsTheRunsAfterItUntilTheProbeIsDue) {
  ServiceSilence held(outcomes_, reports_, std::chrono::hours(1));
  GiveUp(held);
  bool ran = false;
  held.Run(app::Run::kUpload, {}, [&](const base::Context&) { ran = true; });
  EXPECT_FALSE(ran);
  const std::optional<base::Error> skipped = held.LastError(app::Run::kUpload);
  EXPECT_TRUE(skipped && skipped->Is(ErrServiceNotAnswering()));
  EXPECT_EQ(log_.Lines().size(), 1u) << log_.Text();

  ServiceSilence probing(outcomes_, reports_, std::chrono::seconds(0));
  GiveUp(probing);
  probing.Run(app::Run::kUpload, {}, [&](const base::Context& run) {
    EXPECT_FALSE(run.Done());
    outcomes_.Tell(CallOutcome::kTimedOut);
    EXPECT_TRUE(run.Done());
  });
  EXPECT_TRUE(probing.LastError(app::Run::kUpload));
}

}  // namespace
}  // namespace brendolax::intake
