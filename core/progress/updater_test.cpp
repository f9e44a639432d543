/*
 * Drives a NilUpdater through the Updater interface and checks that progress stays 0 whatever is
 * reported, for the updater itself and for a part of it.
 */
#include "core/progress/updater.h"

#include <gtest/gtest.h>

namespace brendolax::progress {
namespace {

TEST(NilUpdater, IgnoresReportsAndItsPartsAreNilToo) {
  std::shared_ptr<Updater> u = NewNilTracker();
  u->SetAction("downloading");
  u->SetProgress(0.75);
  EXPECT_EQ(u->GetProgress(), 0);
  std::shared_ptr<Updater> part = u->Sub(0.5);
  // Asserted, since the calls below go through the pointer.
  ASSERT_NE(part, nullptr);
  EXPECT_NE(dynamic_cast<NilUpdater*>(part.get()), nullptr);
  part->SetProgress(1);
  part->Error(base::Error("lost"));
  part->Finish();
  EXPECT_EQ(part->GetProgress(), 0);
}

}  // namespace
}  // namespace brendolax::progress
