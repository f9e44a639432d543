// The steps of a TwoDeviceRun that edit persons, here as the person edits make them and
// on the other device as it writes their records to the service, and the comparison of
// every person at the end. A person follows the rule of every record: its later change
// wins, a merge included (person_model.h).
//
// The service takes a person's record without a version, so a change of the other device
// that lands between this device's pull of the labels and its push of them is
// overwritten: while a run holds a request of the labels, only persons with nothing
// unsent here change.
#include <array>

#include "core/base/format.h"
#include "core/sync/search_label_record.h"
#include "core/sync/testing/two_device_world.h"

namespace brendolax::sync::testing {

namespace {

using api::testing::FakeState;

enum class PersonEdit { kRename, kHide, kMerge };

std::string_view EditName(PersonEdit edit) {
  switch (edit) {
    case PersonEdit::kRename:
      return "rename person";
    case PersonEdit::kHide:
      return "hide person";
    case PersonEdit::kMerge:
      return "merge person";
  }
  return "";
}

const crypto::Bytes& LabelKey() { return api::testing::TestAccount::Primary().label_key; }

// The person a record of the label stream holds; nothing for a label or an unreadable one.
std::optional<std::pair<api::SearchLabelStatus, Person>> PersonOf(const api::SearchLabel& record) {
  auto opened = DecryptSearchLabelFromApi(record, LabelKey());
  if (!opened) return std::nullopt;
  const Person* person = std::get_if<Person>(&opened->content);
  if (!person) return std::nullopt;
  return std::pair{opened->default_fields.status, *person};
}

PersonContent ContentOf(const Person& p) {
  return PersonContent{.name = p.name, .hidden = p.hidden};
}

}  // namespace

std::string TwoDeviceWorld::DrawPersonName() {
  static constexpr std::array kNames = {"Anna", "Jörg", "Mia", "Sam"};
  return std::string(kNames[static_cast<size_t>(Uniform(0, kNames.size() - 1))]) + " " +
         std::to_string(Uniform(1, 99));
}

std::vector<int64_t> TwoDeviceWorld::PersonsThere(FakeState& s) {
  std::vector<int64_t> ids;
  for (const api::SearchLabel& record : s.labels.All()) {
    const auto person = PersonOf(record);
    if (person && person->first == api::SearchLabelStatus::kActive) {
      ids.push_back(record.default_fields.id.Value());
    }
  }
  return ids;
}

std::optional<PersonContent> TwoDeviceWorld::PersonHere(int64_t remote) {
  auto row = here_.repo().FindClusterByRemoteId(ctx_, std::to_string(remote));
  if (!row || !*row || (*row)->state != 0) return std::nullopt;
  return PersonContent{.name = (*row)->name, .hidden = (*row)->hidden};
}

std::optional<PersonContent> TwoDeviceWorld::PersonThere(FakeState& s, int64_t remote) {
  const std::optional<api::SearchLabel> record = s.labels.Get({remote, 0});
  if (!record) return std::nullopt;
  const auto person = PersonOf(*record);
  if (!person || person->first != api::SearchLabelStatus::kActive) return std::nullopt;
  return ContentOf(person->second);
}

void TwoDeviceWorld::MakePersonThere(FakeState& s) {
  s.now = service_clock_.Now();
  const std::string name = DrawPersonName();
  const api::ID id = s.NewId();
  s.labels.Put(there_.Label(api::testing::PersonMessage(name), id), s.now);
  persons_.Wrote(id.Value(), Side::kThere, PersonContent{.name = name});
  Note(base::Sprintf("there new person %d -> name=%s", id.Value(), name));
}

void TwoDeviceWorld::EditPersonHere() {
  db::Repo& repo = here_.repo();
  const std::vector<int64_t> rows =
      SelectHere("SELECT id FROM clusters WHERE state = 0 AND remote_id IS NOT NULL ORDER BY id");
  if (rows.empty()) return Note("here: no person to edit");
  const int64_t local = Pick(rows);
  auto row = repo.FindClusterById(ctx_, local);
  if (!row || !*row) return Fail(base::Sprintf("person row %d went away", local));
  const int64_t id = std::stoll(*(*row)->remote_id);
  const PersonContent before{.name = (*row)->name, .hidden = (*row)->hidden};
  if (!persons_.Knows(id) || !persons_.MayHold(id, Side::kHere, before)) {
    return Fail(
        base::Sprintf("before an edit this device holds of person %d\n    %s\n  which no "
                      "write at or after its own last one gave it:\n%s",
                      id, before.String(), persons_.Knows(id) ? persons_.History(id) : ""));
  }
  std::vector<PersonEdit> edits = {PersonEdit::kRename, PersonEdit::kHide};
  // A merge here moves the person's faces, and a later change of the other device that
  // brings the person back leaves them where the merge put them: no person with faces
  // here is merged, so that every face follows the merges that stand.
  if (rows.size() > 1 && !(Edits(Kinds::kEverything) && PersonHasFacesHere(local))) {
    edits.push_back(PersonEdit::kMerge);
  }
  const PersonEdit edit = Pick(edits);
  PersonContent after = before;
  std::optional<int64_t> merged_into;
  base::Result<> made;
  switch (edit) {
    case PersonEdit::kRename:
      after.name = DrawPersonName();
      made = repo.RenameCluster(ctx_, after.name, local, /*dirty=*/true);
      break;
    case PersonEdit::kHide:
      after.hidden = !after.hidden;
      made = repo.SetHideCluster(ctx_, local, after.hidden, /*dirty=*/true);
      break;
    case PersonEdit::kMerge: {
      std::vector<int64_t> targets;
      for (const int64_t r : rows) {
        if (r != local) targets.push_back(r);
      }
      const int64_t target = Pick(targets);
      auto target_row = repo.FindClusterById(ctx_, target);
      if (!target_row || !*target_row)
        return Fail(base::Sprintf("person row %d went away", target));
      merged_into = std::stoll(*(*target_row)->remote_id);
      made = repo.MergeClusters(ctx_, target, local);
      break;
    }
  }
  if (!made) return Fail(base::Sprintf("%s %d: %s", EditName(edit), id, made.error().Message()));
  WroteHere(Record::kPerson, id);
  persons_.Wrote(id, Side::kHere, after, merged_into);
  Note(base::Sprintf("here %s %d -> %s", EditName(edit), id,
                     merged_into ? base::Sprintf("into %d", *merged_into) : after.String()));
}

void TwoDeviceWorld::EditPersonThere(bool settled_only) {
  // The persons with nothing unsent here.
  const std::vector<int64_t> unsent = SelectHere(
      "SELECT CAST(remote_id AS INTEGER) FROM clusters WHERE dirty = 1 AND remote_id IS NOT NULL");
  fake_.With([&](FakeState& s) {
    const std::vector<int64_t> ids = PersonsThere(s);
    std::vector<int64_t> candidates = ids;
    if (settled_only)
      std::erase_if(candidates, [&](int64_t p) { return std::ranges::count(unsent, p); });
    if (candidates.empty() || Chance(10)) return MakePersonThere(s);
    const int64_t id = Pick(candidates);
    s.now = ThereNow(Record::kPerson, id);
    const std::optional<PersonContent> before = PersonThere(s, id);
    if (!before || !persons_.MayHold(id, Side::kThere, *before)) {
      return Fail(
          base::Sprintf("before an edit the service holds of person %d\n    %s\n  which no "
                        "write at or after the other device's last one gave it:\n%s",
                        id, before ? before->String() : "nothing", persons_.History(id)));
    }
    // A merge writes the person it goes into as well.
    std::vector<int64_t> targets;
    for (const int64_t other : settled_only ? candidates : ids) {
      if (other != id) targets.push_back(other);
    }
    std::vector<PersonEdit> edits = {PersonEdit::kRename, PersonEdit::kHide};
    if (!targets.empty()) edits.push_back(PersonEdit::kMerge);
    const PersonEdit edit = Pick(edits);
    PersonContent after = *before;
    std::optional<api::ID> merged_into;
    switch (edit) {
      case PersonEdit::kRename:
        after.name = DrawPersonName();
        break;
      case PersonEdit::kHide:
        after.hidden = !after.hidden;
        break;
      case PersonEdit::kMerge:
        merged_into = api::ID(Pick(targets));
        break;
    }
    api::SearchLabel record = there_.Label(
        api::testing::PersonMessage(after.name, after.hidden, merged_into), api::ID(id));
    record.default_fields = s.labels.Get({id, 0})->default_fields;
    if (merged_into) record.default_fields.status = api::SearchLabelStatus::kDeleted;
    s.labels.Put(std::move(record), s.now);
    persons_.Wrote(id, Side::kThere, after,
                   merged_into ? std::optional(merged_into->Value()) : std::nullopt);
    Note(base::Sprintf(
        "there %s %d -> %s", EditName(edit), id,
        merged_into ? base::Sprintf("into %d", merged_into->Value()) : after.String()));
  });
}

void TwoDeviceWorld::RaceOnPerson() {
  // A person with nothing unsent here and active on the service.
  const std::vector<int64_t> there = fake_.With([&](FakeState& s) { return PersonsThere(s); });
  std::vector<int64_t> settled;
  for (const int64_t local :
       SelectHere("SELECT id FROM clusters WHERE state = 0 AND dirty = 0 AND remote_id IS NOT "
                  "NULL ORDER BY id")) {
    auto row = here_.repo().FindClusterById(ctx_, local);
    if (row && *row && std::ranges::count(there, std::stoll(*(*row)->remote_id))) {
      settled.push_back(local);
    }
  }
  if (settled.empty()) return Note("race: no person settled here");
  Note("race:");
  const int64_t local = Pick(settled);
  const db::Cluster row = **here_.repo().FindClusterById(ctx_, local);
  const int64_t id = std::stoll(*row.remote_id);
  const PersonContent before{.name = row.name, .hidden = row.hidden};
  const PersonContent here{.name = DrawPersonName(), .hidden = before.hidden};
  if (auto made = here_.repo().RenameCluster(ctx_, here.name, local, /*dirty=*/true); !made) {
    return Fail(base::Sprintf("rename person %d: %s", id, made.error().Message()));
  }
  WroteHere(Record::kPerson, id);
  persons_.Wrote(id, Side::kHere, here);
  Note(base::Sprintf("here rename person %d -> %s", id, here.String()));
  std::optional<base::Time> here_at;
  if (auto rows = here_.db().QueryContext(
          ctx_, base::Sprintf("SELECT updated_at FROM clusters WHERE id = %d", local));
      rows && rows->Next().value_or(false)) {
    (void)rows->Scan(here_at);
  }
  if (!here_at) return Fail(base::Sprintf("person %d has no time here", id));
  // The other device's change at the same time as this one, or a moment before or after.
  static constexpr std::array<int64_t, 6> kApartMs = {0, 0, -1, 1, -1000, 1000};
  const PersonContent changed{.name = before.name, .hidden = !before.hidden};
  const base::Time there_at = fake_.With([&](FakeState& s) {
    s.now = here_at->Add(base::milliseconds(kApartMs[Uniform(0, 5)]));
    api::SearchLabel record =
        there_.Label(api::testing::PersonMessage(changed.name, changed.hidden), api::ID(id));
    record.default_fields = s.labels.Get({id, 0})->default_fields;
    return s.labels.Put(std::move(record), s.now).default_fields.updated_at;
  });
  persons_.Wrote(id, Side::kThere, changed);
  Note(base::Sprintf("there hide person %d -> %s", id, changed.String()));
  PassStamp(there_at);
  // Of two changes at the same time, the one made here wins.
  if (there_at <= *here_at) persons_.Raced(id);
}

bool TwoDeviceWorld::HoldsChangesOfPersons() {
  auto dirty = here_.repo().GetLocallyUpdatedClusters(ctx_);
  return !dirty || !dirty->empty();
}

void TwoDeviceWorld::ComparePersons() {
  for (const int64_t local : SelectHere("SELECT id FROM clusters WHERE state = 0 ORDER BY id")) {
    auto row = here_.repo().FindClusterById(ctx_, local);
    if (!row || !*row) continue;
    if (!(*row)->remote_id || !persons_.Knows(std::stoll(*(*row)->remote_id))) {
      Fail(base::Sprintf("this device holds person row %d, which nobody made", local));
    }
  }
  for (const int64_t id : persons_.Ids()) {
    const std::optional<PersonContent> expected = persons_.Expected(id);
    const std::optional<PersonContent> here = PersonHere(id);
    const std::optional<PersonContent> there =
        fake_.With([&](FakeState& s) { return PersonThere(s, id); });
    if (here == expected && there == expected) continue;
    const auto text = [](const std::optional<PersonContent>& c) {
      return c ? c->String() : std::string("gone");
    };
    Fail(base::Sprintf("person %d should be\n    %s\n  here: %s\n  service: %s\n  writes:\n%s", id,
                       text(expected), text(here), text(there), persons_.History(id)));
  }
}

}  // namespace brendolax::sync::testing
