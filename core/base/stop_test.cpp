#include "core/base/stop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brendolax::base {
namespace {

[[noreturn]] void RejectEnvironment() { StopProgram("invalid environment: MARS"); }

TEST(StopTest, CarriesMessageAndTheThrowingStack) {
  try {
    RejectEnvironment();
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.Message(), "invalid environment: MARS");
    EXPECT_STREQ(stop.what(), "invalid environment: MARS");
    // Frames are demangled; the test binary exports its symbols.
    EXPECT_THAT(stop.Stack(), ::testing::HasSubstr("brendolax::base::StopProgram"));
    return;
  }
  FAIL() << "no stop";
}

}  // namespace
}  // namespace brendolax::base
