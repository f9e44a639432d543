// The records of face clustering: a stored face as a clustering point, a clustering
// result, and the progress interface of this package.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/db/queries/records.h"
#include "core/search/face/face_detection.h"

namespace brendolax::face {

// A stored face as a clustering point. Its id is its identity: clustering keys all its
// bookkeeping by it, so two records with the same id count as one.
struct FaceDetection {
  int64_t id = 0;
  int64_t media_id = 0;
  RelativeRectangle rectangle;
  float confidence = 0;               // the store keeps none: 0 for every stored face
  FaceRecognizerModelType model = 0;  // negated for a face stored as low quality
  std::string representation;         // the representation the box refers to
  std::vector<float> embedding;       // kEmbeddingLength values
  bool core_point = false;            // set once clustering finds it a core point

  int64_t Name() const { return id; }
  bool IsCorePoint() const { return core_point; }
  void SetCorePoint(bool core) { core_point = core; }
  // The squared Euclidean distance to `other`: each difference taken in 32-bit floats,
  // widened and summed in 64 bits with fused multiply-adds, in index order.
  double DistanceTo(const FaceDetection& other) const;
};

// A stored row as a clustering point; its stored core flag is not taken over.
FaceDetection FromFaceEmbedding(const db::FaceEmbedding& row);

// A clustering result.
struct Cluster {
  std::vector<FaceDetection> faces;  // copies, in cluster order
  int64_t id = 0;                    // the store's id; 0 until saved
  bool is_new = false;               // founded by this run
};

// Progress of clustering: the caption of the phase and the items still to do.
class IndexObserver {
 public:
  virtual ~IndexObserver() = default;
  virtual void SetPending(const std::string& text, int64_t count) = 0;
};

}  // namespace brendolax::face
