/*
 * Fills a test database with media, faces and clusters and reads single columns back. Faces and
 * clusters go in through plain INSERT statements with dirty set to 0, so a dirty flag seen later
 * was set by something that ran after the setup. A failed insert is recorded as a non-fatal test
 * failure, and the test carries on.
 */
#include "core/search/face/testing/cluster_library.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/search/face/face_detection.h"
#include "core/sqlite_vec/serialize.h"

namespace brendolax::face::testing {

std::vector<float> Near(int axis, float tilt) {
  std::vector<float> v(kEmbeddingLength, 0.0f);
  // The two values keep the length at 1: a tilt of 0.6 leaves 0.8 along the axis. The tilt must
  // lie within -1 to 1, or the root is not a number.
  v[static_cast<size_t>(axis)] = std::sqrt(1.0f - tilt * tilt);
  // The last axis tilts towards axis 0.
  v[static_cast<size_t>(axis + 1) % kEmbeddingLength] = tilt;
  return v;
}

int64_t ClusterLibrary::AddMedium(bool hidden) {
  db::Medium m;
  m.file_name = "face.jpg";
  m.hidden = hidden ? 1 : 0;
  return f_.library().Insert(m);
}

void ClusterLibrary::AddFace(db::FaceEmbedding face) {
  // Zero stands for "not given", so a face with model 0 cannot be stored through here.
  if (face.model == 0) face.model = kYoloV5Model;
  // A zero width replaces the whole box, including any corner or height the caller did set.
  if (face.width == 0) face.min_x = face.min_y = 0.2, face.width = face.height = 0.2;
  if (face.representation.empty()) face.representation = "1920le";
  // The arguments are bound by position and must follow the column list, where dirty is a literal
  // and takes none. A face without a cluster is stored with cluster_id 0.
  auto done = f_.db().ExecContext(
      {},
      "INSERT INTO face_embeddings(id, media_id, embedding, model, topleft_x, topleft_y, width,"
      " height, representation, cluster_id, state, dirty, core)"
      " VALUES (?,?,?,?,?,?,?,?,?,?,?,0,?)",
      face.id, face.media_id, sqlite_vec::SerializeFloat32(face.embedding), face.model, face.min_x,
      face.min_y, face.width, face.height, face.representation, face.cluster_id.value_or(0),
      face.state, face.is_core);
  if (!done) ADD_FAILURE() << "face insert: " << done.error().Message();
}

void ClusterLibrary::AddCluster(const ClusterRow& row) {
  auto done = f_.db().ExecContext(
      {},
      "INSERT INTO clusters(id, name, state, core_points_version, thumbnail_id, dirty)"
      " VALUES (?,?,?,?,?,0)",
      row.id, row.name, row.state, row.core_points_version, row.thumbnail_id);
  if (!done) ADD_FAILURE() << "cluster insert: " << done.error().Message();
}

int64_t ClusterLibrary::ClusterOf(int64_t face_id) const {
  return f_.Count("SELECT cluster_id FROM face_embeddings WHERE id = " + std::to_string(face_id));
}

bool ClusterLibrary::IsCore(int64_t face_id) const {
  return f_.Count("SELECT core FROM face_embeddings WHERE id = " + std::to_string(face_id)) != 0;
}

// A missing row and a failed read both give nothing, but the failed read also fails the test.
std::optional<db::Cluster> ClusterLibrary::Cluster(int64_t id) {
  auto row = repo().FindClusterById({}, id);
  if (!row) ADD_FAILURE() << "cluster read: " << row.error().Message();
  return row ? *row : std::nullopt;
}

int64_t ClusterLibrary::CorePointsVersion(int64_t cluster_id) const {
  return f_.Count("SELECT core_points_version FROM clusters WHERE id = " +
                  std::to_string(cluster_id));
}

bool ClusterLibrary::ClusterDirty(int64_t cluster_id) const {
  return f_.Count("SELECT dirty FROM clusters WHERE id = " + std::to_string(cluster_id)) != 0;
}

}  // namespace brendolax::face::testing
