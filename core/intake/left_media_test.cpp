#include "core/intake/left_media.h"

#include <gtest/gtest.h>

namespace brendolax::intake {
namespace {

// A sync resets the error counts while the run that its start set going may already be
// failing media: what that run leaves, the sync's next run still leaves alone.
TEST(LeftMediaTest, ForgettingSparesWhatTheRunningRunLeaves) {
  struct Case {
    std::string name;
    bool forget_while_running;
    bool forget_after;
    bool left_alone;
  };
  const Case cases[] = {
      {"nothing forgotten", false, false, true},
      {"forgotten while the run runs", true, false, true},
      {"forgotten after the run", false, true, false},
  };
  for (const Case& c : cases) {
    LeftMedia left;
    left.RunStarts();
    left.Leave(7);
    if (c.forget_while_running) left.Forget();
    left.RunEnds();
    if (c.forget_after) left.Forget();

    left.RunStarts();
    EXPECT_EQ(left.LeftByRunBefore(7), c.left_alone) << c.name;
    EXPECT_FALSE(left.LeftByRunBefore(8)) << c.name;
    left.RunEnds();
    // Untried by the run after, the medium is tried by the one after that.
    left.RunStarts();
    EXPECT_FALSE(left.LeftByRunBefore(7)) << c.name;
  }
}

}  // namespace
}  // namespace brendolax::intake
