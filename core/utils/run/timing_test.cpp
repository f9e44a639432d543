/*
 * Runs operations that take an exact time on a fake clock and compares the captured log lines with
 * the expected ones. The table covers the choice between DEBUG, WARN and ERROR and the effect of
 * the logger's level; a separate test covers operations that return a value.
 */
#include "core/utils/run/timing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/fake_clock.h"
#include "core/base/format.h"
#include "core/base/testing/log_capture.h"

namespace brendolax::utils {
namespace {

using testing::HasSubstr;
using testing::Not;

struct Case {
  const char* name;
  // Lines below this level are not captured, so `want` leaves them out.
  base::Level level;
  base::Duration takes;
  bool fails;
  std::vector<std::string> want;  // substrings, one per line
};

class MeasureDurationETest : public testing::TestWithParam<Case> {};

TEST_P(MeasureDurationETest, LogsStartAndEnd) {
  const Case& c = GetParam();
  base::FakeClock clock;
  base::LogCapture log(c.level);
  base::Result<> r = MeasureDurationE(
      log.logger(), "Login",
      [&]() -> base::Result<> {
        // Moves the fake clock without real waiting, so the logged duration is exactly `takes`.
        clock.Sleep(c.takes);
        if (c.fails) return base::Error("wrong password");
        return {};
      },
      clock);
  EXPECT_EQ(r.has_value(), !c.fails);
  const auto lines = log.Lines();
  // Must stop the test on a mismatch, because the loop indexes both lists by the same count.
  ASSERT_EQ(lines.size(), c.want.size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_THAT(lines[i], HasSubstr(c.want[i]));
}

// The limit compares whole milliseconds: 200.9 ms is cut to 200, which is not above 200, so it
// logs as finished, while 201 ms logs as slow. A failure logs ERROR even after 5 s, with no slow
// line. At WARN the start line disappears, and at ERROR a slow success logs nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, MeasureDurationETest,
    testing::Values(
        Case{"fast",
             base::kLevelDebug,
             base::milliseconds(200) + base::microseconds(900),
             false,
             {"level=DEBUG msg=\"⏱️ started\" name=Login",
              "level=DEBUG msg=\"⏱️ ✅ finished\" name=Login duration=200.9ms"}},
        Case{"slow",
             base::kLevelDebug,
             base::milliseconds(201),
             false,
             {"msg=\"⏱️ started\"",
              "level=WARN msg=\"⏱️ ✅ finished slowly\" name=Login duration=201ms"}},
        Case{"failed",
             base::kLevelDebug,
             base::seconds(5),
             true,
             {"msg=\"⏱️ started\"",
              "level=ERROR msg=\"⏱️ ❌ failed\" name=Login err=\"wrong password\" "
              "duration=5s"}},
        Case{"slow_at_warn", base::kLevelWarn, base::milliseconds(300), false, {"finished slowly"}},
        Case{"slow_at_error", base::kLevelError, base::milliseconds(300), false, {}}),
    [](const auto& info) { return info.param.name; });

TEST(MeasureDurationVTest, ReturnsTheValueAndUsesTheTurtleForSlowness) {
  base::FakeClock clock;
  base::LogCapture log;
  base::Result<int> r = MeasureDurationV(
      log.logger(), "Count",
      [&]() -> base::Result<int> {
        clock.Sleep(base::milliseconds(250));
        return 7;
      },
      clock);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, 7);
  EXPECT_THAT(log.Lines().back(), HasSubstr("msg=\"⏱️🐢 ✅ finished slowly\""));

  base::Result<int> failed = MeasureDurationV(
      log.logger(), "Count", []() -> base::Result<int> { return base::Error("no rows"); }, clock);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "no rows");
  // The last line now belongs to the failed call, which took no time on the fake clock.
  EXPECT_THAT(log.Lines().back(), Not(HasSubstr("slowly")));
}

}  // namespace
}  // namespace brendolax::utils
