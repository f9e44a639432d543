// The steps of a TwoDeviceRun that edit media, here as the library's media actions and
// metadata edits make them and on the other device as it writes them to the service, and
// the comparison of every medium at the end.
#include <array>

#include "core/base/format.h"
#include "core/db/repo/repo_types.h"
#include "core/sync/testing/two_device_world.h"

namespace brendolax::sync::testing {

namespace {

using api::testing::FakeState;

// The pool DrawEdit goes through. kDelete stands here too but is passed over there, as it is drawn
// by a chance of its own.
constexpr std::array kEdits = {Edit::kLike,        Edit::kHide,   Edit::kTrash,
                               Edit::kRestore,     Edit::kDelete, Edit::kDescription,
                               Edit::kCaptureTime, Edit::kGps};

std::string_view EditName(Edit edit) {
  switch (edit) {
    case Edit::kLike:
      return "like";
    case Edit::kHide:
      return "hide";
    case Edit::kTrash:
      return "trash";
    case Edit::kRestore:
      return "restore";
    case Edit::kDelete:
      return "delete";
    case Edit::kDescription:
      return "description";
    case Edit::kCaptureTime:
      return "capture time";
    case Edit::kGps:
      return "gps";
  }
  return "";
}

// Only trash and restore depend on the status, so like, hide, description, capture time and gps
// are open to a medium in any state.
bool Applies(Edit edit, const MediumContent& c) {
  switch (edit) {
    case Edit::kTrash:
      return c.status == api::MediaStatus::kUploaded;
    case Edit::kRestore:
      return c.status == api::MediaStatus::kTrashed;
    default:
      return true;
  }
}

// The model's side of an edit: it works on its own copy and leaves whatever the edit doesn't
// touch, faces included, as it was. EditMediumHere holds the row that EditRow leaves against this
// result, so the two switches must agree. Like and hide are flips, so the result depends on the
// content passed in.
MediumContent Edited(MediumContent c, Edit edit, const EditValues& v) {
  switch (edit) {
    case Edit::kLike:
      c.liked = !c.liked;
      break;
    case Edit::kHide:
      c.hidden = !c.hidden;
      break;
    case Edit::kTrash:
      c.status = api::MediaStatus::kTrashed;
      break;
    case Edit::kRestore:
      c.status = api::MediaStatus::kUploaded;
      break;
    case Edit::kDelete:
      c.status = api::MediaStatus::kDeleted;
      break;
    case Edit::kDescription:
      c.meta.description = v.description;
      break;
    case Edit::kCaptureTime:
      c.meta.timestamp = v.ts;
      break;
    case Edit::kGps:
      c.meta.gps_coords = v.gps;
      break;
  }
  return c;
}

}  // namespace

// A delete now and then: each ends a medium's story.
Edit TwoDeviceWorld::DrawEdit(const MediumContent& c) {
  if (Chance(6)) return Edit::kDelete;
  // Never empty at the Pick: an uploaded medium leaves six candidates (trash but not restore), a
  // trashed one six as well (restore but not trash), and any other status five.
  std::vector<Edit> edits;
  for (Edit e : kEdits) {
    if (e != Edit::kDelete && Applies(e, c)) edits.push_back(e);
  }
  return Pick(edits);
}

// Makes one edit in this device's database, tells media_ what should come of it, then reads the
// row back to check. Here `only` is a local row id, while the returned id is the service's.
// Nothing is returned when there was nothing to edit or a check failed, and the caller must then
// stop.
std::optional<int64_t> TwoDeviceWorld::EditMediumHere(std::optional<int64_t> only) {
  int64_t local = 0;
  if (only) {
    local = *only;
  } else {
    // Only rows with a service id qualify, since the id parsed from remote_id is the key for
    // media_ and for the service's record. The fixed order makes the same draw pick the same row.
    const std::vector<int64_t> ids = SelectHere(
        "SELECT id FROM media WHERE remote_id IS NOT NULL AND state IN (1, 2) ORDER BY id");
    if (ids.empty()) {
      Note("here: nothing to edit");
      return std::nullopt;
    }
    local = Pick(ids);
  }
  std::optional<db::Medium> row = here_.repo().FindMediaById(ctx_, local);
  if (!row) {
    Fail(base::Sprintf("medium %d went away", local));
    return std::nullopt;
  }
  const int64_t id = std::stoll(*row->remote_id);
  // The edit builds on what the row holds now, so that content must first be one the recorded
  // writes allow. Otherwise an earlier sync error would be carried into the new expectation.
  const std::optional<MediumContent> before =
      HeldBefore(id, Side::kHere, RecordHere(*row), "an edit");
  if (!before) return std::nullopt;
  const Edit edit = DrawEdit(*before);
  // Drawn whatever the edit is, though only description, capture time and gps read them.
  const EditValues values = DrawValues();
  const MediumContent expected = Edited(*before, edit, values);
  // The clock stands at the row's last stamp, as a coarse one does between two edits of
  // one tick: an edit made while a run is on the wire then carries the time the run read.
  // Only while no change of the other device is stamped later, which the later change in
  // fact must stay.
  const bool stands = Hazardous() && row->updated_at && Chance(30) && fake_.With([&](FakeState& s) {
    const auto record = s.media.Get({id, 0});
    return record && record->media.default_fields.updated_at <= *row->updated_at;
  });
  if (stands) here_clock_.Stand(*row->updated_at);
  const base::Result<> made = EditRow(*row, edit, values);
  // Set going again before the result is looked at, so that a failed edit doesn't return with the
  // clock still standing.
  here_clock_.Go();
  if (!made) {
    Fail(base::Sprintf("%s of medium %d: %s", EditName(edit), id, made.error().Message()));
    return std::nullopt;
  }
  WroteHere(Record::kMedium, id);
  Note(base::Sprintf("here %s %d%s -> %s", EditName(edit), id, stands ? " at its last stamp" : "",
                     expected.String()));
  media_.Wrote(id, Side::kHere, expected, edit == Edit::kDelete);
  // Holds local row ids, not service ids. ContentHere goes by the record's faces for these rows
  // until the library's own agree with them.
  if (edit == Edit::kRestore) restored_here_.insert(local);
  std::optional<db::Medium> after = here_.repo().FindMediaById(ctx_, local);
  // A deleted medium must still have its row at this point: a missing row turns into the error
  // "gone" and fails the step, for a delete as for any other edit.
  auto content = after ? RecordHere(*after) : base::Result<MediumContent>(base::Error("gone"));
  if (!content || !SameMedium(*content, expected)) {
    Fail(base::Sprintf("the %s of medium %d left\n    %s\n  instead of\n    %s", EditName(edit), id,
                       content ? content->String() : content.error().Message(), expected.String()));
    return std::nullopt;
  }
  return id;
}

// The edit as the library's media actions and metadata edits make it.
base::Result<> TwoDeviceWorld::EditRow(const db::Medium& row, Edit edit, const EditValues& v) {
  db::Repo& repo = here_.repo();
  const std::vector<int64_t> ids = {row.id};
  switch (edit) {
    case Edit::kLike:
      // The new value is worked out from the row as it was read before the edit, the same one
      // Edited flipped, so both sides turn the same way.
      return repo.BulkUpdateMedia(ctx_, db::BulkMediaColumn::kLiked, row.liked == 1 ? 0 : 1, ids);
    case Edit::kHide:
      return repo.BulkUpdateMedia(ctx_, db::BulkMediaColumn::kHidden, row.hidden == 1 ? 0 : 1, ids);
    case Edit::kTrash:
      return repo.BulkUpdateMedia(ctx_, db::BulkMediaColumn::kState, db::kUploadStateTrashed, ids);
    case Edit::kRestore:
      return repo.UntrashMediaBulk(ctx_, ids, db::kUploadStatePending, db::kUploadStateUploaded);
    // Written as a whole row, so the dirty mark and the stamp are set by hand. The stamp comes
    // from here_clock_, which may be standing at the row's last stamp, and then the tombstone
    // carries that same time.
    case Edit::kDelete: {
      db::Medium tombstone = row;
      tombstone.state = db::kUploadStateTombstone;
      tombstone.dirty = 1;
      tombstone.updated_at = here_clock_.Now().UTC();
      return repo.UpdateMediaItem(ctx_, tombstone);
    }
    case Edit::kDescription:
      return repo.SetDescription(ctx_, row.id, v.description);
    case Edit::kCaptureTime:
      return repo.SetTimestamp(ctx_, row.id, v.ts);
    case Edit::kGps:
      return repo.SetGPS(ctx_, row.id, v.gps);
  }
  return base::Ok();
}

// The counterpart of EditMediumHere on the service's records. Here `only` is a service id, and
// `at` sets the time of the change in place of the drawn one. It returns the stamp the service
// stored, and does its picking, checking and writing within one With call.
std::optional<base::Time> TwoDeviceWorld::EditMediumThere(std::optional<int64_t> only,
                                                          std::optional<base::Time> at) {
  return fake_.With([&](FakeState& s) -> std::optional<base::Time> {
    std::vector<int64_t> ids;
    for (const api::MediaWithKey& m : s.media.All()) {
      if (m.media.default_fields.status != api::MediaStatus::kDeleted) {
        ids.push_back(m.media.default_fields.id.Value());
      }
    }
    // A medium asked for by id but deleted on the service, or not there at all, leaves the list
    // empty and ends as nothing to edit.
    if (only) ids = std::ranges::count(ids, *only) ? std::vector{*only} : std::vector<int64_t>();
    if (ids.empty()) {
      Note("there: nothing to edit");
      return std::nullopt;
    }
    const int64_t id = Pick(ids);
    api::MediaWithKey record = *s.media.Get({id, 0});
    const std::optional<MediumContent> before =
        HeldBefore(id, Side::kThere, ContentOfRecord(record, there_), "an edit");
    if (!before) return std::nullopt;
    // The other device deletes for good: its trash emptied.
    const Edit edit = DrawEdit(*before);
    const MediumContent expected = Edited(*before, edit, DrawValues());
    Seal(record, expected);
    s.now = at.value_or(ThereNow(Record::kMedium, id));
    // Taken from the record Put gives back, so callers compare with the time really stored and not
    // with the one asked for.
    const base::Time stamped =
        s.media.Put(std::move(record), s.now).media.default_fields.updated_at;
    Note(base::Sprintf("there %s %d -> %s", EditName(edit), id, expected.String()));
    media_.Wrote(id, Side::kThere, expected, edit == Edit::kDelete);
    return stamped;
  });
}

// The edit here has to come first, because its stamp is the base for the other device's time.
// Nothing is synced in between, so both changes are still to meet.
void TwoDeviceWorld::RaceOnMedium() {
  // A medium with nothing unsent here, whose next edit here meets the other device's.
  const std::vector<int64_t> rows = SelectHere(
      "SELECT id FROM media WHERE remote_id IS NOT NULL AND state IN (1, 2) AND dirty = 0"
      " ORDER BY id");
  if (rows.empty()) return Note("race: no medium settled here");
  Note("race:");
  const int64_t local = Pick(rows);
  const std::optional<int64_t> id = EditMediumHere(local);
  const std::optional<db::Medium> row = here_.repo().FindMediaById(ctx_, local);
  if (!id || !row || !row->updated_at) return;
  // The other device's change at the same time as this one, or a moment before or after.
  static constexpr std::array<int64_t, 6> kApartMs = {0, 0, -1, 1, -1000, 1000};
  const base::Time here_at = *row->updated_at;
  // With the row stamped at 10000 ms, the offsets give 9000, 9999, 10000, 10001 or 11000. Zero
  // stands twice in the list, which makes an exact tie twice as likely as any other offset.
  const std::optional<base::Time> there_at =
      EditMediumThere(*id, here_at.Add(base::milliseconds(kApartMs[Uniform(0, 5)])));
  if (!there_at) return;
  PassStamp(*there_at);
  // Of two changes at the same time, the one made here wins.
  if (*there_at <= here_at) media_.Raced(*id);
}

// Puts a new medium straight into the service as the other device's upload, with its membership of
// the default collection, and records it as a write from there. This device learns of it only by
// syncing.
void TwoDeviceWorld::UploadThere() {
  api::MediaMetaData meta;
  meta.name = base::Sprintf("IMG_%04d.jpg", Uniform(0, 9999));
  meta.file_size = 1000;
  meta.width = 4;
  meta.height = 3;
  meta.timestamp = DrawValues().ts;
  // Twenty copies of one drawn byte: the length of a SHA-1 hash, but with only 256 different
  // values, so two uploads may share one.
  meta.sha1_hash = crypto::Bytes(20, static_cast<uint8_t>(Uniform(0, 255)));
  fake_.With([&](FakeState& s) {
    MediumContent content{.meta = meta};
    // Must come before the record is built from meta and before content is noted in media_, as it
    // is handed both.
    if (Edits(Kinds::kEverything)) DrawFaces(s, meta, content);
    s.now = service_clock_.Now();
    const api::ID id = s.NewId();
    s.media.Put(there_.Medium(meta, id), s.now);
    s.memberships.Put({.media_id = id, .collection_id = s.account.default_collection_id}, s.now);
    Note(base::Sprintf("there upload %d -> %s", id.Value(), content.String()));
    media_.Wrote(id.Value(), Side::kThere, content);
  });
}

// Rewrites the record in place to hold the given content. The metadata is opened and sealed again
// with the medium's own key, while status, liked and hidden are plain fields beside it.
void TwoDeviceWorld::Seal(api::MediaWithKey& record, const MediumContent& content) {
  const crypto::Bytes key = there_.MediumKey(record);
  api::MediaMetaData meta = there_.MetaData(record.media, key);
  const std::vector<api::ID> labels = meta.search_labels;
  std::vector<api::FaceEmbedding> faces = meta.face_embeddings;
  for (api::FaceEmbedding& face : faces) {
    // Only faces the content names change person. If the record has face a with 7 and b with 8,
    // and the content says a is 9, the result is a with 9 and b still with 8.
    if (const auto person = content.faces.find(face.id); person != content.faces.end()) {
      face.cluster_id = api::ID(person->second);
    }
  }
  // This replaces the whole metadata, labels and faces with it, which is why both were copied out
  // above and are put back below.
  meta = content.meta;
  meta.search_labels = labels;
  meta.face_embeddings = faces;
  record.media.cry_meta = there_.SealMetaData(meta, key);
  record.media.default_fields.status = content.status;
  record.media.liked = content.liked;
  record.media.hidden = content.hidden;
}

bool TwoDeviceWorld::HoldsChangesOfMedia() {
  auto modified = here_.repo().GetLocallyModifiedMedia(ctx_);
  // A failed query counts as holding changes, so an error is not taken for a device with nothing
  // left to send.
  return !modified || !modified->empty();
}

// Indexes both sides by service id, reporting ids media_ doesn't know on the way, then holds each
// medium media_ does know against its expected content. It goes on after a failure, so one run
// reports all the media that differ.
void TwoDeviceWorld::CompareMedia() {
  std::map<int64_t, db::Medium> rows;  // by service id
  for (const int64_t local : SelectHere("SELECT id FROM media ORDER BY id")) {
    std::optional<db::Medium> row = here_.repo().FindMediaById(ctx_, local);
    if (!row) continue;
    if (!row->remote_id) {
      Fail(base::Sprintf("this device holds row %d without a service id", local));
      continue;
    }
    const int64_t id = std::stoll(*row->remote_id);
    if (!media_.Knows(id))
      Fail(base::Sprintf("this device holds medium %d, which nobody made", id));
    if (!rows.emplace(id, *row).second)
      Fail(base::Sprintf("this device holds medium %d twice", id));
  }
  std::map<int64_t, api::MediaWithKey> served;
  for (const api::MediaWithKey& r : fake_.With([](FakeState& s) { return s.media.All(); })) {
    const int64_t id = r.media.default_fields.id.Value();
    if (!media_.Knows(id))
      Fail(base::Sprintf("the service holds medium %d, which nobody made", id));
    served.emplace(id, r);
  }
  for (const int64_t id : media_.Ids()) {
    // No value means the medium should be gone. Both texts then start empty, and any row found
    // here, a leftover tombstone too, fills in its content and fails.
    const std::optional<MediumContent> expected = media_.Expected(id);
    // Empty when the side holds what it should.
    std::string here = expected ? "gone" : "";
    if (const auto row = rows.find(id); row != rows.end()) {
      auto content = ContentHere(row->second);
      here = content ? content->String() : content.error().Message();
      if (content && expected && SameMedium(*content, *expected)) here.clear();
      // Added even when the content matched, so a row with an unsent change fails the comparison.
      if (row->second.dirty == 1) here += " (still dirty)";
    }
    std::string there = expected ? "gone" : "";
    // A record the service keeps with status deleted counts as absent: right when the medium
    // should be gone, and reported as "gone" when it should not.
    if (const auto record = served.find(id);
        record != served.end() &&
        record->second.media.default_fields.status != api::MediaStatus::kDeleted) {
      auto content = ContentOfRecord(record->second, there_);
      there = content ? content->String() : content.error().Message();
      if (content && expected && SameMedium(*content, *expected)) there.clear();
    }
    if (here.empty() && there.empty()) continue;
    Fail(base::Sprintf("medium %d should be\n    %s\n  here: %s\n  service: %s\n  writes:\n%s", id,
                       expected ? expected->String() : "gone", here.empty() ? "as it should" : here,
                       there.empty() ? "as it should" : there, media_.History(id)));
  }
}

// The gate before an edit: hands the content back if media_ allows this side to hold it, and
// otherwise fails with the medium's history. A content that couldn't be read fails here too, so
// callers can pass the result unchecked.
std::optional<MediumContent> TwoDeviceWorld::HeldBefore(int64_t id, Side side,
                                                        base::Result<MediumContent> held,
                                                        std::string_view step) {
  if (!held) {
    Fail(held.error().Message());
    return std::nullopt;
  }
  if (media_.MayHold(id, side, *held,
                     [&](const auto& a, const auto& b) { return SameMedium(a, b); })) {
    return *std::move(held);
  }
  Fail(
      base::Sprintf("before %s %s holds of medium %d\n    %s\n  which no write at or after %s "
                    "last one gave it:\n%s",
                    step, side == Side::kHere ? "this device" : "the service", id, held->String(),
                    side == Side::kHere ? "its own" : "the other device's", media_.History(id)));
  return std::nullopt;
}

// The row's content with this device's pending face moves laid over it. The row must have a
// service id, which is parsed below without a check.
base::Result<MediumContent> TwoDeviceWorld::RecordHere(const db::Medium& row) {
  MediumContent content = BX_TRY(ContentOfRow(row));
  // A record later than this device's last change of the medium, which a pull took, ends
  // the moves made before it: the pull is about to put their faces where it says.
  const auto mine = here_stamps_.find({Record::kMedium, std::stoll(*row.remote_id)});
  // With an own stamp of 500, a row stamped 700 is returned as it is, while one stamped 500, or
  // without a stamp, gets the pending moves.
  if (mine == here_stamps_.end() || (row.updated_at && *row.updated_at > mine->second)) {
    return content;
  }
  for (const auto& [face, person] : BX_TRY(FacesHere(row.id, /*pending=*/true))) {
    content.faces[face] = person;
  }
  return content;
}

// What this device shows, for the final comparison: the record, but with the faces the library
// keeps. RecordHere alone would miss a library whose faces differ from the record.
base::Result<MediumContent> TwoDeviceWorld::ContentHere(const db::Medium& row) {
  MediumContent content = BX_TRY(RecordHere(row));
  // The library keeps the faces of shown media only: those of a medium not shown, or
  // restored here and not pulled since, are its record's.
  if (content.status != api::MediaStatus::kUploaded) return content;
  MediumContent library = content;
  library.faces = BX_TRY(FacesHere(row.id));
  if (!restored_here_.contains(row.id)) return library;
  // Once the library's faces agree with the record the exception ends, and later calls go by the
  // library's faces again. Calling this can therefore change restored_here_.
  if (SameMedium(library, content)) restored_here_.erase(row.id);
  return content;
}

// Compares as a user would see it. Faces count only for uploaded media, so two trashed copies with
// different faces are the same. Persons are first replaced by their survivor: if that of 5 is 3, a
// face given to 5 matches one given to 3.
bool TwoDeviceWorld::SameMedium(const MediumContent& a, const MediumContent& b) const {
  const auto shown = [&](MediumContent c) {
    if (c.status != api::MediaStatus::kUploaded) c.faces.clear();
    for (auto& [face, person] : c.faces) person = persons_.Survivor(person);
    return c;
  };
  return shown(a) == shown(b);
}

}  // namespace brendolax::sync::testing
