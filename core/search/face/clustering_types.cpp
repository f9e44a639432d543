/*
 * Turns a stored face row into a clustering point and measures the distance between two such
 * points.
 */
#include "core/search/face/clustering_types.h"

#include "core/search/face/squared_distance.h"

namespace brendolax::face {

double FaceDetection::DistanceTo(const FaceDetection& other) const {
  return SquaredDistance(embedding, other.embedding);
}

FaceDetection FromFaceEmbedding(const db::FaceEmbedding& row) {
  FaceDetection f;
  f.id = row.id;
  f.media_id = row.media_id;
  // A corner and a size become two opposite corners.
  f.rectangle = utils::Rect(row.min_x, row.min_y, row.min_x + row.width, row.min_y + row.height);
  f.model = row.model;
  f.representation = row.representation;
  f.embedding = row.embedding;
  return f;
}

}  // namespace brendolax::face
