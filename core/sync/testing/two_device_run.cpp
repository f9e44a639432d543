/*
 * Drives a world from its start through the steps to the clean end and hands back its faults and
 * journal.
 */
#include "core/sync/testing/two_device_run.h"

#include "core/sync/testing/two_device_world.h"

namespace brendolax::sync::testing {

TwoDeviceRun::TwoDeviceRun(uint64_t seed, Kinds kinds, api::testing::StatefulFake& fake,
                           Hazards hazards)
    : world_(std::make_unique<TwoDeviceWorld>(seed, kinds, hazards, fake)) {}

TwoDeviceRun::~TwoDeviceRun() = default;

std::vector<std::string> TwoDeviceRun::Run(int steps) {
  TwoDeviceWorld& w = *world_;
  w.Start();
  // A fault in Start or in a step ends the run there, without the clean end, so the first fault
  // stands out.
  for (int i = 0; i < steps && w.faults().empty(); ++i) w.Step();
  if (w.faults().empty()) w.CleanEnd();
  return w.faults();
}

std::string TwoDeviceRun::Journal() const {
  std::string text;
  for (const std::string& line : world_->journal()) text += line + "\n";
  return text;
}

}  // namespace brendolax::sync::testing
