#include "core/sync/testing/two_device_world.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <thread>

#include "core/api/endpoints.h"
#include "core/base/format.h"
#include "core/db/repo/write_gate.h"

namespace brendolax::sync::testing {

namespace {

using api::testing::FakeState;
using api::testing::Fault;

constexpr int kMediaAtStart = 3;
constexpr int kPersonsAtStart = 2;
// A run sends fewer requests than this; a fault meant for a later one strikes nothing.
constexpr int kRequestsOfARun = 12;
// A run passes about as many writes; a gate meant for a later one meets nothing.
constexpr int kWritesOfARun = 30;
// The requests of a push that write, the next of which a held run may wait on instead of
// its n-th request: few runs reach them within their first requests.
const std::vector<const api::Endpoint*> kPushWrites = {
    &api::endpoint::kPushMediaChanges,          &api::endpoint::kCreateCollection,
    &api::endpoint::kUpdateCollection,          &api::endpoint::kAddToCollection,
    &api::endpoint::kRemoveMediaFromCollection, &api::endpoint::kCreateSearchLabels,
    &api::endpoint::kUpdateSearchLabels};

// A memory file system where the machine has one: a run syncs its library often, and
// the test is about what it writes, not about the disk's flushes.
std::string FolderParent() {
  constexpr const char* kMemory = "/dev/shm";
  if (::access(kMemory, W_OK) == 0) return kMemory;
  return std::filesystem::temp_directory_path().string();
}

std::string_view PhaseName(Phase phase) {
  switch (phase) {
    case Phase::kPush:
      return "push";
    case Phase::kPull:
      return "pull";
    case Phase::kBoth:
      return "sync";
  }
  return "";
}

std::string Outcome(const base::Result<>& r) { return r ? "ok" : "failed: " + r.error().Message(); }

// What happens while a request is held on the wire.
enum class WhileHeld { kEditsHere, kEditsThere, kTimeOut };

// Thrown where the program is killed: nothing the run held in memory survives it.
struct Killed {};

// Meets the n-th write of the run on the run's thread; with `after`, the write that
// follows the first one of an operation whose name holds it; with `before`, the first
// write of such an operation.
class RunGate : public db::WriteGate {
 public:
  RunGate(int nth, std::string_view after, std::string_view before,
          std::function<void(std::string_view)> at)
      : nth_(nth), after_(after), before_(before), at_(std::move(at)) {}
  void Pass(std::string_view operation) override {
    if (met_) return;
    if (!before_.empty()) {
      met_ = operation.find(before_) != std::string_view::npos;
    } else {
      met_ = after_.empty() ? ++passed_ == nth_ : armed_;
    }
    armed_ = !after_.empty() && operation.find(after_) != std::string_view::npos;
    if (met_) at_(operation);
  }

 private:
  const int nth_;
  const std::string_view after_;
  const std::string_view before_;
  std::function<void(std::string_view)> at_;
  int passed_ = 0;
  bool armed_ = false;
  bool met_ = false;
};

// The writes that end one part of a step of several: a kill right after one leaves the
// step half done.
constexpr std::array<std::string_view, 8> kFirstHalves = {"SetSetting",
                                                          "Cursor",
                                                          "WriteRemoteMediaPage",
                                                          "InsertSearchLabelsBulk",
                                                          "MarkMediaPushed",
                                                          "SetFaceEmbeddingMetadata",
                                                          "SetRemoteSearchLabelInfo",
                                                          "RecordPushedCollection"};

// "RepoRemoteMedia::WriteRemoteMediaPage" of an operation's signature.
std::string OperationName(std::string_view signature) {
  std::string_view name = signature.substr(0, signature.find('('));
  if (const size_t space = name.rfind(' '); space != std::string_view::npos) {
    name.remove_prefix(space + 1);
  }
  if (const size_t ns = name.rfind("::", name.rfind("::") - 1); ns != std::string_view::npos) {
    name.remove_prefix(ns + 2);
  }
  return std::string(name);
}

}  // namespace

TwoDeviceWorld::TwoDeviceWorld(uint64_t seed, Kinds kinds, Hazards hazards,
                               api::testing::StatefulFake& fake)
    : kinds_(kinds),
      hazards_(hazards),
      rng_(seed),
      folder_(FolderParent()),
      here_clock_(time_, DrawSkew()),
      fake_((fake.Reset(), fake)),
      here_(folder_.path(), fake_.BaseUrl(), here_clock_, log_.logger()) {}

// ---- Drawing and the journal ----

EditValues TwoDeviceWorld::DrawValues() {
  static constexpr std::array kWords = {"beach", "Oma's 80th", "Köln", "sunset", "ice"};
  EditValues v;
  v.description = std::string(kWords[static_cast<size_t>(Uniform(0, kWords.size() - 1))]) + " " +
                  std::to_string(Uniform(1, 99));
  v.ts = base::Time::FromUnix(1'500'000'000 + int64_t{Uniform(0, 1'000'000)} * 60);
  if (Chance(75)) {
    // Binary fractions travel exactly through every codec.
    v.gps = api::GpsCoordinates{.latitude = Uniform(-360, 360) / 4.0,
                                .longitude = Uniform(-720, 720) / 4.0};
  }
  return v;
}

// This device's clock runs ahead of the service's, from not at all to an hour.
base::Duration TwoDeviceWorld::DrawSkew() {
  if (!Hazardous()) return {};
  static constexpr std::array<base::Duration, 4> kSkews = {base::Duration(), base::seconds(1),
                                                           base::minutes(2), base::hours(1)};
  return kSkews[static_cast<size_t>(Uniform(0, kSkews.size() - 1))];
}

std::string TwoDeviceWorld::DrawName() {
  static constexpr std::array kNames = {"Trip", "Family", "Zürich 2019", "Best of"};
  return std::string(kNames[static_cast<size_t>(Uniform(0, kNames.size() - 1))]) + " " +
         std::to_string(Uniform(1, 99));
}

Phase TwoDeviceWorld::DrawPhase() {
  const int roll = Uniform(1, 10);
  return roll <= 2 ? Phase::kPush : roll <= 4 ? Phase::kPull : Phase::kBoth;
}

void TwoDeviceWorld::Note(std::string line) {
  journal_.push_back(base::Sprintf("%d: ", step_) + line);
}

void TwoDeviceWorld::Fail(std::string text) {
  faults_.push_back(base::Sprintf("step %d: ", step_) + text);
}

std::vector<int64_t> TwoDeviceWorld::SelectHere(std::string_view query) {
  std::vector<int64_t> values;
  auto rows = here_.db().QueryContext(ctx_, query);
  if (!rows) {
    Fail("reading this device's library: " + rows.error().Message());
    return values;
  }
  while (true) {
    auto next = rows->Next();
    if (!next || !*next) break;
    int64_t value = 0;
    if (rows->Scan(value)) values.push_back(value);
  }
  return values;
}

// ---- Stamps ----

base::Time TwoDeviceWorld::ThereNow(Record kind, int64_t id) {
  base::Time now = service_clock_.Now();
  const auto here = here_stamps_.find({kind, id});
  if (here == here_stamps_.end() || now > here->second) return now;
  time_.Jump(here->second.Sub(now) + base::milliseconds(1));
  return service_clock_.Now();
}

void TwoDeviceWorld::WroteHere(Record kind, int64_t id) {
  here_stamps_[{kind, id}] = here_clock_.Now();
}

void TwoDeviceWorld::PassStamp(const base::Time& at) {
  // The service's clock is the one behind.
  if (const base::Time now = service_clock_.Now(); now <= at) {
    time_.Jump(at.Sub(now) + base::milliseconds(1));
  }
}

// ---- Runs ----

base::Result<> TwoDeviceWorld::RunPhase(const base::Context& run_ctx, Phase phase) {
  switch (phase) {
    case Phase::kPush:
      return here_.Push(run_ctx);
    case Phase::kPull:
      return here_.Pull(run_ctx);
    case Phase::kBoth:
      return here_.Sync(run_ctx);
  }
  return base::Ok();
}

bool TwoDeviceWorld::MediaBehindTheService() {
  for (const int64_t local : DirtyMediaHere()) {
    const std::optional<db::Medium> row = here_.repo().FindMediaById(ctx_, local);
    if (!row) continue;
    const bool behind = fake_.With([&](FakeState& s) {
      const auto record = s.media.Get({std::stoll(*row->remote_id), 0});
      return record && record->media.default_fields.version != row->version;
    });
    if (behind) return true;
  }
  return false;
}

std::set<int64_t> TwoDeviceWorld::DirtyMediaHere() {
  const std::vector<int64_t> rows =
      SelectHere("SELECT id FROM media WHERE dirty = 1 AND remote_id IS NOT NULL");
  return std::set<int64_t>(rows.begin(), rows.end());
}

void TwoDeviceWorld::PlainRun() {
  const Phase phase = DrawPhase();
  const std::set<int64_t> sent = DirtyMediaHere();
  const base::Result<> ran = RunPhase(ctx_, phase);
  Note(base::Sprintf("%s: %s", PhaseName(phase), Outcome(ran)));
  CheckAfterRun(phase, ran, /*quiet=*/true, sent);
}

// A run with a fault at its n-th request: a status or a cut connection, the request
// taking effect first or not.
void TwoDeviceWorld::FaultedRun() {
  const Phase phase = DrawPhase();
  const int nth = Uniform(1, kRequestsOfARun);
  Fault fault;
  std::string what;
  if (Chance(50)) {
    fault.status = Chance(50) ? 500 : 503;
    what = std::to_string(fault.status);
  } else {
    fault.drop_connection = true;
    what = "cut connection";
  }
  fault.applied = Chance(40);
  if (fault.applied) what += " after taking effect";
  fake_.With([&](FakeState& s) { s.faults.AddAny(s.faults.Count() + nth, fault); });
  const std::set<int64_t> sent = DirtyMediaHere();
  const base::Result<> ran = RunPhase(ctx_, phase);
  fake_.With([](FakeState& s) { s.faults.Clear(); });
  Note(base::Sprintf("%s with %s at request %d: %s", PhaseName(phase), what, nth, Outcome(ran)));
  CheckAfterRun(phase, ran, /*quiet=*/true, sent);
}

// A run whose n-th request waits on the wire (before or after it takes effect) while
// edits land here or on the other device, or until the run gives up on it.
void TwoDeviceWorld::HeldRun() {
  const Phase phase = DrawPhase();
  const int nth = Uniform(1, kRequestsOfARun);
  const bool applied = Chance(40);
  const int roll = Uniform(1, 10);
  const WhileHeld action = roll <= 5   ? WhileHeld::kEditsHere
                           : roll <= 8 ? WhileHeld::kEditsThere
                                       : WhileHeld::kTimeOut;
  const api::Endpoint* write =
      phase != Phase::kPull && Hazardous() && Chance(35) ? Pick(kPushWrites) : nullptr;
  // The creation of labels made here, which few pushes send, is held more often.
  if (phase != Phase::kPull && Hazardous() && Edits(Kinds::kEverything) && Chance(40)) {
    auto fresh = here_.repo().GetNewLocalSearchLabels(ctx_);
    if (fresh && !fresh->empty()) write = &api::endpoint::kCreateSearchLabels;
  }
  fake_.With([&](FakeState& s) {
    const Fault hold{.applied = applied, .hold = true};
    if (!write) return s.faults.AddAny(s.faults.Count() + nth, hold);
    s.faults.Add(write->method, write->path, s.faults.Count(write->method, write->path) + 1, hold);
  });
  const std::set<int64_t> sent = DirtyMediaHere();
  base::CancellableContext run_ctx = base::WithCancel(ctx_);
  std::atomic<bool> done = false;
  base::Result<> ran;
  std::thread run([&] {
    ran = RunPhase(run_ctx.ctx, phase);
    done = true;
    fake_.WakeHoldWaiters();
  });
  const bool held = fake_.WaitUntilHeld([&] { return done.load(); });
  const std::string line = held ? fake_.HeldRequest() : "";
  const std::string which = write ? base::Sprintf("its next %s %s", write->method, write->path)
                                  : base::Sprintf("request %d (%s)", nth, line);
  Note(base::Sprintf("%s with %s held%s%s", PhaseName(phase), which,
                     applied ? " after taking effect" : "", held ? "" : ": never sent"));
  if (held) {
    switch (action) {
      case WhileHeld::kEditsHere:
        EditsWhileHeld(/*here=*/true, line);
        break;
      case WhileHeld::kEditsThere:
        EditsWhileHeld(/*here=*/false, line);
        break;
      case WhileHeld::kTimeOut:
        Note("the run gives up on it");
        run_ctx.cancel();
        run.join();
        break;
    }
    fake_.ReleaseHold();
  }
  if (run.joinable()) run.join();
  fake_.With([](FakeState& s) { s.faults.Clear(); });
  run_ctx.cancel();
  Note(base::Sprintf("released: %s", Outcome(ran)));
  CheckAfterRun(phase, ran, /*quiet=*/!held || action == WhileHeld::kTimeOut, sent);
  if (held && Edits(Kinds::kEverything) && Chance(50)) ChangeLabelsThereStampedBeforeHere();
}

void TwoDeviceWorld::EditsWhileHeld(bool here, std::string_view held) {
  // A label or person the other device changes while this device's pull of the labels
  // has read the stream and its push of them has not gone yet is overwritten by the push
  // (the service takes their records without a version): then only those with nothing
  // unsent here change.
  const bool settled_only = held.find("search-label") != std::string_view::npos;
  // The creation or update of an album on the wire meets the album's delete.
  const bool album_sent = Hazardous() && here &&
                          (held == "POST /api/v1/collection" || held == "PUT /api/v1/collection");
  const bool label_sent = Hazardous() && here && held == "POST /api/v1/search-label";
  // The push of media on the wire meets a face moved in one it sends.
  const bool media_sent = Hazardous() && here && held == "PUT /api/v1/media/push";
  for (int i = Uniform(1, here ? 3 : 2); i > 0; --i) {
    if (media_sent && Edits(Kinds::kEverything) && Chance(40)) {
      MoveFaceBeingSent(/*there_first=*/Chance(50));
      continue;
    }
    if (label_sent && Edits(Kinds::kEverything) && Chance(60)) {
      EditLabelBeingCreated();
      continue;
    }
    if (album_sent && Edits(Kinds::kMediaAndAlbums) && Chance(60)) {
      EditAlbumHere(/*sent=*/true);
      continue;
    }
    if (Edits(Kinds::kEverything) && Chance(30)) {
      if (!here) {
        if (Hazardous() && Chance(50)) {
          Chance(50) ? EditLabelThere(settled_only) : EditPersonThere(settled_only);
        } else {
          MoveFaceThere();
        }
      } else if (Hazardous() && Chance(30)) {
        IndexLabelsHere();
      } else {
        Chance(50) ? EditLabelHere() : (void)MoveFaceHere();
      }
      continue;
    }
    if (Hazardous() && !here && Edits(Kinds::kMediaAlbumsAndPersons) && Chance(15)) {
      EditPersonThere(settled_only);
      continue;
    }
    const bool album = Edits(Kinds::kMediaAndAlbums) && Chance(35);
    if (here) {
      album ? EditAlbumHere() : (void)EditMediumHere();
    } else {
      album ? EditAlbumThere() : (void)EditMediumThere();
    }
  }
}

void TwoDeviceWorld::GatedRun() {
  const Phase phase = DrawPhase();
  const int nth = Uniform(1, kWritesOfARun);
  const bool kill = Chance(40);
  const std::string_view after =
      kill && Chance(50) ? kFirstHalves[static_cast<size_t>(Uniform(0, kFirstHalves.size() - 1))]
                         : std::string_view();
  // The writes of a push that an edit made just before meets: the faces written into
  // their media's records, while a face of another medium was not pending yet; the
  // service's record of a conflict taken over a row; the answer to an album's update.
  std::string_view before;
  if (!kill && phase != Phase::kPull && Hazardous() && Chance(50)) {
    const bool faces = Edits(Kinds::kEverything);
    if (faces && !SelectHere("SELECT id FROM face_embeddings WHERE dirty = 1 LIMIT 1").empty()) {
      before = "SetFaceEmbeddingMetadata";
    } else if (faces && MediaBehindTheService()) {
      before = "TakeServiceMedium";
    } else if (Edits(Kinds::kMediaAndAlbums) &&
               !SelectHere("SELECT id FROM collection WHERE dirty = 1 AND remote_id IS NOT NULL"
                           " LIMIT 1")
                    .empty()) {
      before = "RecordPushedCollection";
    }
  }
  bool met = false;
  RunGate gate(nth, after, before, [&](std::string_view operation) {
    met = true;
    const std::string name = OperationName(operation);
    if (kill) {
      Note(base::Sprintf("%s killed before %s", PhaseName(phase), name));
      throw Killed{};
    }
    Note(base::Sprintf("%s edited before %s:", PhaseName(phase), name));
    EditsAtGate(operation);
  });
  const std::set<int64_t> sent = DirtyMediaHere();
  here_.repo().SetWriteGate(&gate);
  base::Result<> ran;
  bool killed = false;
  try {
    ran = RunPhase(ctx_, phase);
  } catch (const Killed&) {
    killed = true;
  }
  here_.repo().SetWriteGate(nullptr);
  if (killed) {
    // Whatever the run kept in memory is lost; the library is what it wrote so far.
    faces_lag_ = true;
    here_.Close();
    if (auto opened = here_.Open(); !opened) return Fail("reopening: " + opened.error().Message());
    Note("restart");
    ran = base::Error("killed");
  } else {
    const std::string where = !before.empty() ? "before " + std::string(before)
                              : after.empty() ? base::Sprintf("at write %d", nth)
                                              : "after " + std::string(after);
    Note(base::Sprintf("%s with a gate %s%s: %s", PhaseName(phase), where, met ? "" : " never met",
                       Outcome(ran)));
  }
  CheckAfterRun(phase, ran, /*quiet=*/!met, sent);
}

// Edits of the kind of record the gated operation writes, or of media.
void TwoDeviceWorld::EditsAtGate(std::string_view operation) {
  const auto names = [&](std::string_view word) {
    return operation.find(word) != std::string_view::npos;
  };
  for (int i = Uniform(1, 2); i > 0; --i) {
    const bool matching = Chance(60);
    if (matching && Edits(Kinds::kEverything) && names("TakeServiceMedium")) {
      MoveFaceBeingSent(/*there_first=*/false);
    } else if (matching && Edits(Kinds::kEverything) && names("Face")) {
      // A face moved in a medium whose faces a push has just written into its record,
      // and then the medium edited: the record the push sends next holds neither write.
      const bool written = names("SetFaceEmbeddingMetadata");
      const std::optional<int64_t> moved = MoveFaceHere(/*behind=*/!written);
      if (written && moved) EditMediumHere(*moved);
    } else if (matching && Edits(Kinds::kEverything) && names("Label")) {
      Chance(70) ? EditLabelHere() : IndexLabelsHere();
    } else if (matching && Edits(Kinds::kMediaAlbumsAndPersons) && names("Cluster")) {
      EditPersonHere();
    } else if (matching && Edits(Kinds::kMediaAndAlbums) && names("Collection")) {
      EditAlbumHere(/*sent=*/true);
    } else {
      EditMediumHere();
    }
  }
}

void TwoDeviceWorld::Restart() {
  here_.Close();
  if (auto opened = here_.Open(); !opened) return Fail("reopening: " + opened.error().Message());
  Note("restart");
}

// ---- The schedule ----

void TwoDeviceWorld::Start() {
  fake_.With([&](FakeState& s) { s.clock = &service_clock_; });
  const auto make_persons = [&] {
    fake_.With([&](FakeState& s) {
      for (int i = 0; i < kPersonsAtStart; ++i) MakePersonThere(s);
    });
  };
  // The first media's faces are in the persons made before them.
  const bool faces = Edits(Kinds::kEverything);
  if (faces) make_persons();
  for (int i = 0; i < kMediaAtStart; ++i) UploadThere();
  if (Edits(Kinds::kMediaAlbumsAndPersons) && !faces) make_persons();
  if (auto opened = here_.Open(); !opened) return Fail("opening: " + opened.error().Message());
  // Labels this device made before it first met the service, some of them made by the
  // other device too: its first pull of the labels settles each by the later change.
  if (Hazardous() && faces) {
    for (int i = Uniform(0, 2); i > 0; --i) RaceOnLabel();
  }
  if (auto ran = here_.Sync(ctx_); !ran) {
    return Fail("the first run failed: " + ran.error().Message());
  }
  Note("first sync");
}

void TwoDeviceWorld::Step() {
  ++step_;
  if (Hazardous()) {
    const int roll = Uniform(1, 100);
    if (roll <= 12) return GatedRun();
    if (roll <= 17) return Edits(Kinds::kEverything) && Chance(40) ? RaceOnLabel() : RaceOnMedium();
    if (roll <= 19 && Edits(Kinds::kMediaAlbumsAndPersons)) return RaceOnPerson();
  }
  if (Edits(Kinds::kEverything) && Chance(20)) {
    switch (Uniform(1, 4)) {
      case 1:
        return EditLabelHere();
      case 2:
        return EditLabelThere();
      case 3:
        MoveFaceHere();
        return;
      default:
        return MoveFaceThere();
    }
  }
  if (Edits(Kinds::kMediaAndAlbums) && Chance(25)) {
    return Chance(55) ? EditAlbumHere() : EditAlbumThere();
  }
  if (Edits(Kinds::kMediaAlbumsAndPersons) && Chance(12)) {
    return Chance(50) ? EditPersonHere() : EditPersonThere();
  }
  const int roll = Uniform(1, 100);
  if (roll <= 28) return (void)EditMediumHere();
  if (roll <= 50) return (void)EditMediumThere();
  if (roll <= 54) return UploadThere();
  if (roll <= 70) return PlainRun();
  if (roll <= 84) return FaultedRun();
  if (roll <= 96) return HeldRun();
  return Restart();
}

void TwoDeviceWorld::CleanEnd() {
  fake_.With([](FakeState& s) { s.faults.Clear(); });
  // A second run sends what conflicts of the first left for the next push: a push the
  // service refused as outdated goes through once the pull brought the service's version.
  for (int run = 1; run <= 2; ++run) {
    const base::Result<> ran = here_.Sync(ctx_);
    Note(base::Sprintf("clean sync %d: %s", run, Outcome(ran)));
    if (!ran && run == 2) return Fail("the clean run failed: " + ran.error().Message());
    if (ran && !HoldsChangesOfMedia() && !HoldsChangesOfAlbums() && !HoldsChangesOfPersons() &&
        !HoldsChangesOfLabels()) {
      break;
    }
  }
  CompareMedia();
  if (Edits(Kinds::kMediaAndAlbums)) {
    CompareAlbums();
    CompareMemberships();
  }
  if (Edits(Kinds::kMediaAlbumsAndPersons)) ComparePersons();
  if (Edits(Kinds::kEverything)) {
    CompareLabels();
    CompareLabelsOfMedia();
  }
}

}  // namespace brendolax::sync::testing
