/*
 * Puts media, faces and named clusters into the fixture's library and reads back the labels linked
 * to a medium. AddPerson builds on AddMedium, so its media get the same defaults as those a test
 * adds itself. The tests and the services under test work on the one repository that the fixture
 * holds.
 */
#include "core/search/testing/search_library.h"

#include <gtest/gtest.h>

namespace brendolax::search::testing {

db::Medium SearchLibrary::AddMedium(db::Medium m) {
  if (!m.meta_data) m.meta_data = db::EncodeMetaData(api::MediaMetaData{}).value();
  if (m.file_name.empty()) m.file_name = "m.jpg";
  m.id = f_.library().Insert(m);
  return m;
}

std::vector<LabelRow> SearchLibrary::Labels(int64_t media_id) {
  auto rows = f_.db().QueryContext(
      base::Context(),
      "SELECT sl.language, sl.label_type, sl.text, sl.autocomplete_order, sl.visible"
      " FROM search_label_media slm JOIN search_label sl ON sl.id = slm.label_id"
      " WHERE slm.media_id = ? AND slm.state = 0 ORDER BY sl.id",
      media_id);
  EXPECT_TRUE(rows) << rows.error().Message();
  std::vector<LabelRow> out;
  // A failed query has only been recorded by the EXPECT above, which does not stop the test, so
  // the loop checks `rows` again before using it.
  while (rows && rows->Next().value_or(false)) {
    LabelRow row;
    // The names are references into `row`, so Scan fills the tuple in place.
    auto& [language, type, text, order, visible] = row;
    EXPECT_TRUE(rows->Scan(language, type, text, order, visible));
    out.push_back(row);
  }
  return out;
}

int64_t SearchLibrary::AddPerson(const std::string& name, int media) {
  const int64_t cluster = repo().InsertCluster(base::Context(), name).value().id;
  for (int i = 0; i < media; ++i) {
    const int64_t medium = AddMedium().id;
    f_.Exec(
        "INSERT INTO face_embeddings(id, media_id, embedding, model, topleft_x, topleft_y,"
        " width, height, representation, cluster_id, state, dirty, core) VALUES (" +
        std::to_string(next_face_++) + ", " + std::to_string(medium) +
        ", zeroblob(512), 1, 0.0, 0.0, 0.0, 0.0, '', " + std::to_string(cluster) + ", 0, 0, 0)");
  }
  return cluster;
}

}  // namespace brendolax::search::testing
