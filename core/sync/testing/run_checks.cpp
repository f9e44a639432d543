// The checks of a TwoDeviceRun after every run: each side holds of every record what a
// write at or after its own last one gave it, and a run that pulled everything while
// nothing else changed leaves every medium as the model says, an edit kept here on the
// service's version so that the next push goes through.
#include "core/base/format.h"
#include "core/sync/testing/two_device_world.h"

namespace brendolax::sync::testing {

namespace {

using api::testing::FakeState;

std::string NotHeld(std::string_view kind, int64_t id, Side side, const std::string& held,
                    const std::string& history) {
  const bool here = side == Side::kHere;
  return base::Sprintf(
      "after the run %s holds of %s %d\n    %s\n  which no write at or after %s last one gave "
      "it:\n%s",
      here ? "this device" : "the service", kind, id, held, here ? "its own" : "the other device's",
      history);
}

}  // namespace

// The held checks run after failed runs as well, because a side must hold some permitted write
// even then. The settled check needs a run that succeeded with nothing else changing, as only then
// is one exact outcome due. `sent` holds local row ids, not service ids.
void TwoDeviceWorld::CheckAfterRun(Phase phase, const base::Result<>& ran, bool quiet,
                                   const std::set<int64_t>& sent) {
  if (!faults_.empty()) return;
  // This must come before CheckMediaHeld, which picks its way of reading a row by the flag. A
  // failed run or a push leaves the flag as it was.
  if (ran && phase != Phase::kPush) faces_lag_ = false;
  CheckMediaHeld();
  if (Edits(Kinds::kMediaAndAlbums)) CheckAlbumsHeld();
  if (Edits(Kinds::kMediaAlbumsAndPersons)) CheckPersonsHeld();
  if (Edits(Kinds::kEverything)) CheckLabelsHeld();
  if (ran && quiet) CheckMediaSettled(phase, sent);
}

void TwoDeviceWorld::CheckMediaHeld() {
  // The model is keyed by service id, so rows that have none yet cannot be looked up and are left
  // out.
  for (const int64_t local :
       SelectHere("SELECT id FROM media WHERE remote_id IS NOT NULL ORDER BY id")) {
    const std::optional<db::Medium> row = here_.repo().FindMediaById(ctx_, local);
    if (!row) continue;
    const int64_t id = std::stoll(*row->remote_id);
    // One that nobody made fails the end.
    if (!media_.Knows(id)) continue;
    if (!HeldBefore(id, Side::kHere, faces_lag_ ? RecordHere(*row) : ContentHere(*row),
                    "the next step")) {
      return;
    }
  }
  for (const api::MediaWithKey& r : fake_.With([](FakeState& s) { return s.media.All(); })) {
    const int64_t id = r.media.default_fields.id.Value();
    // A deleted record has no content to compare here; whether the deletion was right is for
    // CheckMediaSettled.
    if (r.media.default_fields.status == api::MediaStatus::kDeleted || !media_.Knows(id)) continue;
    if (!HeldBefore(id, Side::kThere, ContentOfRecord(r, there_), "the next step")) return;
  }
}

// Walks the model's ids rather than the rows, so a medium absent from this device is noticed too.
// Each medium gets at most one fault, and the first medium with a fault ends the check.
void TwoDeviceWorld::CheckMediaSettled(Phase phase, const std::set<int64_t>& sent) {
  std::map<int64_t, db::Medium> rows;  // by service id
  for (const int64_t local : SelectHere("SELECT id FROM media WHERE remote_id IS NOT NULL")) {
    if (std::optional<db::Medium> row = here_.repo().FindMediaById(ctx_, local)) {
      // The id is parsed before emplace runs, and the row is moved from only inside emplace, so
      // remote_id is still intact when it is read.
      rows.emplace(std::stoll(*row->remote_id), *std::move(row));
    }
  }
  std::map<int64_t, api::MediaWithKey> served;
  for (api::MediaWithKey& r : fake_.With([](FakeState& s) { return s.media.All(); })) {
    if (r.media.default_fields.status != api::MediaStatus::kDeleted) {
      served.emplace(r.media.default_fields.id.Value(), std::move(r));
    }
  }
  const bool pulled = phase != Phase::kPush;
  for (const int64_t id : media_.Ids()) {
    const auto row = rows.find(id);
    // After a push only the media it sent are judged; the others may still differ from the service
    // until a pull. This also means that a missing row reaches the branches below only after a
    // pull.
    if (!pulled && (row == rows.end() || !sent.contains(row->second.id))) continue;
    const std::optional<MediumContent> expected = media_.Expected(id);
    const auto record = served.find(id);
    const auto as_expected = [&](const MediumContent& c) {
      // When the model expects the medium to be gone, a row still present passes only if its own
      // status is deleted.
      return expected ? SameMedium(c, *expected) : c.status == api::MediaStatus::kDeleted;
    };
    std::string fault;
    base::Result<MediumContent> here = base::Error("gone");
    // The order of the branches matters: each one relies on the earlier ones having established
    // that the row exists, that its content was read and that the service has a record, before it
    // dereferences them.
    if (row == rows.end()) {
      if (expected) fault = "missing here";
    } else if (here = faces_lag_ ? RecordHere(row->second) : ContentHere(row->second); !here) {
      fault = here.error().Message();
    } else if (record == served.end()) {
      // The pull removes the row of a medium deleted on the service, whatever the push
      // sent of it.
      if (pulled) fault = "still here though the service deleted it";
    } else if (row->second.dirty == 1) {
      // The version must match after either phase: an edit kept on version 4 while the service has
      // 5 is a fault. The content is held against the model only after a pull, since a push alone
      // need not bring in the other device's later changes.
      if (row->second.version != record->second.media.default_fields.version) {
        fault = base::Sprintf("an edit kept here on version %d of the service's %d",
                              row->second.version, record->second.media.default_fields.version);
      } else if (pulled && !as_expected(*here)) {
        fault = "an edit kept here that a later change overtook";
      }
    } else if (const auto there = ContentOfRecord(record->second, there_);
               !there || !SameMedium(*here, *there)) {
      // A row with no unsent edit must equal the service's record, and a record that cannot be
      // opened counts as a difference.
      fault = "settled here on what the service does not hold";
    } else if (pulled && !as_expected(*here)) {
      fault = "settled on a change that a later one overtook";
    }
    if (fault.empty()) continue;
    const std::string there = record == served.end() ? "gone" : [&] {
      auto c = ContentOfRecord(record->second, there_);
      return c ? c->String() : c.error().Message();
    }();
    // When the row exists but could not be read, "here" also prints "gone"; the fault text then
    // carries the actual error.
    return Fail(base::Sprintf(
        "after the %s medium %d: %s\n  here: %s%s\n  service: %s\n  should be: %s\n  "
        "writes:\n%s",
        phase == Phase::kPush ? "push" : "pull", id, fault, here ? here->String() : "gone",
        row != rows.end() && row->second.dirty == 1 ? " (dirty)" : "", there,
        expected ? expected->String() : "gone", media_.History(id)));
  }
}

// A written cover may have been deleted since. If album content was written with cover 41 and the
// model expects medium 41 to be gone, a side may hold either cover 41 or no cover, but not cover
// 42. `written` is a copy, so the model's own write keeps its cover.
bool TwoDeviceWorld::SameAlbum(const AlbumContent& held, AlbumContent written) const {
  if (held == written) return true;
  if (written.cover && !media_.Expected(*written.cover)) written.cover.reset();
  return held == written;
}

void TwoDeviceWorld::CheckAlbumsHeld() {
  const auto same = [&](const AlbumContent& a, const AlbumContent& b) { return SameAlbum(a, b); };
  for (const int64_t album : albums_.Ids()) {
    const Album ids = Locate(album);
    // A local or remote id of 0 means the album has no counterpart on that side, which is then
    // skipped. So is an album that is not found there.
    const std::optional<AlbumContent> here =
        ids.local != 0 ? AlbumHere(ids.local) : std::optional<AlbumContent>();
    if (here && !albums_.MayHold(album, Side::kHere, *here, same)) {
      return Fail(NotHeld("album", album, Side::kHere, here->String(), albums_.History(album)));
    }
    const std::optional<AlbumContent> there = fake_.With([&](FakeState& s) {
      return ids.remote != 0 ? AlbumThere(s, ids.remote) : std::optional<AlbumContent>();
    });
    if (there && !albums_.MayHold(album, Side::kThere, *there, same)) {
      return Fail(NotHeld("album", album, Side::kThere, there->String(), albums_.History(album)));
    }
  }
}

void TwoDeviceWorld::CheckPersonsHeld() {
  for (const int64_t id : persons_.Ids()) {
    const std::optional<PersonContent> here = PersonHere(id);
    // Merges do not count as this side's last write here. If this device wrote "Mia 3" and the
    // other then wrote "Sam 8", this device may hold either, but the service only "Sam 8". A
    // person absent from a side is passed over, and ComparePersons judges that at the end.
    if (here && !persons_.MayHold(id, Side::kHere, *here)) {
      return Fail(NotHeld("person", id, Side::kHere, here->String(), persons_.History(id)));
    }
    const std::optional<PersonContent> there =
        fake_.With([&](FakeState& s) { return PersonThere(s, id); });
    if (there && !persons_.MayHold(id, Side::kThere, *there)) {
      return Fail(NotHeld("person", id, Side::kThere, there->String(), persons_.History(id)));
    }
  }
}

void TwoDeviceWorld::CheckLabelsHeld() {
  for (const auto& [label, name] : label_names_) {
    const std::optional<LabelContent> here = LabelHere(label);
    if (here && !labels_.MayHold(label, Side::kHere, *here)) {
      return Fail(NotHeld("label", label, Side::kHere, here->String(), labels_.History(label)));
    }
    const auto there = fake_.With([&](FakeState& s) { return LabelThere(s, label); });
    // LabelThere returns a pair, and only its second part, the content, is compared with the
    // writes.
    if (there && !labels_.MayHold(label, Side::kThere, there->second)) {
      return Fail(
          NotHeld("label", label, Side::kThere, there->second.String(), labels_.History(label)));
    }
  }
}

}  // namespace brendolax::sync::testing
