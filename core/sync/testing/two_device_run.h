// One schedule of the model-based sync test over two devices: this library (SyncDevice)
// and another device of the account writing straight into the stateful fake, all stamped
// by one ticking clock, so that the order of their times is the order of their changes.
// The steps are drawn from a seed: edits on either side, pushes, pulls and whole runs,
// a run with a fault of the service at one of its requests (a status, a cut connection,
// a time-out, a change of the other device racing the request) or with one request held
// on the wire while edits land here, and restarts of this library. After the last step
// a clean run, and then every record here and on the service must hold what the model
// (record_model.h) says, each exactly once.
//
//   TwoDeviceRun run(seed, Kinds::kEverything, fake);
//   const std::vector<std::string> faults = run.Run(20);
//   EXPECT_THAT(faults, IsEmpty()) << "seed " << seed << "\n" << run.Journal();
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace brendolax::api::testing {
class StatefulFake;
}  // namespace brendolax::api::testing

namespace brendolax::sync::testing {

class TwoDeviceWorld;

// The kinds of record a run's steps edit, each including those before it; the last adds
// labels and the faces of media. A seed draws the same steps only with the same kinds: a
// schedule kept for the fault it found keeps its kinds.
enum class Kinds { kMedia, kMediaAndAlbums, kMediaAlbumsAndPersons, kEverything };

class TwoDeviceRun {
 public:
  // Resets `fake` (a new fake for every run would cost more than the run) and uses it
  // until the run ends.
  TwoDeviceRun(uint64_t seed, Kinds kinds, api::testing::StatefulFake& fake);
  ~TwoDeviceRun();
  TwoDeviceRun(const TwoDeviceRun&) = delete;
  TwoDeviceRun& operator=(const TwoDeviceRun&) = delete;

  // Runs `steps` steps and the clean end; what did not hold, one text each.
  std::vector<std::string> Run(int steps);
  // The steps taken, one line each.
  std::string Journal() const;

 private:
  std::unique_ptr<TwoDeviceWorld> world_;
};

}  // namespace brendolax::sync::testing
