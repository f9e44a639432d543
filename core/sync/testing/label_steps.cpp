// The steps of a TwoDeviceRun that edit labels, here as the indexers and the label edits
// of the repository make them and on the other device as it writes label records and the
// records of the media it labels, and the comparison of every label and of the labels of
// every medium at the end.
//
// A label follows the rule of every record, its later change wins; this device deletes
// only the labels made without a medium ("loose"), and a label once on a medium stays on
// it whichever record of the medium wins: the labels of a medium are every label either
// side gave it. A label the other device deletes while media carry it stays here while a
// medium here carries it. The service takes a label's record without a version, so a
// change of the other device that lands while a push of labels is on the wire is
// overwritten: no run holds such a request while the other device changes a label with a
// change here not sent yet.
#include <array>

#include "core/api/endpoints.h"
#include "core/base/format.h"
#include "core/sync/search_label_record.h"
#include "core/sync/testing/two_device_world.h"

namespace brendolax::sync::testing {

namespace {

using api::testing::FakeState;

// kAdd puts a label on a medium, an existing one or one made for it, while kLoose makes a label
// that no medium carries. kAdd is also what both edit steps fall back to when there is nothing to
// change or delete.
enum class LabelEdit { kAdd, kLoose, kVisibility, kOrder, kDelete };

std::string_view EditName(LabelEdit edit) {
  switch (edit) {
    case LabelEdit::kAdd:
      return "add label";
    case LabelEdit::kLoose:
      return "new label";
    case LabelEdit::kVisibility:
      return "show label";
    case LabelEdit::kOrder:
      return "order label";
    case LabelEdit::kDelete:
      return "delete label";
  }
  // Reached by no enumerator. The switch has no default, so a compiler that warns about unhandled
  // enumerators points here when an edit is added.
  return "";
}

// DrawLabel picks from these. CompareLabels and CompareLabelsOfMedia select rows by label_type
// with numbers written into their SQL, so a type added here needs a look at those queries too, or
// its rows could slip past the checks.
constexpr std::array kLabelTypes = {search::kLabelTypeKeyword, search::kLabelTypeCamera};

const crypto::Bytes& AccountLabelKey() { return api::testing::TestAccount::Primary().label_key; }

// The label a record of the label stream holds; nothing for a person or an unreadable one.
std::optional<std::pair<api::SearchLabelStatus, search::SearchLabel>> LabelOf(
    const api::SearchLabel& record) {
  auto opened = DecryptSearchLabelFromApi(record, AccountLabelKey());
  if (!opened) return std::nullopt;
  const auto* label = std::get_if<search::SearchLabel>(&opened->content);
  if (!label) return std::nullopt;
  // The status goes along so that the caller decides what counts: LabelThere passes over a record
  // that is not active, while CompareLabels wants a known text from a deleted one as well.
  return std::pair{opened->default_fields.status, *label};
}

// Takes a roll from 1 to 100: 40 in 100 add, 10 make a loose label, 20 change visibility, 18 the
// order and 12 delete. A roll of 70 is still kVisibility, 71 is kOrder. The shares that come out
// lean further to kAdd because of the fallback in the callers.
LabelEdit DrawFrom(int roll) {
  return roll <= 40   ? LabelEdit::kAdd
         : roll <= 50 ? LabelEdit::kLoose
         : roll <= 70 ? LabelEdit::kVisibility
         : roll <= 88 ? LabelEdit::kOrder
                      : LabelEdit::kDelete;
}

// For kVisibility and kOrder the result differs from what came in, so the edit is a real change:
// order 5 with 5 drawn becomes 6, and 9 with 9 drawn becomes 10. Any other edit returns the
// content as it was.
LabelContent Changed(LabelContent c, LabelEdit edit, int order) {
  if (edit == LabelEdit::kVisibility) c.visible = !c.visible;
  if (edit == LabelEdit::kOrder) c.order = c.order == order ? order + 1 : order;
  return c;
}

}  // namespace

// Reads next_label_ without moving it on; NewLabel does that. So a drawn label is registered
// before the next one is drawn, or two labels could get the same text. With next_label_ at 7 a
// text may be "snow 7".
LabelContent TwoDeviceWorld::DrawLabel() {
  static constexpr std::array kWords = {"beach", "Köln", "Canon EOS", "snow", "Oma"};
  LabelContent label;
  label.type = kLabelTypes[static_cast<size_t>(Uniform(0, kLabelTypes.size() - 1))];
  // The number makes the text new to both sides.
  label.text = std::string(kWords[static_cast<size_t>(Uniform(0, kWords.size() - 1))]) + " " +
               std::to_string(next_label_);
  label.order = Uniform(0, 9);
  label.visible = Chance(70);
  return label;
}

// Enters a label into the model with its first write and returns the model's own id, which is
// neither the row id here nor the id on the service. The label must already have been stored on
// its side. The time of the write is not noted here: callers for this device call WroteHere
// themselves.
int64_t TwoDeviceWorld::NewLabel(Side side, const LabelContent& content, bool loose) {
  const int64_t label = next_label_++;
  // Type and text are kept apart from the content because no step changes them: they are what
  // finds the label again on either side after its order and visibility have moved on.
  label_names_[label] = Label{.type = content.type, .text = content.text, .loose = loose};
  labels_.Wrote(label, side, content);
  return label;
}

// Brings a text found in the database or in a record back to the model's id. 0 means that no step
// made such a label, and callers test for it, so the ids from next_label_ must start above 0.
int64_t TwoDeviceWorld::LabelOfText(const std::string& text) const {
  for (const auto& [id, name] : label_names_) {
    if (name.text == text) return id;
  }
  return 0;
}

// Looks the row up by type and text, and may return one that is marked deleted: LabelHere filters
// by state, and CompareLabels needs the difference to see a row left over. The label must be in
// label_names_, since at() throws otherwise.
std::optional<db::SearchLabel> TwoDeviceWorld::LabelRowHere(int64_t label) {
  const Label& name = label_names_.at(label);
  return here_.repo().FindSearchLabelExactMatch(ctx_, 0, name.type, name.text);
}

// Takes the id of the row, not the model's id of the label. A failed query, a missing row and an
// empty time all come back as nothing.
std::optional<base::Time> TwoDeviceWorld::LabelTimeHere(int64_t row) {
  auto rows = here_.db().QueryContext(
      ctx_, base::Sprintf("SELECT updated_at FROM search_label WHERE id = %d", row));
  std::optional<base::Time> at;
  if (rows && rows->Next().value_or(false)) (void)rows->Scan(at);
  return at;
}

// What a user of this device would find: a row in any state but 0 counts as gone, just like a
// missing one, so a deletion not sent yet already reads as nothing.
std::optional<LabelContent> TwoDeviceWorld::LabelHere(int64_t label) {
  const std::optional<db::SearchLabel> row = LabelRowHere(label);
  if (!row || row->state != 0) return std::nullopt;
  return LabelContent{row->label_type, row->text, row->autocomplete_order, row->visible};
}

// Opens the records of the stream one by one and compares texts, since the model does not keep the
// service's ids. The id returned with the content is the one a later write has to use to change
// this record instead of making a second.
std::optional<std::pair<int64_t, LabelContent>> TwoDeviceWorld::LabelThere(FakeState& s,
                                                                           int64_t label) {
  std::optional<std::pair<int64_t, LabelContent>> found;
  for (const api::SearchLabel& record : s.labels.All()) {
    const auto opened = LabelOf(record);
    if (!opened || opened->first != api::SearchLabelStatus::kActive ||
        opened->second.value != label_names_.at(label).text) {
      continue;
    }
    // The loop goes on after a match to notice this: two active records with one text mean that a
    // label created on both sides did not end up as one. The last record found is the one
    // returned.
    if (found) Fail(base::Sprintf("the service holds label %d twice", label));
    const search::SearchLabel& l = opened->second;
    found = {record.default_fields.id.Value(),
             LabelContent{l.type, l.value, l.auto_complete_order, l.visible}};
  }
  return found;
}

std::vector<int64_t> TwoDeviceWorld::LabelsHere(bool loose) {
  std::vector<int64_t> labels;
  for (const auto& [id, name] : label_names_) {
    // One the other device deleted is only kept for the media that carry it.
    if (name.loose == loose && !deleted_while_carried_.contains(id) && LabelHere(id)) {
      labels.push_back(id);
    }
  }
  return labels;
}

// Needs no exception for deleted_while_carried_, unlike LabelsHere: a label deleted on the service
// is not active there, so LabelThere does not find it.
std::vector<int64_t> TwoDeviceWorld::LabelsThere(FakeState& s, bool loose) {
  std::vector<int64_t> labels;
  for (const auto& [id, name] : label_names_) {
    if (name.loose == loose && LabelThere(s, id)) labels.push_back(id);
  }
  return labels;
}

// One random label edit made through the repository, then entered into the model. An edit of an
// existing label first checks that what the database holds is something the model allows, because
// the new content builds on it and would carry a wrong state on as a legitimate write.
void TwoDeviceWorld::EditLabelHere() {
  db::Repo& repo = here_.repo();
  LabelEdit edit = DrawFrom(Uniform(1, 100));
  // A delete may take a loose label, the other edits start from the carried ones. For kAdd it
  // stays at those, so a loose label is not put on a medium and remains one that this device may
  // delete.
  std::vector<int64_t> candidates = LabelsHere(edit == LabelEdit::kDelete);
  if (edit == LabelEdit::kVisibility || edit == LabelEdit::kOrder) {
    for (const int64_t loose : LabelsHere(true)) candidates.push_back(loose);
  }
  // With nothing to change or delete the step labels a medium instead of doing nothing. The
  // candidates are read again because those of a delete were loose labels, which kAdd must not
  // use.
  if (edit != LabelEdit::kAdd && edit != LabelEdit::kLoose && candidates.empty()) {
    edit = LabelEdit::kAdd;
    candidates = LabelsHere(false);
  }
  if (edit == LabelEdit::kLoose) {
    const LabelContent content = DrawLabel();
    if (auto made = repo.InsertSearchLabel(ctx_, 0, content.type, content.text, content.order,
                                           content.visible);
        !made) {
      return Fail("making a label: " + made.error().Message());
    }
    const int64_t label = NewLabel(Side::kHere, content, /*loose=*/true);
    WroteHere(Record::kLabel, label);
    return Note(base::Sprintf("here %s %d -> %s", EditName(edit), label, content.String()));
  }
  // An existing label, as this device holds it.
  const bool fresh = edit == LabelEdit::kAdd && (candidates.empty() || Chance(50));
  const int64_t label = fresh ? 0 : Pick(candidates);
  std::optional<LabelContent> before;
  if (!fresh) {
    before = LabelHere(label);
    // An edit of a label rests on *before, so this also guards the dereferences below: when
    // LabelHere gave a content, LabelRowHere has a row.
    if (!before || !labels_.MayHold(label, Side::kHere, *before)) {
      return Fail(
          base::Sprintf("before an edit this device holds of label %d\n    %s\n  which no "
                        "write at or after its own last one gave it:\n%s",
                        label, before ? before->String() : "nothing", labels_.History(label)));
    }
  }
  if (edit == LabelEdit::kAdd) {
    const std::vector<int64_t> media =
        SelectHere("SELECT id FROM media WHERE remote_id IS NOT NULL AND state = 1 ORDER BY id");
    if (media.empty()) return Note("here: no medium to label");
    const int64_t medium = Pick(media);
    const LabelContent content = fresh ? DrawLabel() : *before;
    // As an indexer stores what it found on the medium.
    const db::MediumLabel found{0, content.type, content.text, content.order, content.visible};
    if (auto made = repo.InsertSearchLabelsForMedium(ctx_, medium, std::span(&found, 1)); !made) {
      return Fail("labelling a medium: " + made.error().Message());
    }
    const int64_t id = fresh ? NewLabel(Side::kHere, content, /*loose=*/false) : label;
    // Putting an existing label on a medium repeats the content it has here, which is no change of
    // the label: the model gets neither a stamp nor a write for it, just the new entry in
    // labels_of_media_.
    if (fresh) WroteHere(Record::kLabel, id);
    // Media are keyed by the service's id, which both sides share. The query above asked for rows
    // with a remote_id, so there is a number to parse. The labels are a set, so labelling a medium
    // twice with one label adds nothing.
    const int64_t remote = std::stoll(*repo.FindMediaById(ctx_, medium)->remote_id);
    labels_of_media_[remote].insert(id);
    return Note(
        base::Sprintf("here %s %d to %d -> %s", EditName(edit), id, remote, content.String()));
  }
  std::optional<db::SearchLabel> row = LabelRowHere(label);
  base::Result<> made;
  LabelContent after = *before;
  if (edit == LabelEdit::kDelete) {
    made = repo.MarkSearchLabelForDeletion(ctx_, row->id);
  } else {
    after = Changed(*before, edit, Uniform(0, 9));
    row->visible = after.visible;
    row->autocomplete_order = after.order;
    made = repo.UpdateSearchLabel(ctx_, *row);
  }
  if (!made) return Fail(base::Sprintf("%s %d: %s", EditName(edit), label, made.error().Message()));
  // Belongs right behind the write: another reading of the clock in between would move the time on
  // by a further millisecond, and ChangeLabelsThereStampedBeforeHere takes the stamp to lie
  // exactly one after the change.
  WroteHere(Record::kLabel, label);
  const bool deletes = edit == LabelEdit::kDelete;
  labels_.Wrote(label, Side::kHere, after, deletes);
  Note(base::Sprintf("here %s %d -> %s", EditName(edit), label, deletes ? "gone" : after.String()));
}

// One random label edit of the other device, written straight into the service's state. With
// settled_only, visibility, order and delete keep to labels that have nothing waiting here, so
// that no push of this device overwrites the change unseen.
void TwoDeviceWorld::EditLabelThere(bool settled_only) {
  // The labels with nothing unsent here, by the model's id.
  std::set<int64_t> settled;
  if (settled_only) {
    for (const auto& [id, name] : label_names_) {
      const std::optional<db::SearchLabel> row = LabelRowHere(id);
      // A label without a row here is settled, as there is nothing to push over it. A row without
      // a remote_id is not, even if it is not dirty: its creation is still to come.
      if (!row || (row->dirty == 0 && row->remote_id)) settled.insert(id);
    }
  }
  fake_.With([&](FakeState& s) {
    s.now = service_clock_.Now();
    LabelEdit edit = DrawFrom(Uniform(1, 100));
    std::vector<int64_t> candidates = LabelsThere(s, edit == LabelEdit::kDelete);
    // Adds the other half of the labels. For visibility and order the list so far holds the
    // carried ones and the loop brings the loose; for a delete it is the reverse, and only a run
    // with Hazardous() set deletes carried labels.
    if (edit == LabelEdit::kVisibility || edit == LabelEdit::kOrder ||
        (Hazardous() && edit == LabelEdit::kDelete)) {
      // Labels media carry are deleted only by the other device, and then stay here while
      // a medium here carries them.
      for (const int64_t other : LabelsThere(s, edit != LabelEdit::kDelete)) {
        candidates.push_back(other);
      }
    }
    if (settled_only) std::erase_if(candidates, [&](int64_t l) { return !settled.contains(l); });
    // The list read anew is not narrowed to settled labels: adding an existing label writes the
    // medium's record and leaves the label's own record alone, so no push of labels can overwrite
    // it.
    if (edit != LabelEdit::kAdd && edit != LabelEdit::kLoose && candidates.empty()) {
      edit = LabelEdit::kAdd;
      candidates = LabelsThere(s, false);
    }
    // Stores a new label record at s.now and returns its service id, which the medium's metadata
    // needs to name the label. s.now must therefore be final before the call.
    const auto make = [&](const LabelContent& content) {
      const api::ID id = s.NewId();
      s.labels.Put(
          there_.Label(api::testing::LabelMessage(static_cast<int>(content.type), content.text, 0,
                                                  static_cast<int>(content.order), content.visible),
                       id),
          s.now);
      return id;
    };
    if (edit == LabelEdit::kLoose) {
      const LabelContent content = DrawLabel();
      make(content);
      const int64_t label = NewLabel(Side::kThere, content, /*loose=*/true);
      return Note(base::Sprintf("there %s %d -> %s", EditName(edit), label, content.String()));
    }
    const bool fresh = edit == LabelEdit::kAdd && (candidates.empty() || Chance(50));
    const int64_t label = fresh ? 0 : Pick(candidates);
    // The time is only raised, here and again for the medium below. When an existing label goes on
    // a medium, the write is thus no earlier than either record's own time asks for.
    if (!fresh) s.now = std::max(s.now, ThereNow(Record::kLabel, label));
    std::optional<std::pair<int64_t, LabelContent>> before;
    if (!fresh) {
      before = LabelThere(s, label);
      if (!before || !labels_.MayHold(label, Side::kThere, before->second)) {
        return Fail(base::Sprintf(
            "before an edit the service holds of label %d\n    %s\n  which no write at or "
            "after the other device's last one gave it:\n%s",
            label, before ? before->second.String() : "nothing", labels_.History(label)));
      }
    }
    if (edit == LabelEdit::kAdd) {
      std::vector<int64_t> media;
      for (const api::MediaWithKey& m : s.media.All()) {
        if (m.media.default_fields.status == api::MediaStatus::kUploaded) {
          media.push_back(m.media.default_fields.id.Value());
        }
      }
      if (media.empty()) return Note("there: no medium to label");
      const int64_t medium = Pick(media);
      s.now = std::max(s.now, ThereNow(Record::kMedium, medium));
      api::MediaWithKey record = *s.media.Get({medium, 0});
      const std::optional<MediumContent> content =
          HeldBefore(medium, Side::kThere, ContentOfRecord(record, there_), "labelling it");
      if (!content) return;
      const LabelContent value = fresh ? DrawLabel() : before->second;
      // The label comes before the medium's record, which refers to it by the id the service gave
      // it.
      const api::ID remote = fresh ? make(value) : api::ID(before->first);
      const int64_t id = fresh ? NewLabel(Side::kThere, value, /*loose=*/false) : label;
      // The other device writes the medium's record again, with the label among its own.
      const crypto::Bytes key = there_.MediumKey(record);
      api::MediaMetaData meta = there_.MetaData(record.media, key);
      // A label the medium already names is not listed twice. The record is still stored again
      // below, so the medium gets a new write either way.
      if (std::ranges::find(meta.search_labels, remote) == meta.search_labels.end()) {
        meta.search_labels.push_back(remote);
      }
      record.media.cry_meta = there_.SealMetaData(meta, key);
      s.media.Put(std::move(record), s.now);
      // The content is the one from before, as labels are compared on their own, but the write
      // counts: the stored record has a new time and can win over a change made here earlier.
      media_.Wrote(medium, Side::kThere, *content);
      labels_of_media_[medium].insert(id);
      return Note(
          base::Sprintf("there %s %d to %d -> %s", EditName(edit), id, medium, value.String()));
    }
    const bool deletes = edit == LabelEdit::kDelete;
    const LabelContent after =
        deletes ? before->second : Changed(before->second, edit, Uniform(0, 9));
    api::SearchLabel record =
        there_.Label(api::testing::LabelMessage(static_cast<int>(after.type), after.text, 0,
                                                static_cast<int>(after.order), after.visible),
                     api::ID(before->first));
    // The fields of the stored record are carried over, so that this is a change of that record
    // and not a fresh one. The status of a delete has to be set after this line, or the copy would
    // undo it.
    record.default_fields = s.labels.Get({before->first, 0})->default_fields;
    if (deletes) record.default_fields.status = api::SearchLabelStatus::kDeleted;
    s.labels.Put(std::move(record), s.now);
    // Remembered because this device may keep such a label for its media: LabelsHere then stops
    // offering it for edits, and CompareLabels accepts that it is still here.
    if (deletes && !label_names_.at(label).loose) deleted_while_carried_.insert(label);
    labels_.Wrote(label, Side::kThere, after, deletes);
    Note(base::Sprintf("there %s %d -> %s", EditName(edit), label,
                       deletes ? "gone" : after.String()));
  });
}

// Puts an existing label on a medium as an indexer would, without any write of the label. Half of
// the time the labels are also written into their media at once, so a sync meets both relations
// still waiting and ones already worked in.
void TwoDeviceWorld::IndexLabelsHere() {
  db::Repo& repo = here_.repo();
  const std::vector<int64_t> labels = LabelsHere(/*loose=*/false);
  const std::vector<int64_t> media =
      SelectHere("SELECT id FROM media WHERE remote_id IS NOT NULL AND state = 1 ORDER BY id");
  if (labels.empty() || media.empty()) return Note("here: nothing to index");
  const int64_t label = Pick(labels);
  const int64_t medium = Pick(media);
  // Found again as the label stands here, so that only the medium changes.
  const db::SearchLabel row = *LabelRowHere(label);
  const db::MediumLabel found{0, row.label_type, row.text, row.autocomplete_order, row.visible};
  if (auto made = repo.InsertSearchLabelsForMedium(ctx_, medium, std::span(&found, 1)); !made) {
    return Fail("indexing a medium: " + made.error().Message());
  }
  const int64_t remote = std::stoll(*repo.FindMediaById(ctx_, medium)->remote_id);
  labels_of_media_[remote].insert(label);
  Note(base::Sprintf("here index label %d on %d", label, remote));
  if (Chance(50)) {
    if (auto written = here_.sync().AddLocallyChangedSearchLabelsToMedia(ctx_); !written) {
      return Fail("writing the labels into their media: " + written.error().Message());
    }
    Note("here labels written into their media");
  }
}

// Changes one label on both sides at nearly the same time and tells the model which change must
// win. Either both sides create a label with the same text, or both change one that was settled.
// The winner follows from the stamps, not from the order of the two writes.
void TwoDeviceWorld::RaceOnLabel() {
  db::Repo& repo = here_.repo();
  // A label that stands the same on both sides, or one new to both.
  std::vector<int64_t> settled;
  std::vector<int64_t> labels = LabelsHere(/*loose=*/true);
  std::ranges::copy(LabelsHere(/*loose=*/false), std::back_inserter(labels));
  const std::vector<int64_t> there_now = fake_.With([&](FakeState& s) {
    std::vector<int64_t> active = LabelsThere(s, /*loose=*/true);
    std::ranges::copy(LabelsThere(s, /*loose=*/false), std::back_inserter(active));
    return active;
  });
  for (const int64_t label : labels) {
    const std::optional<db::SearchLabel> row = LabelRowHere(label);
    // The row is there, since LabelsHere lists only labels that have one. Being active on the
    // service matters too: a label deleted there would leave the other side nothing to change.
    if (row->dirty == 0 && row->remote_id && std::ranges::count(there_now, label)) {
      settled.push_back(label);
    }
  }
  const bool fresh = settled.empty() || Chance(50);
  Note("race:");
  int64_t label = 0;
  LabelContent there;
  if (fresh) {
    const LabelContent here = DrawLabel();
    if (auto made = repo.InsertSearchLabel(ctx_, 0, here.type, here.text, here.order, here.visible);
        !made) {
      return Fail("making a label: " + made.error().Message());
    }
    label = NewLabel(Side::kHere, here, /*loose=*/true);
    Note(base::Sprintf("here new label %d -> %s", label, here.String()));
    // Built from the content made here, so type and text agree and the two creations concern one
    // label, while visibility or order differs and shows which of them won.
    there = Changed(here, Chance(50) ? LabelEdit::kVisibility : LabelEdit::kOrder, Uniform(0, 9));
  } else {
    label = Pick(settled);
    db::SearchLabel row = *LabelRowHere(label);
    const LabelContent before = *LabelHere(label);
    const LabelEdit edit = Chance(50) ? LabelEdit::kVisibility : LabelEdit::kOrder;
    const LabelContent here = Changed(before, edit, Uniform(0, 9));
    row.visible = here.visible;
    row.autocomplete_order = here.order;
    if (auto made = repo.UpdateSearchLabel(ctx_, row); !made) {
      return Fail(base::Sprintf("%s %d: %s", EditName(edit), label, made.error().Message()));
    }
    labels_.Wrote(label, Side::kHere, here);
    Note(base::Sprintf("here %s %d -> %s", EditName(edit), label, here.String()));
    // Starts from the content before the change here, as the other device has not seen that one.
    // If both draw kVisibility, the two sides end up with equal contents.
    there = Changed(before, Chance(50) ? LabelEdit::kVisibility : LabelEdit::kOrder, Uniform(0, 9));
  }
  WroteHere(Record::kLabel, label);
  const std::optional<db::SearchLabel> row = LabelRowHere(label);
  const std::optional<base::Time> here_at = row ? LabelTimeHere(row->id) : std::nullopt;
  if (!here_at) return Fail(base::Sprintf("label %d has no time here", label));
  // The other device's change at the same time as this one, or a moment before or after.
  static constexpr std::array<int64_t, 6> kApartMs = {0, 0, -1, 1, -1000, 1000};
  const base::Time there_at = fake_.With([&](FakeState& s) {
    // A third of the draws give the very same millisecond, the hardest case to order. The others
    // lie a millisecond or a second to either side.
    s.now = here_at->Add(base::milliseconds(kApartMs[Uniform(0, 5)]));
    const std::optional<std::pair<int64_t, LabelContent>> before =
        fresh ? std::nullopt : LabelThere(s, label);
    const api::ID id = before ? api::ID(before->first) : s.NewId();
    api::SearchLabel record =
        there_.Label(api::testing::LabelMessage(static_cast<int>(there.type), there.text, 0,
                                                static_cast<int>(there.order), there.visible),
                     id);
    if (before) record.default_fields = s.labels.Get({before->first, 0})->default_fields;
    // The time the service really gave is returned, as it can be later than the one asked for. If
    // the last change of the stream is at 4.5 s and 4.0 s is asked for, the stamp is not before
    // 4.5 s, and that may change the winner.
    return s.labels.Put(std::move(record), s.now).default_fields.updated_at;
  });
  // Entered after the write made here and so as the later of the two; the call of Raced below is
  // for the stamps that say otherwise.
  labels_.Wrote(label, Side::kThere, there);
  Note(base::Sprintf("there %s %d -> %s", fresh ? "new label" : "change label", label,
                     there.String()));
  PassStamp(there_at);
  // Of two changes at the same time, the one made here wins.
  if (there_at <= *here_at) labels_.Raced(label);
}

// A label made here whose creation is on the wire changes here: the service's answer
// must keep the change, and its time.
void TwoDeviceWorld::EditLabelBeingCreated() {
  // To be called while the creation is on its way: the row still counts as new here then. Without
  // such a row, or with one the model does not know or that is gone, the step makes an ordinary
  // edit instead.
  auto fresh = here_.repo().GetNewLocalSearchLabels(ctx_);
  if (!fresh || fresh->empty()) return EditLabelHere();
  db::SearchLabel row = Pick(*fresh);
  const int64_t label = LabelOfText(row.text);
  const std::optional<LabelContent> before = label ? LabelHere(label) : std::nullopt;
  if (!before) return EditLabelHere();
  const LabelEdit edit = Chance(50) ? LabelEdit::kVisibility : LabelEdit::kOrder;
  const LabelContent after = Changed(*before, edit, Uniform(0, 9));
  row.visible = after.visible;
  row.autocomplete_order = after.order;
  if (auto made = here_.repo().UpdateSearchLabel(ctx_, row); !made) {
    return Fail(base::Sprintf("%s %d: %s", EditName(edit), label, made.error().Message()));
  }
  WroteHere(Record::kLabel, label);
  labels_.Wrote(label, Side::kHere, after);
  Note(
      base::Sprintf("here %s %d while it is created -> %s", EditName(edit), label, after.String()));
  // The push sends the change right after the creation; refused, it waits for the next.
  if (Chance(50)) {
    const api::Endpoint& update = api::endpoint::kUpdateSearchLabels;
    fake_.With([&](FakeState& s) {
      // The fault is set for the request after those counted so far: with three updates behind it,
      // the fourth is answered with 503. The change then has to survive as unsent until a later
      // push.
      s.faults.Add(update.method, update.path, s.faults.Count(update.method, update.path) + 1,
                   api::testing::Fault{.status = 503});
    });
    Note("  its update will be refused");
  }
}

// This device's clock runs ahead: a change the other device makes after one made here
// may still be stamped before it, and then the change made here is the later one. So for
// every label holding a change not sent yet (one changed while its creation was on the
// wire, say): the other device changes it, stamped a moment before the change here.
void TwoDeviceWorld::ChangeLabelsThereStampedBeforeHere() {
  for (const auto& [label, name] : label_names_) {
    const auto stamp = here_stamps_.find({Record::kLabel, label});
    const std::optional<db::SearchLabel> row = LabelRowHere(label);
    // What remains are labels whose last change was made here, still waits, and belongs to an
    // active label the service already knows. In any other case there is no change here for the
    // other device to be stamped before.
    if (stamp == here_stamps_.end() || !row || row->dirty == 0 || !row->remote_id ||
        row->state != 0 || !labels_.LastBy(label, Side::kHere)) {
      continue;
    }
    // The stamp is read right after the write, a millisecond after the change's own time.
    const base::Time at = stamp->second.Add(-base::milliseconds(1));
    // Stays empty when the callback backs out, which is how the code after it knows that nothing
    // was written.
    std::optional<LabelContent> again;
    base::Time stamped;
    fake_.With([&](FakeState& s) {
      const std::optional<std::pair<int64_t, LabelContent>> held = LabelThere(s, label);
      // The record must be the one this row is tied to, not merely one with the same text. The ids
      // are compared as strings because remote_id is stored as one.
      if (!held || std::to_string(held->first) != *row->remote_id) return;
      const std::optional<api::SearchLabel> before = s.labels.Get({held->first, 0});
      // A record already stamped at or after the change here leaves no room for one before it, so
      // the label is passed over.
      if (!before || before->default_fields.updated_at >= at) return;
      again = Changed(held->second, Chance(50) ? LabelEdit::kVisibility : LabelEdit::kOrder,
                      Uniform(0, 9));
      api::SearchLabel record =
          there_.Label(api::testing::LabelMessage(static_cast<int>(again->type), again->text, 0,
                                                  static_cast<int>(again->order), again->visible),
                       api::ID(held->first));
      record.default_fields = before->default_fields;
      s.now = at;
      // The service stamps no change before the last one of its stream.
      stamped = s.labels.Put(std::move(record), s.now).default_fields.updated_at;
    });
    if (!again) continue;
    labels_.Wrote(label, Side::kThere, *again);
    // Decided by the stamp the service gave, not by the one asked for. Equal times go to this
    // device. If the stream pushed the stamp past the change here, the other device's write stays
    // the later one and Raced is not called.
    const bool before_here = stamped <= at;
    if (before_here) labels_.Raced(label);
    Note(base::Sprintf("there change label %d -> %s%s", label, again->String(),
                       before_here ? ", stamped before the change here" : ""));
  }
}

// Tells whether a push still has work, counting new and changed labels and also media with labels
// or faces waiting. A query that fails answers yes, so an unreadable database is not taken for one
// that has sent it all.
bool TwoDeviceWorld::HoldsChangesOfLabels() {
  db::Repo& repo = here_.repo();
  auto fresh = repo.GetNewLocalSearchLabels(ctx_);
  auto changed = repo.GetLocallyModifiedSearchLabels(ctx_);
  auto labelled = repo.GetPendingSearchTagMedia(ctx_);
  auto faces = repo.GetPendingFaceEmbeddingMedia(ctx_);
  return !fresh || !changed || !labelled || !faces || !fresh->empty() || !changed->empty() ||
         !labelled->empty() || !faces->empty();
}

// Checks in two directions: first that neither side holds a label the model does not know, then
// that each known label stands on both sides as the model expects. It is meant for the end of a
// run, since a change still unsent counts as a failure.
void TwoDeviceWorld::CompareLabels() {
  const auto text = [](const std::optional<LabelContent>& c) {
    return c ? c->String() : std::string("gone");
  };
  auto rows = here_.db().QueryContext(
      ctx_, "SELECT text FROM search_label WHERE label_type IN (6, 7) AND text != ''");
  while (rows) {
    auto next = rows->Next();
    if (!next || !*next) break;
    std::string label;
    if (rows->Scan(label) && LabelOfText(label) == 0) {
      Fail("this device holds label " + label + ", which nobody made");
    }
  }
  fake_.With([&](FakeState& s) {
    for (const api::SearchLabel& record : s.labels.All()) {
      const auto opened = LabelOf(record);
      // The status is left aside on purpose of the check: a deleted record with an unknown text
      // was also made by nobody.
      if (opened && LabelOfText(opened->second.value) == 0) {
        Fail("the service holds label " + opened->second.value + ", which nobody made");
      }
    }
  });
  for (const auto& [label, name] : label_names_) {
    const std::optional<LabelContent> expected = labels_.Expected(label);
    const std::optional<db::SearchLabel> row = LabelRowHere(label);
    const std::optional<LabelContent> here = LabelHere(label);
    const std::optional<LabelContent> there = fake_.With([&](FakeState& s) {
      const auto found = LabelThere(s, label);
      return found ? std::optional(found->second) : std::nullopt;
    });
    const bool dirty = row && row->dirty == 1;
    // A row marked deleted should have been removed once the service knew of the deletion, so it
    // fails even though LabelHere already reports the label as gone.
    const bool leftover = row && !here;
    // A label the other device deleted stays here while a medium carries it.
    const bool kept = deleted_while_carried_.contains(label) && !there && !dirty &&
                      (!here || labels_.MayHold(label, Side::kHere, *here));
    // Two empty values are equal, so a deleted label passes when it is gone on both sides and no
    // row is left. A kept label passes with a content the model allows here, provided the service
    // has dropped it and nothing waits to be sent.
    if (kept || (here == expected && there == expected && !dirty && !leftover)) continue;
    Fail(base::Sprintf("label %d should be\n    %s\n  here: %s%s\n  service: %s\n  writes:\n%s",
                       label, text(expected), text(here),
                       leftover ? " (still marked deleted)"
                       : dirty  ? " (still dirty)"
                                : "",
                       text(there), labels_.History(label)));
  }
}

// Compares, for each labelled medium that should still be uploaded, the labels given by either
// side with those in the database and those in the service's metadata. Labels the model expects to
// be gone are taken out of all three sets, so one kept here for its media does not count as a
// difference.
void TwoDeviceWorld::CompareLabelsOfMedia() {
  const auto names = [&](const std::set<int64_t>& labels) {
    std::string text;
    for (const int64_t label : labels) text += " " + label_names_.at(label).text;
    return text.empty() ? std::string(" none") : text;
  };
  for (const auto& [medium, given] : labels_of_media_) {
    const std::optional<MediumContent> shown = media_.Expected(medium);
    if (!shown || shown->status != api::MediaStatus::kUploaded) continue;
    std::set<int64_t> expected;
    for (const int64_t label : given) {
      if (labels_.Expected(label)) expected.insert(label);
    }
    std::set<int64_t> here;
    bool dirty = false;
    // A medium missing here leaves the set empty, which the comparison below reports if any label
    // was expected.
    const auto row = here_.repo().FindMediaByRemoteId(ctx_, api::ID(medium));
    if (row && *row) {
      auto rows = here_.db().QueryContext(
          ctx_, base::Sprintf("SELECT l.text, r.dirty FROM search_label_media r JOIN search_label"
                              " l ON l.id = r.label_id WHERE r.media_id = %d AND r.state = 0"
                              " AND l.label_type IN (6, 7) AND l.text != ''",
                              (*row)->id));
      while (rows) {
        auto next = rows->Next();
        if (!next || !*next) break;
        std::string label;
        int64_t relation_dirty = 0;
        if (!rows->Scan(label, relation_dirty)) continue;
        if (const int64_t id = LabelOfText(label); id != 0 && labels_.Expected(id)) here.insert(id);
        // A single relation still waiting fails the medium even when the sets agree, as the other
        // side may have learned of the label in another way. Relations of labels expected to be
        // gone count as well.
        dirty = dirty || relation_dirty == 1;
      }
    }
    const std::set<int64_t> there = fake_.With([&](FakeState& s) {
      std::set<int64_t> labels;
      const auto record = s.media.Get({medium, 0});
      if (!record) return labels;
      const crypto::Bytes key = there_.MediumKey(*record);
      for (const api::ID& remote : there_.MetaData(record->media, key).search_labels) {
        // The metadata holds ids only, so each is looked up in the label stream and opened to get
        // at its text. LabelOf also opens deleted records, which keeps a label deleted later from
        // being reported as unknown.
        const auto label = s.labels.Get({remote.Value(), 0});
        const auto opened = label ? LabelOf(*label) : std::nullopt;
        const int64_t id = opened ? LabelOfText(opened->second.value) : 0;
        if (id == 0) {
          Fail(base::Sprintf("the service's medium %d names label %d, which nobody made", medium,
                             remote.Value()));
        } else if (labels_.Expected(id)) {
          labels.insert(id);
        }
      }
      return labels;
    });
    if (here == expected && there == expected && !dirty) continue;
    Fail(base::Sprintf("medium %d should carry%s\n  here:%s%s\n  service:%s", medium,
                       names(expected), names(here), dirty ? " (still dirty)" : "", names(there)));
  }
}

}  // namespace brendolax::sync::testing
