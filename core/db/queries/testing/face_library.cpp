/*
 * Puts faces, clusters and exclusions into the test database with plain SQL and reads back flags
 * and row counts. Distances are built in by construction: Put takes the query vector, shifts one
 * element and passes the face on to PutAsIs. A failed statement is recorded with ADD_FAILURE,
 * which fails the test but lets it continue.
 */
#include "core/db/queries/testing/face_library.h"

#include <gtest/gtest.h>

#include <string>

#include "core/sqlite_vec/serialize.h"

namespace brendolax::db::testing {

namespace {

constexpr int kDimensions = 128;

base::Context Ctx() { return base::Context::Background(); }

}  // namespace

std::vector<float> FaceLibrary::QueryVector() { return std::vector<float>(kDimensions, 0.25f); }

std::vector<float> FaceLibrary::VectorAt(double distance, int axis) {
  std::vector<float> v = QueryVector();
  // Only one element differs, so the Euclidean distance is the size of the shift: 1.5 turns 0.25
  // into 1.75. The axis must lie between 0 and 127, as the index is not checked.
  v[axis] += static_cast<float>(distance);
  return v;
}

// The face is taken by value, so replacing its embedding leaves the caller's face alone.
void FaceLibrary::Put(FaceEmbedding face, double distance, bool dirty) const {
  face.embedding = VectorAt(distance);
  PutAsIs(face, dirty);
}

// An absent cluster_id is stored as 0, not as NULL. The arguments follow the column list by
// position, with min_x and min_y going to topleft_x and topleft_y.
void FaceLibrary::PutAsIs(const FaceEmbedding& face, bool dirty) const {
  auto done = db().ExecContext(
      Ctx(),
      "INSERT INTO face_embeddings(id, media_id, embedding, model, topleft_x, topleft_y, width,"
      " height, representation, cluster_id, state, dirty, core)"
      " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
      face.id, face.media_id, sqlite_vec::SerializeFloat32(face.embedding), face.model, face.min_x,
      face.min_y, face.width, face.height, face.representation, face.cluster_id.value_or(0),
      face.state, dirty, face.is_core);
  if (!done) ADD_FAILURE() << "face insert: " << done.error().Message();
}

void FaceLibrary::Exclude(int64_t face_id, int64_t cluster_id) const {
  Exec("INSERT INTO face_cluster_exclusions(face_id, cluster_id) VALUES (" +
       std::to_string(face_id) + ", " + std::to_string(cluster_id) + ")");
}

void FaceLibrary::AddCluster(int64_t id, std::string_view name) const {
  auto done = db().ExecContext(Ctx(), "INSERT INTO clusters(id, name) VALUES (?, ?)", id, name);
  if (!done) ADD_FAILURE() << "cluster insert: " << done.error().Message();
}

void FaceLibrary::Exec(std::string_view sql) const {
  auto done = db().ExecContext(Ctx(), sql);
  if (!done) ADD_FAILURE() << sql << ": " << done.error().Message();
}

bool FaceLibrary::Dirty(int64_t face_id) const {
  // After a failed read this stays -1, so the method returns false besides recording the failure.
  int64_t dirty = -1;
  auto read = db().QueryRowContext(Ctx(), "SELECT dirty FROM face_embeddings WHERE id = ?", face_id)
                  .Scan(dirty);
  if (!read) ADD_FAILURE() << "face " << face_id << ": " << read.error().Message();
  return dirty == 1;
}

int64_t FaceLibrary::Count(std::string_view table) const {
  int64_t count = -1;
  // A table name cannot be bound to a ? mark, so it is joined into the SQL text.
  auto read = db().QueryRowContext(Ctx(), "SELECT COUNT(*) FROM " + std::string(table)).Scan(count);
  if (!read) ADD_FAILURE() << table << ": " << read.error().Message();
  return count;
}

}  // namespace brendolax::db::testing
