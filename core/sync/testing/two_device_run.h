// One schedule of the model-based sync test over two devices: this library (SyncDevice)
// and another device of the account writing straight into the stateful fake, each
// stamping its changes by a clock of its own (device_clocks.h): this device's runs ahead
// of the service's by a skew drawn for the schedule. The steps are drawn from a seed:
// edits on either side, pushes, pulls and whole runs, a run with a fault of the service
// at one of its requests (a status, a cut connection, a time-out) or with one request
// held on the wire while edits land here or on the other device, a run whose library is
// edited between one of its reads and the write that follows it, or is killed there,
// edits of both sides that race each other at equal or nearly equal times, and restarts.
// After every run each side must hold of every record what a write at or after its own
// last one gave it, and a run that pulled everything must leave every medium as the model
// says, a kept edit on the service's version. After the last step a clean run, and then
// every record here and on the service must hold what the model (record_model.h) says,
// each exactly once.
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
// What a schedule may meet beyond edits, runs, faults, holds and restarts: kClassic draws
// nothing else (every clock at the service's time, no gates, kills or races), as the
// schedules kept from before these hazards were drawn; kAll draws them all.
enum class Hazards { kClassic, kAll };

class TwoDeviceRun {
 public:
  // Resets `fake` (a new fake for every run would cost more than the run) and uses it
  // until the run ends.
  TwoDeviceRun(uint64_t seed, Kinds kinds, api::testing::StatefulFake& fake,
               Hazards hazards = Hazards::kAll);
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
