// What the face reads of the repository return beside the stored face rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/time.h"
#include "core/db/queries/records.h"

namespace brendolax::db {

// A face a pull writes its record's values over, with the row as the pull read it: the
// write happens only while the row still holds the person, core flag and state read, so
// that a face moved here since keeps its move.
struct PulledFace {
  FaceEmbedding face;
  FaceEmbedding read;
  // The change time of the face's medium, read before the face: a move stamps it, so a
  // face holding a change not sent yet is written only while the time stands, and a face
  // moved away and back keeps its move.
  std::optional<base::Time> medium_changed;
};

// What a pull reads of a face before the face itself.
struct FaceMarks {
  bool pending = false;  // the face holds a change not sent yet
  std::optional<base::Time> medium_changed;
};

// A face of a medium with its person; both optional fields are absent when the face's
// cluster has no row.
struct FaceForMedium {
  int64_t id = 0;
  std::optional<int64_t> cluster_id;
  std::optional<std::string> cluster_name;

  friend bool operator==(const FaceForMedium&, const FaceForMedium&) = default;
};

// One neighbour of a query vector. A neighbour without a cluster carries 0 here, as
// stored; the Euclidean distance is the table's own.
struct FaceEmbeddingWithDistance {
  std::vector<float> embedding;
  int64_t id = 0;
  std::optional<int64_t> cluster_id;
  double distance = 0;
  bool is_core = false;
};

}  // namespace brendolax::db
