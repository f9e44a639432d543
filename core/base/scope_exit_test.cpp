/*
 * Checks that ScopeExit steps run after a normal end, an early return and an exception, by having
 * each step append to a string.
 */
#include "core/base/scope_exit.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace brendolax::base {
namespace {

TEST(ScopeExitTest, RunsOnEveryWayOutInReverseOrder) {
  std::string steps;
  auto body = [&](bool early) {
    const ScopeExit first([&] { steps += "1"; });
    const ScopeExit second([&] { steps += "2"; });
    if (early) return;
    steps += "b";
  };
  body(false);
  body(true);
  // The first call gives b21; the second returns before the b and gives 21.
  EXPECT_EQ(steps, "b2121");

  steps.clear();
  EXPECT_THROW(
      [&] {
        const ScopeExit step([&] { steps += "unwound"; });
        throw std::runtime_error("stop");
      }(),
      std::runtime_error);
  EXPECT_EQ(steps, "unwound");
}

}  // namespace
}  // namespace brendolax::base
