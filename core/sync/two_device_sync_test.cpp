// Random schedules over this library and another device of the account, each device with
// a clock of its own: edits on either side, some racing at equal times, pushes, pulls,
// faults of the service, requests held on the wire and writes of a run met by a gate while
// edits land, kills at a write, restarts. After every run each side holds what a write
// after its own last one gave it; after a clean run every record on both sides must hold
// what the later change of it wrote (testing/two_device_run.h).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/api/testing/stateful_fake.h"
#include "core/sync/testing/two_device_run.h"

namespace brendolax::sync {
namespace {

using ::testing::IsEmpty;

// Steps of a random schedule; the schedules kept for what they found keep their own.
constexpr int kSteps = 12;

// The decimal value of the variable `name`, or `otherwise` when it is not set. A variable that is
// set counts whatever it holds: strtoull reads up to the first character that is no digit, so
// "12x" gives 12 and a text without digits gives 0.
uint64_t FromEnvironment(const char* name, uint64_t otherwise) {
  const char* text = std::getenv(name);
  return text ? std::strtoull(text, nullptr, 10) : otherwise;
}

// The report of a schedule that did not hold: what failed and the steps; empty when it held.
std::string RunSchedule(uint64_t seed, testing::Kinds kinds, int steps,
                        api::testing::StatefulFake& fake,
                        testing::Hazards hazards = testing::Hazards::kAll) {
  testing::TwoDeviceRun run(seed, kinds, fake, hazards);
  const std::vector<std::string> faults = run.Run(steps);
  // An empty text is the sign of success that both callers test for. A report cannot be mistaken
  // for it, since it starts with its seed.
  if (faults.empty()) return "";
  std::string text = "seed " + std::to_string(seed) + ":\n";
  for (const std::string& f : faults) text += f + "\n";
  return text + "steps:\n" + run.Journal();
}

// Schedules that once ended with a lost edit, each with the fault it found, the steps it
// ran and what it met beyond edits and runs.
struct Found {
  // The rows of kFound fill these fields by position, so their order matters, and a row that names
  // its hazards has to give its steps too. The row {1, kMedia, kRaisedVersion} runs 16 steps with
  // the kClassic hazards.
  uint64_t seed;
  testing::Kinds kinds;
  const char* fault;
  int steps = 16;
  // RunSchedule itself defaults to Hazards::kAll; a row that needs those says so with kHazards.
  testing::Hazards hazards = testing::Hazards::kClassic;
};
constexpr testing::Kinds kMedia = testing::Kinds::kMedia;
constexpr const char* kRaisedVersion =
    "an edit here raised the medium's version, so that its push went through, without a "
    "conflict, over a later change of the other device";
constexpr testing::Kinds kAll = testing::Kinds::kMediaAlbumsAndPersons;
// With times 10, 12 and 15: a change made at 10 but stored here as of 15 makes the service's next
// change, made at 12, look older than the row, and it is dropped.
constexpr const char* kPersonTime =
    "a person pulled from the service took this device's time, so that the service's next "
    "change of it was taken for an older one and never arrived";
constexpr const char* kAlbumKeptOverLater =
    "the pull kept an album's edit that had not reached the service whatever its time, and "
    "the push then sent it over a later change of the other device (also after a refused, "
    "outdated update)";
constexpr const char* kAlbumMadeTwice =
    "a creation whose answer was lost made the album a second time, and the pull brought "
    "the first one in beside the row that made it";
constexpr const char* kPersonMerges =
    "merges of persons: crossed merges, merges into a person new in the same page, and "
    "changes that came after a merge";
// This text and the others that begin with "the test" (kModelCovers, kFacesHeldInTheTrash,
// kRecordNamesTheMergedPerson, kMergeWriteTakenForAChange) tell of a wrong expectation of the
// test, not of a fault of the sync. When one of their seeds fails again, what the run expects is
// the first place to look.
constexpr const char* kModelAlbums =
    "the test lost track of an album that a lost creation made on the service, and of a "
    "cover whose medium the other device deleted";
constexpr const char* kModelCovers =
    "the test took a cover whose medium was deleted, here or there, for gone from the row "
    "before the row of the medium went";
constexpr testing::Kinds kEverything = testing::Kinds::kEverything;
constexpr const char* kFacesOfRecords =
    "a pulled face in person 0 kept the person it had here; a medium restored by the "
    "other device, or taken in a conflict, kept the persons of its faces from before";
constexpr const char* kLabelByText =
    "a label whose creation's answer was lost took its service id in the pull with the "
    "service's time, and so kept a visibility the other device had changed later";
constexpr const char* kFacesOfAConflict =
    "a conflict of the push that the service won left the faces in their persons from before "
    "(and the medium without the labels of the record) until the next pull";
// A dirty mark may go only when the medium is still as it was sent; a move made after that needs
// the mark for the next push.
constexpr const char* kFaceMovedDuringAPush =
    "a face moved while a push of its medium was on the wire lost its medium's dirty mark "
    "when the push was settled, and the pull then put the face back";
constexpr const char* kFaceOfAMergedPerson =
    "a face the other device put in a person that was then merged, named by a record pulled "
    "once the merged person's row was gone, landed in no person here";
constexpr const char* kFacesHeldInTheTrash =
    "the test took the faces a library holds of a medium met or changed in the trash for "
    "what it holds, where the medium's record holds them until a pull after its restore";
constexpr const char* kFaceIntoAPersonMergedHere =
    "a pulled face that named a person merged here went into its survivor, and stayed there "
    "when a later change of the other device undid the merge";
constexpr const char* kCrossedMergeKeptItsTime =
    "a merge here that a merge of the other device crossed gave way but kept its time, so "
    "the person never took the other device's older rename";
constexpr const char* kRecordNamesTheMergedPerson =
    "the test compared an edit's result exactly, where a record still naming a person merged "
    "away and the library naming its survivor hold the same";
constexpr const char* kCrossedMergeLostAnEdit =
    "a merge here that a merge of the other device crossed gave way and dropped a change of "
    "the person made here before it";
// A request between two writes of one page keeps the library half written for as long as the
// answer takes, and an edit can land in that time.
constexpr const char* kFetchInsideAPage =
    "the pull fetched the label stream for a person a record named after it had written the "
    "page's rows and before it stored their faces, so that the library showed the record "
    "with the faces from before meanwhile, and a face moved here then was put back";
constexpr const char* kLabelDeletedBeforeItWent =
    "a label deleted here before its creation went was created on the service all the same, "
    "and with the answer lost the pull took the service's later record for the later change";
constexpr const char* kMergeWriteTakenForAChange =
    "the test took what this device saw of a person when merging it for a change of it, so "
    "that a merge here undone by a crossing merge of the other device hid its later hide";
constexpr const char* kCoverOfALostCreation =
    "an album whose creation's answer was lost was found by the push before the pull brought "
    "the medium the other device had made its cover, and never took the cover";
constexpr testing::Hazards kHazards = testing::Hazards::kAll;
constexpr const char* kFaceMovedWhileWritten =
    "the push wrote a face into its medium's record as it had read it before a move made "
    "meanwhile, and sent a medium whose face was moved after its record took its faces "
    "without the move and turned it clean, so that the pull put the face back";
constexpr const char* kFacesOfAKeptEdit =
    "a page whose medium's edit here wins left its faces in the persons of the service's "
    "record (a tie of the push's conflict taken for a record the row took) or in those from "
    "before (a kill between the page's rows and its faces)";
// A tie needs a fixed winner, and for this rename it is the change made here: with both made at
// time 10, the pull has to leave the name as it is.
constexpr const char* kPersonTie =
    "of a rename of a person here and a change of the other device at the same time, the "
    "pull took the other device's";
// Comparing the person alone cannot show such an edit: a face moved from person 3 to 5 and back to
// 3 reads the same before and after.
constexpr const char* kFaceMovedAwayAndBack =
    "a face moved here between the pull's read of it and its write, away and back into the "
    "person read, was taken for unchanged and put into the record's person (also when the "
    "face held an earlier move not sent yet)";
// A seed means a schedule only together with its kinds, steps and hazards: 11 stands here with
// kAll and again with kEverything. The random tests below do not replace these rows, since they
// use neither the kinds kAll nor the hazards kClassic, and by default they stop at seed 2000,
// while the rows here go up to 93587. The kRaisedVersion and kPersonTime rows leave out the steps
// and so run 16.
constexpr Found kFound[] = {
    {1, kMedia, kRaisedVersion},
    {5, kMedia, kRaisedVersion},
    {7, kMedia, kRaisedVersion},
    {17, kMedia, kRaisedVersion},
    {28, kMedia, kRaisedVersion},
    {32, kMedia, kRaisedVersion},
    {38, kMedia, kRaisedVersion},
    {44, kMedia, kRaisedVersion},
    {98, kMedia, kRaisedVersion},
    {2, kAll, kPersonTime},
    {3, kAll, kPersonTime},
    {12, kAll, kPersonTime},
    {18, kAll, kPersonTime},
    {20, kAll, kPersonTime},
    {5, kAll, kAlbumMadeTwice, 12},
    {11, kAll, kAlbumMadeTwice, 12},
    {183, kAll, kAlbumMadeTwice, 12},
    {205, kAll, kAlbumMadeTwice, 12},
    {222, kAll, kAlbumMadeTwice, 12},
    {287, kAll, kAlbumMadeTwice, 12},
    {49, kAll, kAlbumKeptOverLater, 12},
    {78, kAll, kAlbumKeptOverLater, 12},
    {93, kAll, kAlbumKeptOverLater, 12},
    {138, kAll, kAlbumKeptOverLater, 12},
    {152, kAll, kAlbumKeptOverLater, 12},
    {176, kAll, kAlbumKeptOverLater, 12},
    {203, kAll, kAlbumKeptOverLater, 12},
    {4, kAll, kPersonMerges, 12},
    {64, kAll, kPersonMerges, 12},
    {157, kAll, kPersonMerges, 12},
    {167, kAll, kPersonMerges, 12},
    {174, kAll, kPersonMerges, 12},
    {253, kAll, kPersonMerges, 12},
    {389, kAll, kModelAlbums, 12},
    {737, kAll, kModelAlbums, 12},
    {838, kAll, kModelAlbums, 12},
    {1157, kAll, kModelAlbums, 12},
    {1709, kAll, kModelAlbums, 12},
    {1882, kAll, kModelAlbums, 12},
    {1952, kAll, kModelAlbums, 12},
    {131, kAll, kModelCovers, 12},
    {468, kAll, kModelCovers, 12},
    {573, kAll, kModelCovers, 12},
    {1123, kAll, kModelCovers, 12},
    {1247, kAll, kModelCovers, 12},
    {2, kEverything, kFacesOfRecords, 12},
    {11, kEverything, kFacesOfRecords, 12},
    {372, kEverything, kFacesOfRecords, 12},
    {292, kEverything, kLabelByText, 12},
    {828, kEverything, kFacesOfAConflict, 12},
    {1809, kEverything, kFacesOfAConflict, 12},
    {1522, kEverything, kFaceMovedDuringAPush, 12},
    {1789, kEverything, kFaceMovedDuringAPush, 12},
    {554, kEverything, kFaceOfAMergedPerson, 12},
    {599, kEverything, kFaceOfAMergedPerson, 12},
    {1099, kEverything, kFaceOfAMergedPerson, 12},
    {1306, kEverything, kFaceOfAMergedPerson, 12},
    {1786, kEverything, kFaceOfAMergedPerson, 12},
    {1885, kEverything, kFaceOfAMergedPerson, 12},
    {1890, kEverything, kFaceOfAMergedPerson, 12},
    {1942, kEverything, kFaceOfAMergedPerson, 12},
    {2036, kEverything, kFacesHeldInTheTrash, 12},
    {2451, kEverything, kFacesHeldInTheTrash, 12},
    {6851, kEverything, kFacesHeldInTheTrash, 12},
    {5859, kEverything, kFaceIntoAPersonMergedHere, 12},
    {7012, kEverything, kCrossedMergeKeptItsTime, 12},
    {4622, kEverything, kRecordNamesTheMergedPerson, 12},
    {7685, kEverything, kRecordNamesTheMergedPerson, 12},
    {7760, kEverything, kRecordNamesTheMergedPerson, 12},
    {8536, kEverything, kRecordNamesTheMergedPerson, 12},
    {8614, kEverything, kRecordNamesTheMergedPerson, 12},
    {8625, kEverything, kRecordNamesTheMergedPerson, 12},
    {8479, kEverything, kCrossedMergeLostAnEdit, 12},
    {8207, kEverything, kFetchInsideAPage, 12},
    {15292, kEverything, kFetchInsideAPage, 12},
    {18424, kEverything, kFetchInsideAPage, 12},
    {23960, kEverything, kFetchInsideAPage, 12},
    {32788, kEverything, kFetchInsideAPage, 12},
    {35445, kEverything, kFetchInsideAPage, 12},
    {42443, kEverything, kFetchInsideAPage, 12},
    {45647, kEverything, kFetchInsideAPage, 12},
    {48276, kEverything, kFetchInsideAPage, 12},
    {54144, kEverything, kFetchInsideAPage, 12},
    {54969, kEverything, kFetchInsideAPage, 12},
    {59644, kEverything, kFetchInsideAPage, 12},
    {64452, kEverything, kFetchInsideAPage, 12},
    {72847, kEverything, kFetchInsideAPage, 12},
    {74016, kEverything, kFetchInsideAPage, 12},
    {75247, kEverything, kFetchInsideAPage, 12},
    {75818, kEverything, kFetchInsideAPage, 12},
    {93587, kEverything, kFetchInsideAPage, 12},
    {26728, kEverything, kLabelDeletedBeforeItWent, 12},
    {54977, kEverything, kLabelDeletedBeforeItWent, 12},
    {32467, kEverything, kMergeWriteTakenForAChange, 12},
    {66266, kEverything, kMergeWriteTakenForAChange, 12},
    {10519, kEverything, kCoverOfALostCreation, 12},
    {556, kEverything, kFaceMovedWhileWritten, 12, kHazards},
    {2330, kEverything, kFaceMovedWhileWritten, 12, kHazards},
    {3252, kEverything, kFaceMovedWhileWritten, 12, kHazards},
    {11279, kEverything, kFaceMovedWhileWritten, 12, kHazards},
    {712, kEverything, kFacesOfAKeptEdit, 12, kHazards},
    {1346, kEverything, kFacesOfAKeptEdit, 12, kHazards},
    {1425, kEverything, kFacesOfAKeptEdit, 12, kHazards},
    {16, kEverything, kPersonTie, 12, kHazards},
    {30, kEverything, kPersonTie, 12, kHazards},
    {52, kEverything, kPersonTie, 12, kHazards},
    {1935, kEverything, kFaceMovedAwayAndBack, 12, kHazards},
    {10997, kEverything, kFaceMovedAwayAndBack, 12, kHazards},
};

// Runs the rows in order on one thread with one fake. The expectation is not fatal, so a row that
// fails does not keep the later ones from running, and its message shows the whole report with the
// fault that the seed once found.
TEST(TwoDeviceSync, SchedulesThatFoundFaultsHold) {
  api::testing::StatefulFake fake;
  for (const Found& found : kFound) {
    EXPECT_EQ(RunSchedule(found.seed, found.kinds, found.steps, fake, found.hazards), "")
        << found.fault;
  }
}

// The schedules from `first` on, spread over a few threads (each with a fake of its own);
// the reports of those that did not hold, by seed.
std::map<uint64_t, std::string> RunSchedules(testing::Kinds kinds, uint64_t first, uint64_t count) {
  // Hands out the seeds: each thread draws its next one with a single atomic step, so no seed runs
  // twice and a slow schedule holds up only its own thread. With first 1, count 2000 and 4
  // threads, seeds 1 to 2000 run, then each thread draws one number past the end and stops, which
  // leaves the counter at 2005.
  std::atomic<uint64_t> next = first;
  std::mutex mu;
  // Sorted by seed, so the order of the reports does not depend on which thread finished first.
  std::map<uint64_t, std::string> failed;
  // hardware_concurrency may return 0 when the number is unknown, which the clamp turns into 1; 16
  // cores give 4. The clamp applies to the default alone: a value from BX_SYNC_THREADS may go
  // above 4.
  const unsigned workers = static_cast<unsigned>(
      FromEnvironment("BX_SYNC_THREADS", std::clamp(std::thread::hardware_concurrency(), 1u, 4u)));
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < workers; ++i) {
    // The lambda holds references to locals and parameters of this function, which stay valid
    // because the threads are joined before it returns.
    threads.emplace_back([&] {
      api::testing::StatefulFake fake;
      for (uint64_t seed = next++; seed < first + count; seed = next++) {
        std::string report = RunSchedule(seed, kinds, kSteps, fake);
        if (report.empty()) continue;
        // Taken after the schedule has run and only for a failure, so the threads hardly wait for
        // each other.
        std::lock_guard lock(mu);
        failed.emplace(seed, std::move(report));
      }
    });
  }
  // Joining has to come before the return for two reasons: the threads still write to `failed`,
  // and destroying a std::thread that is joinable ends the program. After it `failed` can be read
  // without the lock.
  for (std::thread& t : threads) t.join();
  return failed;
}

// BX_SYNC_FIRST_SEED and BX_SYNC_SCHEDULES choose the schedules (a run by hand takes many
// more), BX_SYNC_THREADS the threads that share them.
void ExpectSchedulesHold(testing::Kinds kinds) {
  // To repeat one failed seed, say 1234, set BX_SYNC_FIRST_SEED to 1234 and BX_SYNC_SCHEDULES to
  // 1. Both random tests read them, so a filter on the test's name picks the kinds.
  const uint64_t first = FromEnvironment("BX_SYNC_FIRST_SEED", 1);
  const uint64_t count = FromEnvironment("BX_SYNC_SCHEDULES", 2000);
  const std::map<uint64_t, std::string> failed = RunSchedules(kinds, first, count);
  std::vector<uint64_t> seeds;
  for (const auto& [seed, report] : failed) {
    // The first few in full; the seeds of the others reproduce them.
    if (seeds.size() < 3) ADD_FAILURE() << report;
    // Added after the check above, so the reports printed are those of the three lowest seeds: the
    // list holds 0, 1 and 2 seeds when their turn comes, and at least 3 from then on.
    seeds.push_back(seed);
  }
  // ADD_FAILURE does not end the function, so this list follows the reports and names their seeds
  // too.
  EXPECT_THAT(seeds, IsEmpty()) << "of " << count << " schedules from seed " << first;
}

TEST(TwoDeviceSync, RandomSchedulesOfMediaEndWithTheLaterChangeOfEveryMediumOnBothSides) {
  ExpectSchedulesHold(testing::Kinds::kMedia);
}

TEST(TwoDeviceSync, RandomSchedulesEndWithTheLaterChangeOfEveryRecordOnBothSides) {
  ExpectSchedulesHold(testing::Kinds::kEverything);
}

}  // namespace
}  // namespace brendolax::sync
