// The inside of a TwoDeviceRun (two_device_run.h): the two devices, the model, the
// drawing of steps and their journal. The steps of each kind of record live in a file of
// their own (media_steps.cpp, album_steps.cpp, person_steps.cpp, label_steps.cpp,
// face_steps.cpp); the runs, faults, holds, gates and restarts in two_device_world.cpp,
// the checks after each run in run_checks.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/api/media_metadata.h"
#include "core/api/testing/other_device.h"
#include "core/api/testing/stateful_fake.h"
#include "core/base/context.h"
#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/sync/testing/device_clocks.h"
#include "core/sync/testing/medium_content.h"
#include "core/sync/testing/person_model.h"
#include "core/sync/testing/record_contents.h"
#include "core/sync/testing/record_model.h"
#include "core/sync/testing/sync_device.h"
#include "core/sync/testing/two_device_run.h"

namespace brendolax::sync::testing {

// The edits of a medium, made here or by the other device.
enum class Edit { kLike, kHide, kTrash, kRestore, kDelete, kDescription, kCaptureTime, kGps };
// The edits of an album and of its members.
enum class AlbumEdit { kCreate, kRename, kCover, kDelete, kAdd, kRemove };

// The values an edit writes, drawn before it is made.
struct EditValues {
  std::string description;
  base::Time ts;
  std::optional<api::GpsCoordinates> gps;
};

// Which streams a run takes: the push of local changes, the pull, or both in the
// program's order.
enum class Phase { kPush, kPull, kBoth };

// The kinds of record whose changes both sides stamp.
enum class Record { kMedium, kAlbum, kPerson, kLabel };

class TwoDeviceWorld {
 public:
  TwoDeviceWorld(uint64_t seed, Kinds kinds, Hazards hazards, api::testing::StatefulFake& fake);

  bool Edits(Kinds kinds) const { return kinds_ >= kinds; }
  bool Hazardous() const { return hazards_ == Hazards::kAll; }

  void Start();
  void Step();
  void CleanEnd();

  const std::vector<std::string>& journal() const { return journal_; }
  const std::vector<std::string>& faults() const { return faults_; }

 private:
  // An album as the model knows it: its row here and its record on the service, each
  // once known.
  struct Album {
    int64_t local = 0;
    int64_t remote = 0;
  };
  // A membership by album (the model's id) and medium (its service id).
  using MembershipKey = std::pair<int64_t, int64_t>;
  // A label as the model knows it: its text names it on both sides, once.
  struct Label {
    int64_t type = 0;
    std::string text;
    bool loose = false;  // made without a medium: only such a label is deleted here
  };

  // ---- Drawing and the journal ----
  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Chance(int percent) { return Uniform(1, 100) <= percent; }
  template <class T>
  const T& Pick(const std::vector<T>& from) {
    return from[static_cast<size_t>(Uniform(0, static_cast<int>(from.size()) - 1))];
  }
  EditValues DrawValues();
  base::Duration DrawSkew();
  Edit DrawEdit(const MediumContent& c);
  std::string DrawName();
  Phase DrawPhase();
  void Note(std::string line);
  void Fail(std::string text);
  // The integers `query` selects from this device's library, in order.
  std::vector<int64_t> SelectHere(std::string_view query);

  // ---- Stamps ----
  // The service's time for a change of the other device to `id`, after every change this
  // device made of it: so the later change in time is the later one in fact, but where
  // two changes race on purpose.
  base::Time ThereNow(Record kind, int64_t id);
  // Notes that this device has just changed `id`.
  void WroteHere(Record kind, int64_t id);
  // Moves the time past `at` for both devices: a stamp drawn on purpose is never later
  // than a change that follows it.
  void PassStamp(const base::Time& at);

  // ---- Media (media_steps.cpp) ----
  // An edit of a medium shown or trashed here: of row `local` when given; the service id
  // of the medium, once the edit is made.
  std::optional<int64_t> EditMediumHere(std::optional<int64_t> local = std::nullopt);
  base::Result<> EditRow(const db::Medium& row, Edit edit, const EditValues& v);
  // An edit of the other device: of medium `id` and stamped `at` (or just after the
  // service's newest change), when given; the time of the change, once it is made.
  std::optional<base::Time> EditMediumThere(std::optional<int64_t> id = std::nullopt,
                                            std::optional<base::Time> at = std::nullopt);
  // An edit here and one of the other device, of the same medium, before either side
  // hears of the other's: stamped at the same time, or a moment apart either way.
  void RaceOnMedium();
  void UploadThere();
  // `record` changed to hold `content`, its metadata sealed again under its key.
  void Seal(api::MediaWithKey& record, const MediumContent& content);
  bool HoldsChangesOfMedia();
  void CompareMedia();
  // After a run: each side holds of every medium what a write at or after its own last
  // one gave it.
  void CheckMediaHeld();
  // After a run that pulled the whole stream while nothing else changed: every medium
  // here holds what the model says (a row still dirty on the service's version), and a
  // clean row what the service holds. After a push alone, the media it sent.
  void CheckMediaSettled(Phase phase, const std::set<int64_t>& sent);
  // What `side` holds of medium `id` before `step` ("an edit"), if a write at or after its
  // own last one gave it; nothing after failing the run.
  std::optional<MediumContent> HeldBefore(int64_t id, Side side, base::Result<MediumContent> held,
                                          std::string_view step);
  // The content of a row with the persons of its faces as this library holds them (for a
  // medium not shown, and one restored here and not pulled since, as its record holds them).
  base::Result<MediumContent> ContentHere(const db::Medium& row);
  // The content of a row as its next push sends it: its record with the faces moved here
  // since the push last wrote them into it. An edit changes this: between the writes of
  // a pulled page the library may still show the faces of the record before.
  base::Result<MediumContent> RecordHere(const db::Medium& row);
  // Whether two contents hold the same once every face's person is followed to the one
  // the merges that stand took it into; a medium not shown (trashed, deleted) shows no
  // faces.
  bool SameMedium(const MediumContent& a, const MediumContent& b) const;

  // ---- Albums and their members (album_steps.cpp) ----
  // With `sent`, of an album holding a change not sent yet, most likely its delete: one
  // whose push may be on the wire.
  void EditAlbumHere(bool sent = false);
  void EditAlbumThere();
  AlbumEdit DrawAlbumEdit(bool members, bool others);
  base::Result<> AddHere(int64_t album, int64_t medium);
  base::Result<> RemoveHere(int64_t album, int64_t medium);
  // A membership's write: `medium` is the service id, `album` the model's.
  void WroteMembership(int64_t album, int64_t medium, Side side, bool member);
  // Both ids of the album as far as they are known now.
  Album Locate(int64_t album);
  std::optional<AlbumContent> AlbumHere(int64_t local);
  std::optional<AlbumContent> AlbumThere(api::testing::FakeState& s, int64_t remote);
  bool HoldsChangesOfAlbums();
  void CompareAlbums();
  void CompareMemberships();
  void CheckAlbumsHeld();
  // Whether an album holds what a write gave it: a cover whose medium is deleted stays on
  // the row until the row of the medium goes.
  bool SameAlbum(const AlbumContent& held, AlbumContent written) const;

  // ---- Persons (person_steps.cpp) ----
  std::string DrawPersonName();
  void MakePersonThere(api::testing::FakeState& s);
  // The service ids of the persons active on the service.
  std::vector<int64_t> PersonsThere(api::testing::FakeState& s);
  void EditPersonHere();
  // With `settled_only`, of persons whose rows here hold nothing unsent.
  void EditPersonThere(bool settled_only = false);
  // A change of a person here and one of the other device, racing as RaceOnMedium's.
  void RaceOnPerson();
  std::optional<PersonContent> PersonHere(int64_t remote);
  std::optional<PersonContent> PersonThere(api::testing::FakeState& s, int64_t remote);
  bool HoldsChangesOfPersons();
  void ComparePersons();
  void CheckPersonsHeld();

  // ---- Labels and the labels of media (label_steps.cpp) ----
  void EditLabelHere();
  // With `settled_only`, of labels whose rows here hold nothing unsent.
  void EditLabelThere(bool settled_only = false);
  // A label found on a medium by indexing here, and the labels found so far written into
  // the records of their media, as the push does before it sends the media.
  void IndexLabelsHere();
  // A change of a label here and one of the other device, racing as RaceOnMedium's.
  void RaceOnLabel();
  void EditLabelBeingCreated();
  // After a held run: the other device changes the labels holding a change not sent yet
  // here, stamped before that change.
  void ChangeLabelsThereStampedBeforeHere();
  // A label new to both sides, in the model.
  int64_t NewLabel(Side side, const LabelContent& content, bool loose);
  LabelContent DrawLabel();
  // The model's id of the label with `text`; 0 for one nobody made.
  int64_t LabelOfText(const std::string& text) const;
  // The label's row here, whatever its state, and the time of its last change.
  std::optional<db::SearchLabel> LabelRowHere(int64_t label);
  std::optional<base::Time> LabelTimeHere(int64_t row);
  std::optional<LabelContent> LabelHere(int64_t label);
  // The label's active record on the service, with its id; a second one fails the run.
  std::optional<std::pair<int64_t, LabelContent>> LabelThere(api::testing::FakeState& s,
                                                             int64_t label);
  // The labels active here or there that the step may pick, loose or not.
  std::vector<int64_t> LabelsHere(bool loose);
  std::vector<int64_t> LabelsThere(api::testing::FakeState& s, bool loose);
  bool HoldsChangesOfLabels();
  void CompareLabels();
  void CompareLabelsOfMedia();
  void CheckLabelsHeld();

  // ---- Faces (face_steps.cpp) ----
  // The faces an upload of the other device finds, each in one of the persons it knows.
  void DrawFaces(api::testing::FakeState& s, api::MediaMetaData& meta, MediumContent& content);
  // With `behind`, of a face whose person is not yet the one its medium's record names
  // (when there is one): one that a pull is about to write; with `of`, of that medium row
  // (when it has faces). The row of the face's medium, once the face is moved.
  std::optional<int64_t> MoveFaceHere(bool behind = false, std::optional<int64_t> of = {});
  // While a push of media is on the wire: a face moves here of a medium the push sends,
  // with `there_first` after the other device changed the medium.
  void MoveFaceBeingSent(bool there_first);
  void MoveFaceThere();
  // The service id of the person of each face of medium row `local` (with `pending`, of
  // each face moved here since the push last wrote it into the record); -1 for a person
  // not on the service.
  base::Result<std::map<int64_t, int64_t>> FacesHere(int64_t local, bool pending = false);
  bool PersonHasFacesHere(int64_t person_row);

  // ---- Runs, faults, holds, gates, kills, restarts (two_device_world.cpp) ----
  base::Result<> RunPhase(const base::Context& run_ctx, Phase phase);
  void PlainRun();
  void FaultedRun();
  void HeldRun();
  // The other device's edits while `held` (a request line) is on the wire.
  void EditsWhileHeld(bool here, std::string_view held = "");
  // A run that meets a gate at one of its writes: edits here land there, between what the
  // run read and what it writes, or the program is killed there.
  void GatedRun();
  void EditsAtGate(std::string_view operation);
  void Restart();
  // The checks after every run; `quiet` when nothing but the run changed a record, and
  // `sent` the rows dirty before it.
  void CheckAfterRun(Phase phase, const base::Result<>& ran, bool quiet,
                     const std::set<int64_t>& sent);
  std::set<int64_t> DirtyMediaHere();
  // Whether a medium holding a change here is on an older version than the service's.
  bool MediaBehindTheService();

  const base::Context ctx_ = base::Context::Background();
  const Kinds kinds_;
  const Hazards hazards_;
  std::mt19937_64 rng_;
  base::testing::TempFolder folder_;
  WorldTime time_;
  DeviceClock service_clock_{time_};
  DeviceClock here_clock_;
  // Upper bounds of the stamps of the changes this device made, by record.
  std::map<std::pair<Record, int64_t>, base::Time> here_stamps_;
  base::LogCapture log_{base::kLevelWarn};
  api::testing::StatefulFake& fake_;
  api::testing::OtherDevice there_;
  SyncDevice here_;
  RecordModel<MediumContent> media_;
  // An album's delete goes to the service without a version.
  RecordModel<AlbumContent> albums_{/*deletes_are_final=*/true};
  std::map<int64_t, Album> album_ids_;  // by the model's id
  int64_t next_album_ = 1;
  RecordModel<MembershipContent> memberships_;
  std::map<int64_t, MembershipKey> membership_keys_;  // the model's ids of memberships
  std::map<MembershipKey, int64_t> membership_ids_;
  PersonModel persons_;  // by service id
  RecordModel<LabelContent> labels_;
  std::map<int64_t, Label> label_names_;  // by the model's id
  int64_t next_label_ = 1;
  // The labels each medium (by service id) was given on either side: a label found on a
  // medium stays on it, whichever record of the medium wins.
  std::map<int64_t, std::set<int64_t>> labels_of_media_;
  int64_t next_face_ = 1;
  // Rows of media restored here: the library gives a medium it met in the trash its
  // record's faces only with a later pull, and until then no face of it is moved here.
  std::set<int64_t> restored_here_;
  // Labels the other device deleted while media carried them: this device keeps such a
  // label while a medium here carries it.
  std::set<int64_t> deleted_while_carried_;
  // Since a kill and until the next pull: a pulled page's rows may show their records
  // with the faces from before, which the page brings again.
  bool faces_lag_ = false;
  std::vector<std::string> journal_;
  std::vector<std::string> faults_;
  int step_ = 0;
};

}  // namespace brendolax::sync::testing
