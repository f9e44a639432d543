// What a pull reads of its page, one statement each: the ids go in as one JSON array,
// and each row is looked up by its key from the array's values (the join's order is
// forced, so that the vector table, too, is read by id rather than scanned).
#include <set>
#include <string>
#include <tuple>

#include "core/base/format.h"
#include "core/db/queries/medium_columns.h"
#include "core/db/repo/face_rows.h"
#include "core/db/repo/id_list.h"
#include "core/db/repo/repo_remote_media.h"
#include "core/db/sql/query_descriptor.h"

namespace brendolax::db {

namespace {

constexpr query::Many<Medium, std::string> kFindMediaByRemoteIds{
    "-- name: FindMediaByRemoteIds :many\n"
    "SELECT " BX_MEDIUM_M_COLUMNS
    " FROM json_each(?) AS wanted CROSS JOIN media AS m"
    " ON m.remote_id = wanted.value\n"};

// A label of a medium, with the medium.
struct LabelOfMedium {
  int64_t media_id = 0;
  SearchLabel label;

  auto Columns() { return std::tuple_cat(std::tie(media_id), label.Columns()); }
};
constexpr query::Many<LabelOfMedium, std::string> kGetAllSearchLabelsForMediaIds{
    "-- name: GetAllSearchLabelsForMediaIds :many\n"
    "SELECT slm.media_id, sl.id, sl.language, sl.label_type, sl.text, sl.autocomplete_order,"
    " sl.dirty, sl.state, sl.remote_id, sl.visible FROM json_each(?) AS wanted"
    " CROSS JOIN search_label_media AS slm ON slm.media_id = wanted.value"
    " INNER JOIN search_label AS sl ON sl.id = slm.label_id\n"};

// The box is read from the vector table's own table of its "+" columns (value00 to
// value03 in their declared order, keyed by the face's id): through the vector table,
// each of them costs a statement prepared, run and finalised, most of a later pull's
// read of its faces.
constexpr query::Many<StoredFace, std::string> kGetFaceEmbeddingsByIds{
    "-- name: GetFaceEmbeddingsByIds :many\n"
    "SELECT f.embedding, f.id, f.media_id, f.model, box.value00, box.value01, box.value02,"
    " box.value03, f.representation, f.cluster_id, f.state, f.core FROM json_each(?) AS wanted"
    " CROSS JOIN face_embeddings AS f ON f.id = wanted.value"
    " LEFT JOIN face_embeddings_auxiliary AS box ON box.rowid = f.id\n"};

struct FaceMarksRow {
  int64_t id = 0;
  FaceMarks marks;

  auto Columns() { return std::tie(id, marks.pending, marks.medium_changed); }
};
constexpr query::Many<FaceMarksRow, std::string> kGetFaceMarks{
    "-- name: GetFaceMarks :many\n"
    "SELECT f.id, f.dirty, m.updated_at FROM json_each(?) AS wanted"
    " CROSS JOIN face_embeddings AS f ON f.id = wanted.value"
    " LEFT JOIN media AS m ON m.id = f.media_id\n"};

// The service ids as JSON strings, the form the table stores them in.
std::string JsonArray(std::span<const api::ID> ids) {
  std::string json = "[";
  for (const api::ID& id : std::set<api::ID>(ids.begin(), ids.end())) {
    if (json.size() > 1) json += ',';
    json += '"' + id.String() + '"';
  }
  return json + "]";
}

}  // namespace

base::Result<std::map<std::string, Medium>> RepoRemoteMedia::FindMediaByRemoteIds(
    const base::Context& ctx, std::span<const api::ID> ids) {
  std::map<std::string, Medium> found;
  if (ids.empty()) return found;
  auto lock = ReadLock();
  for (Medium& row : BX_TRY(kFindMediaByRemoteIds(q_, ctx, JsonArray(ids)))) {
    found.try_emplace(*row.remote_id, std::move(row));
  }
  return found;
}

base::Result<std::map<int64_t, std::vector<SearchLabel>>>
RepoRemoteMedia::GetAllSearchLabelsForMediaIds(const base::Context& ctx,
                                               std::span<const int64_t> media_ids) {
  std::map<int64_t, std::vector<SearchLabel>> labels;
  if (media_ids.empty()) return labels;
  auto lock = ReadLock();
  for (LabelOfMedium& row : BX_TRY(kGetAllSearchLabelsForMediaIds(q_, ctx, IdList(media_ids)))) {
    labels[row.media_id].push_back(std::move(row.label));
  }
  return labels;
}

base::Result<std::map<int64_t, FaceMarks>> RepoRemoteMedia::GetFaceMarks(
    const base::Context& ctx, std::span<const int64_t> ids) {
  std::map<int64_t, FaceMarks> marks;
  if (ids.empty()) return marks;
  auto lock = ReadLock();
  for (FaceMarksRow& row : BX_TRY(kGetFaceMarks(q_, ctx, IdList(ids)))) {
    marks.try_emplace(row.id, row.marks);
  }
  return marks;
}

base::Result<std::map<int64_t, FaceEmbedding>> RepoRemoteMedia::GetFaceEmbeddingsByIds(
    const base::Context& ctx, std::span<const int64_t> ids) {
  std::map<int64_t, FaceEmbedding> faces;
  if (ids.empty()) return faces;
  auto lock = ReadLock();
  for (StoredFace& row : BX_TRY(kGetFaceEmbeddingsByIds(q_, ctx, IdList(ids)))) {
    const int64_t id = row.face.id;
    faces.try_emplace(id, std::move(row).ToFaceEmbedding());
  }
  return faces;
}

}  // namespace brendolax::db
