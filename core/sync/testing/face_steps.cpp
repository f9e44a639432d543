// The steps of a TwoDeviceRun that move faces between persons, here as the person screens
// make the move and on the other device as it writes the medium's record, and the faces
// the other device's uploads find. A face's person is part of its medium's record: a
// move is a change of the medium, and the later change of the medium wins.
#include "core/base/format.h"
#include "core/sync/testing/two_device_world.h"

namespace brendolax::sync::testing {

namespace {

using api::testing::FakeState;

// A vector of its own for each face: the record's faces are told apart by it too.
std::vector<float> Embedding(int64_t face) {
  std::vector<float> vector(128);
  for (size_t i = 0; i < vector.size(); ++i) {
    vector[i] = static_cast<float>((face * 131 + static_cast<int64_t>(i) * 7) % 97) / 97.0f;
  }
  return vector;
}

}  // namespace

void TwoDeviceWorld::DrawFaces(FakeState& s, api::MediaMetaData& meta, MediumContent& content) {
  const std::vector<int64_t> persons = PersonsThere(s);
  for (int i = Uniform(0, 2); i > 0; --i) {
    const int64_t id = next_face_++;
    const int64_t person = persons.empty() || Chance(15) ? 0 : Pick(persons);
    api::FaceEmbedding face{.embedding = Embedding(id),
                            .model = 1,
                            .top_left_x = 0.25f,
                            .top_left_y = 0.25f,
                            .width = 0.5f,
                            .height = 0.5f,
                            .id = id};
    if (person != 0) face.cluster_id = api::ID(person);
    meta.face_embeddings.push_back(std::move(face));
    content.faces[id] = person;
  }
}

base::Result<std::map<int64_t, int64_t>> TwoDeviceWorld::FacesHere(int64_t local, bool pending) {
  std::map<int64_t, int64_t> faces;
  // A face in a person merged here and not sent yet is in that person, which the merge
  // takes into its survivor; one in a person deleted, gone or not on the service yet names
  // none of the service's: -1.
  auto rows = here_.db().QueryContext(
      ctx_, base::Sprintf("SELECT f.id, CASE WHEN IFNULL(f.cluster_id, 0) = 0 THEN 0"
                          " WHEN c.state IN (0, 2) AND c.remote_id IS NOT NULL THEN c.remote_id"
                          " ELSE -1 END FROM face_embeddings f LEFT JOIN clusters c"
                          " ON c.id = f.cluster_id WHERE f.media_id = %d%s",
                          local, pending ? " AND f.dirty = 1" : ""));
  if (!rows) return base::Errorf("reading the faces of row %d: %w", local, rows.error());
  while (BX_TRY(rows->Next())) {
    int64_t face = 0, person = 0;
    BX_TRY(rows->Scan(face, person));
    faces[face] = person;
  }
  return faces;
}

bool TwoDeviceWorld::PersonHasFacesHere(int64_t person_row) {
  return !SelectHere(base::Sprintf("SELECT id FROM face_embeddings WHERE cluster_id = %d LIMIT 1",
                                   person_row))
              .empty();
}

std::optional<int64_t> TwoDeviceWorld::MoveFaceHere(bool behind, std::optional<int64_t> of) {
  db::Repo& repo = here_.repo();
  // A medium restored here whose faces the library holds again is one like any other.
  std::string restored;
  for (const int64_t row : std::vector(restored_here_.begin(), restored_here_.end())) {
    const std::optional<db::Medium> medium = repo.FindMediaById(ctx_, row);
    if (medium) (void)ContentHere(*medium);
    if (!medium || !restored_here_.contains(row)) {
      restored_here_.erase(row);
      continue;
    }
    restored += (restored.empty() ? "" : ",") + std::to_string(row);
  }
  const auto faces_of = [&](std::string_view only) {
    return SelectHere(base::Sprintf(
        "SELECT f.id FROM face_embeddings f JOIN media m ON m.id = f.media_id"
        " WHERE m.remote_id IS NOT NULL AND m.state = 1 AND m.id NOT IN (%s)%s ORDER BY f.id",
        restored, only));
  };
  std::vector<int64_t> faces =
      of ? faces_of(base::Sprintf(" AND m.id = %d", *of)) : std::vector<int64_t>();
  if (faces.empty()) faces = faces_of("");
  const std::vector<int64_t> persons =
      SelectHere("SELECT id FROM clusters WHERE state = 0 AND remote_id IS NOT NULL ORDER BY id");
  if (faces.empty() || persons.size() < 2) {
    Note("here: no face to move");
    return std::nullopt;
  }
  std::vector<int64_t> behind_faces;
  if (behind) {
    for (const int64_t medium :
         SelectHere("SELECT id FROM media WHERE remote_id IS NOT NULL AND state = 1 ORDER BY id")) {
      const std::optional<db::Medium> row = repo.FindMediaById(ctx_, medium);
      const auto record = row ? ContentOfRow(*row) : base::Error("gone");
      const auto library = FacesHere(medium);
      if (!record || !library) continue;
      for (const auto& [face, person] : *library) {
        const auto named = record->faces.find(face);
        if (named != record->faces.end() &&
            persons_.Survivor(named->second) != persons_.Survivor(person)) {
          behind_faces.push_back(face);
        }
      }
    }
  }
  const int64_t face = behind_faces.empty() ? Pick(faces) : Pick(behind_faces);
  const std::vector<int64_t> media =
      SelectHere(base::Sprintf("SELECT media_id FROM face_embeddings WHERE id = %d", face));
  const std::optional<db::Medium> row =
      media.empty() ? std::nullopt : repo.FindMediaById(ctx_, media.front());
  if (!row) {
    Fail(base::Sprintf("the medium of face %d went away", face));
    return std::nullopt;
  }
  const int64_t id = std::stoll(*row->remote_id);
  const std::optional<MediumContent> before =
      HeldBefore(id, Side::kHere, RecordHere(*row), "a face move");
  if (!before) return std::nullopt;
  const std::vector<int64_t> current = SelectHere(
      base::Sprintf("SELECT IFNULL(cluster_id, 0) FROM face_embeddings WHERE id = %d", face));
  std::vector<int64_t> targets;
  for (const int64_t person : persons) {
    if (current.empty() || person != current.front()) targets.push_back(person);
  }
  const int64_t target = Pick(targets);
  auto target_row = repo.FindClusterById(ctx_, target);
  if (!target_row || !*target_row) {
    Fail(base::Sprintf("person row %d went away", target));
    return std::nullopt;
  }
  MediumContent expected = *before;
  expected.faces[face] = std::stoll(*(*target_row)->remote_id);
  if (auto moved = repo.MoveFaceToActiveCluster(ctx_, face, target); !moved) {
    Fail(base::Sprintf("moving face %d: %s", face, moved.error().Message()));
    return std::nullopt;
  }
  WroteHere(Record::kMedium, id);
  Note(base::Sprintf("here move face %d of %d -> %s", face, id, expected.String()));
  media_.Wrote(id, Side::kHere, expected);
  return row->id;
}

void TwoDeviceWorld::MoveFaceBeingSent(bool there_first) {
  const std::vector<int64_t> media = SelectHere(
      "SELECT DISTINCT m.id FROM media m JOIN face_embeddings f ON f.media_id = m.id"
      " WHERE m.dirty = 1 AND m.state = 1 AND m.remote_id IS NOT NULL ORDER BY m.id");
  if (media.empty()) {
    MoveFaceHere();
    return;
  }
  const int64_t local = Pick(media);
  const std::optional<db::Medium> row = here_.repo().FindMediaById(ctx_, local);
  if (!row) return Fail(base::Sprintf("medium %d went away", local));
  // Before the push takes effect, the service's answer is this later change; the move
  // here comes after both.
  if (there_first) EditMediumThere(std::stoll(*row->remote_id));
  MoveFaceHere(/*behind=*/false, local);
}

void TwoDeviceWorld::MoveFaceThere() {
  fake_.With([&](FakeState& s) {
    std::vector<std::pair<int64_t, int64_t>> faces;  // medium, face
    for (const api::MediaWithKey& m : s.media.All()) {
      if (m.media.default_fields.status != api::MediaStatus::kUploaded) continue;
      auto content = ContentOfRecord(m, there_);
      if (!content) return Fail(content.error().Message());
      for (const auto& [face, person] : content->faces) {
        faces.emplace_back(m.media.default_fields.id.Value(), face);
      }
    }
    const std::vector<int64_t> persons = PersonsThere(s);
    if (faces.empty() || persons.size() < 2) return Note("there: no face to move");
    const auto [id, face] = Pick(faces);
    api::MediaWithKey record = *s.media.Get({id, 0});
    const std::optional<MediumContent> held =
        HeldBefore(id, Side::kThere, ContentOfRecord(record, there_), "a face move");
    if (!held) return;
    const MediumContent& before = *held;
    std::vector<int64_t> targets;
    for (const int64_t person : persons) {
      if (person != before.faces.at(face)) targets.push_back(person);
    }
    MediumContent expected = before;
    expected.faces[face] = Pick(targets);
    Seal(record, expected);
    s.now = ThereNow(Record::kMedium, id);
    s.media.Put(std::move(record), s.now);
    Note(base::Sprintf("there move face %d of %d -> %s", face, id, expected.String()));
    media_.Wrote(id, Side::kThere, expected);
  });
}

}  // namespace brendolax::sync::testing
