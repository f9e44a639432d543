// A library for the tests of the face statements: faces placed at exact distances from
// one query vector, stored without the statements under test.
//
//   FaceLibrary lib;
//   lib.Put({.id = 7, .model = 1, .cluster_id = 3}, 1.5);  // 1.5 from QueryVector()
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/db/queries/records.h"
#include "core/db/queries/testing/media_library.h"

namespace brendolax::db::testing {

class FaceLibrary : public MediaLibrary {
 public:
  // The query vector of the tests: 0.25 in every dimension.
  static std::vector<float> QueryVector();
  // A vector at `distance` from QueryVector(), off along dimension `axis`: every distance
  // that a float holds exactly is the table's distance exactly.
  static std::vector<float> VectorAt(double distance, int axis = 0);

  // Stores `face` (its embedding replaced by VectorAt(distance)) with every column given,
  // as a pending face or not.
  void Put(FaceEmbedding face, double distance, bool dirty = true) const;
  // Stores `face` as it is.
  void PutAsIs(const FaceEmbedding& face, bool dirty = true) const;
  void Exclude(int64_t face_id, int64_t cluster_id) const;
  void AddCluster(int64_t id, std::string_view name) const;
  void Exec(std::string_view sql) const;
  bool Dirty(int64_t face_id) const;
  int64_t Count(std::string_view table) const;
};

}  // namespace brendolax::db::testing
