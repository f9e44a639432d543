#include "core/intake/service_silence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/testing/log_capture.h"
#include "core/intake/testing/upload_run_fixture.h"

namespace brendolax::intake {
namespace {

using api::CallOutcome;

// Only time-outs in a row end a run: an answer between them starts the count anew, and
// the next run starts without the last one's error.
TEST(ServiceSilenceTest, OnlyTimeOutsInARowEndTheRun) {
  const api::CallOutcomes outcomes;
  testing::CountingSyncSteps steps;
  SyncScreens screens;
  base::LogCapture log;
  RemoteSyncSequence reports(steps, screens, log.logger());
  ServiceSilence silence(outcomes, reports);

  silence.Run(app::Run::kUpload, {}, [&](const base::Context& run) {
    for (CallOutcome outcome :
         {CallOutcome::kTimedOut, CallOutcome::kTimedOut, CallOutcome::kAnswered,
          CallOutcome::kTimedOut, CallOutcome::kTimedOut}) {
      outcomes.Tell(outcome);
    }
    EXPECT_FALSE(run.Done());
    outcomes.Tell(CallOutcome::kTimedOut);
    EXPECT_TRUE(run.Done());
  });
  const std::optional<base::Error> stopped = silence.LastError(app::Run::kUpload);
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(stopped->Is(ErrServiceNotAnswering()));
  EXPECT_EQ(log.Lines().size(), 1u);
  EXPECT_THAT(log.Text(), ::testing::HasSubstr("level=ERROR msg=\"service not answering: 3 "
                                               "requests in a row got no reply in time\""));
  EXPECT_FALSE(silence.LastError(app::Run::kSync));

  silence.Run(app::Run::kUpload, {}, [&](const base::Context& run) {
    outcomes.Tell(CallOutcome::kTimedOut);
    EXPECT_FALSE(run.Done());
  });
  EXPECT_FALSE(silence.LastError(app::Run::kUpload));
}

}  // namespace
}  // namespace brendolax::intake
