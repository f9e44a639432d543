// What the face reads of the repository return beside the stored face rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brendolax::db {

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
