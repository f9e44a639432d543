// The steps of a TwoDeviceRun that edit albums and their members, here as the album
// screens make them and on the other device as it writes them to the service, and the
// comparison of every album and membership at the end.
//
// An album follows the rule of every record, its later change wins, but for its delete:
// that goes to the service without a version, so the service cannot refuse it for a
// change this device has not seen, and a delete on either side ends the album. A
// membership cannot follow the rule at all:
// additions and removals reach the service without a version, and a run pushes before it
// pulls, so a change made here goes over a later one of the other device that this
// device has not seen. Each membership must end the same on both sides, holding the
// latest change of one of them.
#include "core/base/format.h"
#include "core/crypto/seal.h"
#include "core/db/sql/sql_error.h"
#include "core/sync/testing/two_device_world.h"

namespace brendolax::sync::testing {

namespace {

using api::testing::FakeState;

// The names used in the notes and failure texts. The switch has no default, so a compiler can warn
// when a new edit is missing here.
std::string_view EditName(AlbumEdit edit) {
  switch (edit) {
    case AlbumEdit::kCreate:
      return "create album";
    case AlbumEdit::kRename:
      return "rename album";
    case AlbumEdit::kCover:
      return "cover album";
    case AlbumEdit::kDelete:
      return "delete album";
    case AlbumEdit::kAdd:
      return "add to album";
    case AlbumEdit::kRemove:
      return "remove from album";
  }
  return "";
}

// Opens the album's key with the account's index key. A record without a key and one whose key
// does not open both give empty bytes, so callers see no error.
crypto::Bytes CollectionKey(const api::Collection& record) {
  auto key = crypto::Decrypt(record.cry_key.value_or(crypto::Bytes()),
                             api::testing::TestAccount::Primary().index_key);
  return key ? *key : crypto::Bytes();
}

}  // namespace

// Finds the ids of a model album as far as they are known by now. The album number is the model's
// own; in the pair, 0 means that the side has no known record yet. An album made here gets its
// service id after a push, one made there its row id after a pull.
TwoDeviceWorld::Album TwoDeviceWorld::Locate(int64_t album) {
  // A reference into the map, so an id found below is kept for later calls. An unknown album
  // number would add an empty entry.
  Album& ids = album_ids_[album];
  if (ids.local != 0 && ids.remote == 0) {
    const auto row = here_.repo().GetCollectionById(ctx_, ids.local);
    if (row && row->collection.remote_id) {
      ids.remote = std::stoll(*row->collection.remote_id);
    } else if (row && row->collection.key) {
      // A creation whose answer was lost made the album on the service all the same.
      fake_.With([&](FakeState& s) {
        // The album's key is the mark to go by: the library kept it with the row, and the service
        // got it sealed in the record.
        for (const api::Collection& c : s.collections.All()) {
          if (CollectionKey(c) == *row->collection.key) ids.remote = c.default_fields.id.Value();
        }
      });
    }
  }
  if (ids.remote != 0 && ids.local == 0) {
    const auto row = here_.repo().FindCollectionByRemoteId(ctx_, std::to_string(ids.remote));
    if (row) ids.local = row->id;
  }
  return ids;
}

// The album as the library shows it, or nothing when the row is missing or its state is not 0. The
// cover is given as the service's medium id, so that it can be compared with AlbumThere.
std::optional<AlbumContent> TwoDeviceWorld::AlbumHere(int64_t local) {
  const auto row = here_.repo().GetCollectionById(ctx_, local);
  if (!row || row->collection.state != 0) return std::nullopt;
  AlbumContent content{.name = row->collection.name};
  if (const std::optional<int64_t> cover = row->collection.cover_media_id) {
    const std::optional<db::Medium> medium = here_.repo().FindMediaById(ctx_, *cover);
    // A cover that names no medium of the service's shows as -1.
    content.cover = medium && medium->remote_id ? std::stoll(*medium->remote_id) : -1;
  }
  return content;
}

// The same view of the service's record. It takes the state as a parameter because its callers are
// already inside fake_.With.
std::optional<AlbumContent> TwoDeviceWorld::AlbumThere(FakeState& s, int64_t remote) {
  const std::optional<api::Collection> record = s.collections.Get({remote, 0});
  if (!record || record->default_fields.status == api::CollectionStatus::kDeleted) {
    return std::nullopt;
  }
  AlbumContent content;
  if (record->cry_name) {
    auto name = crypto::Decrypt(*record->cry_name, CollectionKey(*record));
    // A name that does not open becomes a marker text, so it takes part in the comparison and is
    // seen in the failure text.
    content.name = name ? crypto::ToString(*name) : "(unreadable)";
  }
  if (record->cover_media_id) content.cover = record->cover_media_id->Value();
  return content;
}

// One edit on this device: pick an album, check that its content is one the model allows, draw and
// make the edit through the repository, then tell the model what was written. With sent set, only
// albums with unsent changes are picked, and a new one is made only if there are none.
void TwoDeviceWorld::EditAlbumHere(bool sent) {
  db::Repo& repo = here_.repo();
  const std::vector<int64_t> rows = SelectHere(
      base::Sprintf("SELECT id FROM collection WHERE state = 0 AND NOT received_share AND NOT"
                    " is_adhoc%s ORDER BY id",
                    sent ? " AND dirty = 1" : ""));
  if (rows.empty() || (!sent && Chance(15))) {
    const std::string name = DrawName();
    auto made =
        repo.InsertNewCollection(ctx_, name, api::testing::NewCollectionKey(), std::nullopt);
    if (!made) return Fail("creating an album: " + made.error().Message());
    const int64_t album = next_album_++;
    // Only the row id is known at this point; Locate fills in the service id later.
    album_ids_[album] = Album{.local = made->id};
    albums_.Wrote(album, Side::kHere, AlbumContent{.name = name});
    WroteHere(Record::kAlbum, album);
    return Note(base::Sprintf("here %s %d -> name=%s", EditName(AlbumEdit::kCreate), album, name));
  }
  const int64_t local = Pick(rows);
  int64_t album = 0;
  // Locate is called for numbers that are in the map already, so it adds no entry while the loop
  // runs over it. If no album matches, the number stays 0.
  for (const auto& [id, ids] : album_ids_) {
    if (Locate(id).local == local) album = id;
  }
  if (album == 0)
    return Fail(base::Sprintf("this device holds album row %d, which nobody made", local));
  const std::optional<AlbumContent> before = AlbumHere(local);
  const auto same = [&](const AlbumContent& a, const AlbumContent& b) { return SameAlbum(a, b); };
  // Checked before the edit because the edit writes over the old content: a change lost or
  // invented by an earlier sync could not be seen afterwards.
  if (!before || !albums_.MayHold(album, Side::kHere, *before, same)) {
    return Fail(
        base::Sprintf("before an edit this device holds of album %d\n    %s\n  which no "
                      "write at or after its own last one gave it:\n%s",
                      album, before ? before->String() : "nothing", albums_.History(album)));
  }
  const std::vector<int64_t> members = SelectHere(
      base::Sprintf("SELECT m.id FROM collection_media c JOIN media m ON m.id = c.media_id WHERE"
                    " c.collection_id = %d AND c.state = 0 AND m.state IN (1, 2) ORDER BY m.id",
                    local));
  // Media that are not members now, including removed ones, whose link has another state than 0;
  // these can be added again. The remote id is required because remote_of reads it without a
  // check.
  const std::vector<int64_t> others = SelectHere(base::Sprintf(
      "SELECT id FROM media WHERE remote_id IS NOT NULL AND state IN (1, 2) AND id NOT IN"
      " (SELECT media_id FROM collection_media WHERE collection_id = %d AND state = 0)"
      " ORDER BY id",
      local));
  const AlbumEdit edit =
      sent && Chance(50) ? AlbumEdit::kDelete : DrawAlbumEdit(!members.empty(), !others.empty());
  const auto remote_of = [&](int64_t medium) {
    return std::stoll(*repo.FindMediaById(ctx_, medium)->remote_id);
  };
  // Starts as a copy, so the model gets the whole content with the untouched fields as they were.
  // A rename, for example, keeps the cover.
  AlbumContent after = *before;
  base::Result<> made;
  switch (edit) {
    case AlbumEdit::kRename:
      after.name = DrawName();
      made = repo.SetCollectionName(ctx_, after.name, local);
      break;
    case AlbumEdit::kCover: {
      const int64_t medium = Pick(members);
      // The repository takes the row id of the medium, the model its service id.
      after.cover = remote_of(medium);
      made = repo.UpdateCoverId(ctx_, medium, local);
      break;
    }
    case AlbumEdit::kDelete: {
      const auto row = repo.GetCollectionById(ctx_, local);
      made = row ? repo.DeleteCollection(ctx_, row->collection) : base::Error("gone");
      break;
    }
    case AlbumEdit::kAdd:
    case AlbumEdit::kRemove: {
      const bool add = edit == AlbumEdit::kAdd;
      const int64_t medium = Pick(add ? others : members);
      made = add ? AddHere(local, medium) : RemoveHere(local, medium);
      if (!made) break;
      const int64_t remote = remote_of(medium);
      // Told to the model apart from the album, since a membership has a history of its own. An
      // addition or removal counts as a change of the album itself only if it also sets the cover
      // below.
      WroteMembership(album, remote, Side::kHere, add);
      Note(base::Sprintf("here %s %d: %d", EditName(edit), album, remote));
      // The first medium added to an album without a cover becomes its cover.
      if (!add || before->cover) return;
      after.cover = remote;
      made = repo.UpdateCoverId(ctx_, medium, local);
      break;
    }
    // DrawAlbumEdit does not draw this one; creating is handled at the top of the method.
    case AlbumEdit::kCreate:
      break;
  }
  if (!made) {
    return Fail(base::Sprintf("%s %d: %s", EditName(edit), album, made.error().Message()));
  }
  const bool deletes = edit == AlbumEdit::kDelete;
  albums_.Wrote(album, Side::kHere, after, deletes);
  WroteHere(Record::kAlbum, album);
  Note(base::Sprintf("here %s %d -> %s", EditName(edit), album, deletes ? "gone" : after.String()));
}

// An addition as the album screens make it: a removed membership comes back.
base::Result<> TwoDeviceWorld::AddHere(int64_t album, int64_t medium) {
  db::Repo& repo = here_.repo();
  base::Result<> inserted = repo.AddMediaToCollection(ctx_, album, medium);
  // The plain insert fails with a constraint error when the pair already has a row, as after a
  // removal. Then setting the state back to 0 restores it; other errors are returned as they are.
  if (inserted || !db::IsConstraintError(inserted.error())) return inserted;
  return repo.SetCollectionMediaState(ctx_, album, medium, 0);
}

base::Result<> TwoDeviceWorld::RemoveHere(int64_t album, int64_t medium) {
  return here_.repo().RemoveMediaFromCollection(ctx_, album, medium);
}

// Notes a membership change under one number for each pair of album and service medium id. The
// number is taken from the size before the insert, so the third new pair gets 3; for a known pair
// emplace changes nothing and gives back the old number.
void TwoDeviceWorld::WroteMembership(int64_t album, int64_t medium, Side side, bool member) {
  auto [key, fresh] =
      membership_ids_.emplace(MembershipKey{album, medium}, int64_t(membership_ids_.size()) + 1);
  // The way back from number to pair, which CompareMemberships walks through.
  if (fresh) membership_keys_[key->second] = key->first;
  memberships_.Wrote(key->second, side, MembershipContent{.member = member});
}

// Offers only edits that can be made: a cover or removal needs a member, an addition needs a
// medium outside the album. Adding stands in the list three times, which makes it 3 of 7 entries
// when both are possible and 3 of 5 for an album without members.
AlbumEdit TwoDeviceWorld::DrawAlbumEdit(bool members, bool others) {
  std::vector<AlbumEdit> edits = {AlbumEdit::kRename, AlbumEdit::kDelete};
  if (members) edits.insert(edits.end(), {AlbumEdit::kCover, AlbumEdit::kRemove});
  if (others) edits.insert(edits.end(), {AlbumEdit::kAdd, AlbumEdit::kAdd, AlbumEdit::kAdd});
  return Pick(edits);
}

// One edit by the other device, written straight into the service's state. Locate runs for all
// albums first, because it calls fake_.With itself and the rest of the method is inside such a
// call.
void TwoDeviceWorld::EditAlbumThere() {
  // The service ids that pushes gave to albums made here.
  for (const int64_t album : albums_.Ids()) Locate(album);
  fake_.With([&](FakeState& s) {
    s.now = service_clock_.Now();
    std::vector<int64_t> media;
    for (const api::MediaWithKey& m : s.media.All()) {
      if (m.media.default_fields.status != api::MediaStatus::kDeleted) {
        media.push_back(m.media.default_fields.id.Value());
      }
    }
    std::vector<int64_t> records;
    for (const api::Collection& c : s.collections.All()) {
      // The account's default collection is no album of the model, so it is left out here and in
      // CompareAlbums.
      if (c.default_fields.id != s.account.default_collection_id &&
          c.default_fields.status != api::CollectionStatus::kDeleted) {
        records.push_back(c.default_fields.id.Value());
      }
    }
    if (records.empty() || Chance(15)) {
      const std::string name = DrawName();
      const api::ID id = s.NewId();
      api::Collection record = there_.SealCollection(name, id, api::testing::NewCollectionKey());
      record.created_by = s.account.id;
      s.collections.Put(std::move(record), s.now);
      const int64_t album = next_album_++;
      album_ids_[album] = Album{.remote = id.Value()};
      albums_.Wrote(album, Side::kThere, AlbumContent{.name = name});
      return Note(
          base::Sprintf("there %s %d -> name=%s", EditName(AlbumEdit::kCreate), album, name));
    }
    const int64_t remote = Pick(records);
    int64_t album = 0;
    for (const auto& [id, ids] : album_ids_) {
      // Compares the stored ids only, which the Locate calls above have brought up to date.
      if (ids.remote == remote) album = id;
    }
    if (album == 0) {
      return Fail(base::Sprintf("the service holds album %d, which nobody made", remote));
    }
    // From here on the membership and the album record are written with this one time.
    s.now = ThereNow(Record::kAlbum, album);
    const std::optional<AlbumContent> before = AlbumThere(s, remote);
    if (!before || !albums_.MayHold(album, Side::kThere, *before)) {
      return Fail(
          base::Sprintf("before an edit the service holds of album %d\n    %s\n  which no "
                        "write at or after the other device's last one gave it:\n%s",
                        album, before ? before->String() : "nothing", albums_.History(album)));
    }
    std::vector<int64_t> members, others;
    for (const int64_t medium : media) {
      const auto link = s.memberships.Get({remote, medium});
      // A medium without a link and one whose link says removed both count as not in the album.
      const bool member = link && link->status == api::CollectionMediaKeyStatus::kMember;
      (member ? members : others).push_back(medium);
    }
    const AlbumEdit edit = DrawAlbumEdit(!members.empty(), !others.empty());
    AlbumContent after = *before;
    if (edit == AlbumEdit::kAdd || edit == AlbumEdit::kRemove) {
      const bool add = edit == AlbumEdit::kAdd;
      const int64_t medium = Pick(add ? others : members);
      s.memberships.Put({.media_id = api::ID(medium),
                         .collection_id = api::ID(remote),
                         .status = add ? api::CollectionMediaKeyStatus::kMember
                                       : api::CollectionMediaKeyStatus::kRemoved},
                        s.now);
      WroteMembership(album, medium, Side::kThere, add);
      Note(base::Sprintf("there %s %d: %d", EditName(edit), album, medium));
      // A removal, or an addition to an album that has a cover, leaves the album record as it is;
      // its change is complete here.
      if (!add || before->cover) return;
      after.cover = medium;
    }
    s.collections.Change({remote, 0}, s.now, [&](api::Collection& c) {
      switch (edit) {
        case AlbumEdit::kRename:
          after.name = DrawName();
          // Sealing makes a whole new record, but only the name is taken from it. It is sealed
          // under the album's present key, so devices that hold that key can read it.
          c.cry_name =
              there_.SealCollection(after.name, c.default_fields.id, CollectionKey(c)).cry_name;
          break;
        case AlbumEdit::kCover:
          after.cover = Pick(members);
          c.cover_media_id = api::ID(*after.cover);
          break;
        // Reached only when the album had no cover: the medium just added becomes it, as on this
        // device.
        case AlbumEdit::kAdd:
          c.cover_media_id = api::ID(*after.cover);
          break;
        case AlbumEdit::kDelete:
          c.default_fields.status = api::CollectionStatus::kDeleted;
          break;
        default:
          break;
      }
    });
    const bool deletes = edit == AlbumEdit::kDelete;
    albums_.Wrote(album, Side::kThere, after, deletes);
    Note(base::Sprintf("there %s %d -> %s", EditName(edit), album,
                       deletes ? "gone" : after.String()));
  });
}

// A failed read counts as a held change, so a library that could not be read is not taken for one
// with nothing left to send.
bool TwoDeviceWorld::HoldsChangesOfAlbums() {
  auto dirty = here_.repo().GetDirtyCollections(ctx_);
  auto adds = here_.repo().GetDirtyCollectionMediaAdds(ctx_);
  auto removes = here_.repo().GetDirtyCollectionMediaRemoves(ctx_);
  return !dirty || !adds || !removes || !dirty->empty() || !adds->empty() || !removes->empty();
}

// The end check works in two passes. First, neither side may hold an album that the model does not
// know; then every model album must look as expected on both sides, with nothing left to send.
void TwoDeviceWorld::CompareAlbums() {
  std::map<int64_t, int64_t> model_of_local, model_of_remote;
  for (const int64_t album : albums_.Ids()) {
    const Album ids = Locate(album);
    if (ids.local != 0) model_of_local[ids.local] = album;
    if (ids.remote != 0) model_of_remote[ids.remote] = album;
  }
  for (const int64_t local : SelectHere("SELECT id FROM collection ORDER BY id")) {
    if (!model_of_local.contains(local)) {
      Fail(base::Sprintf("this device holds album row %d, which nobody made", local));
    }
  }
  fake_.With([&](FakeState& s) {
    for (const api::Collection& c : s.collections.All()) {
      const int64_t remote = c.default_fields.id.Value();
      if (c.default_fields.id == s.account.default_collection_id) continue;
      // A record deleted on the service is no album: a row deleted here may take the id
      // it was created with to its grave.
      if (c.default_fields.status == api::CollectionStatus::kDeleted) continue;
      if (!model_of_remote.contains(remote)) {
        Fail(base::Sprintf("the service holds album %d, which nobody made", remote));
      }
    }
  });
  // A cover whose medium is gone is none: the service keeps its id, the library drops it,
  // and no device can show it.
  const auto shown = [&](std::optional<AlbumContent> c) {
    // Applied to the expected content and to both sides alike, so a cover that only one of them
    // has dropped makes no difference.
    if (c && c->cover && (*c->cover == -1 || !media_.Expected(*c->cover))) c->cover.reset();
    return c;
  };
  for (const int64_t album : albums_.Ids()) {
    const Album ids = Locate(album);
    const std::optional<AlbumContent> expected = shown(albums_.Expected(album));
    const std::optional<AlbumContent> here =
        shown(ids.local != 0 ? AlbumHere(ids.local) : std::optional<AlbumContent>());
    const std::optional<AlbumContent> there = shown(fake_.With([&](FakeState& s) {
      return ids.remote != 0 ? AlbumThere(s, ids.remote) : std::optional<AlbumContent>();
    }));
    const auto row = here_.repo().GetCollectionById(ctx_, ids.local);
    const bool dirty = row && row->collection.dirty == 1;
    const bool leftover = !here && row;  // marked deleted and never sent
    // A deleted album passes only when its row is gone as well: with nothing expected and nothing
    // shown on either side, a remaining row still makes it a leftover and fails.
    if (here == expected && there == expected && !dirty && !leftover) continue;
    const auto text = [](const std::optional<AlbumContent>& c) {
      return c ? c->String() : std::string("gone");
    };
    Fail(base::Sprintf("album %d should be\n    %s\n  here: %s%s\n  service: %s\n  writes:\n%s",
                       album, text(expected), text(here),
                       dirty      ? " (still dirty)"
                       : leftover ? " (still marked deleted)"
                                  : "",
                       text(there), albums_.History(album)));
  }
}

// Compares each membership that was ever written, on both sides. Agreement alone is not enough:
// the common value must also be the last one written by this device or by the other.
void TwoDeviceWorld::CompareMemberships() {
  for (const auto& [id, key] : membership_keys_) {
    const auto& [album, medium] = key;
    // With the album or the medium gone, the membership has no meaning left, and either side may
    // have kept or dropped it.
    if (!albums_.Expected(album) || !media_.Expected(medium)) continue;
    const Album ids = Locate(album);
    const auto found = here_.repo().FindMediaByRemoteId(ctx_, api::ID(medium));
    // A failed read is an error, while a successful one without a row means that the library lacks
    // the medium, which then counts as not a member.
    if (!found) {
      Fail("reading medium " + std::to_string(medium) + ": " + found.error().Message());
      continue;
    }
    const std::optional<db::Medium>& row = *found;
    std::optional<db::CollectionMedium> link;
    if (row && ids.local != 0) link = here_.repo().GetCollectionMedia(ctx_, ids.local, row->id);
    const MembershipContent here{.member = link && link->state == 0};
    const MembershipContent there = fake_.With([&](FakeState& s) {
      const auto served = s.memberships.Get({ids.remote, medium});
      return MembershipContent{.member = served &&
                                         served->status == api::CollectionMediaKeyStatus::kMember};
    });
    const std::optional<MembershipContent> latest_here = memberships_.Latest(id, Side::kHere);
    const std::optional<MembershipContent> latest_there = memberships_.Latest(id, Side::kThere);
    // If this device last removed the medium and the other last added it, both outcomes are
    // accepted. If only one side ever wrote, the other's latest is empty and equals no content, so
    // the writer's value is required.
    const bool someones_latest = here == latest_here || here == latest_there;
    if (here == there && someones_latest && !(link && link->dirty == 1)) continue;
    Fail(base::Sprintf(
        "medium %d in album %d should hold the latest change of either side\n"
        "  here: %s%s\n  service: %s\n  writes:\n%s",
        medium, album, here.String(), link && link->dirty == 1 ? " (still dirty)" : "",
        there.String(), memberships_.History(id)));
  }
}

}  // namespace brendolax::sync::testing
