// A library for the tests of the face-cluster service: media, faces and clusters stored
// as given, without the statements under test, and their state read back.
//
//   ClusterLibrary lib;
//   const int64_t m = lib.AddMedium();
//   lib.AddFace({.id = 1, .media_id = m, .embedding = Near(0, 0.01f)});
//   lib.AddCluster(7, "Anna");
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/db/queries/records.h"
#include "core/db/repo/testing/repo_fixture.h"

namespace brendolax::face::testing {

// A unit vector along `axis`, tilted by `tilt` along the next axis: faces on one axis
// lie within about |tilt difference| of each other, faces on different axes √2 apart.
std::vector<float> Near(int axis, float tilt);

struct ClusterRow {
  int64_t id = 0;
  std::string name = "Unnamed";
  int64_t state = 0;
  int64_t core_points_version = 1;
  std::optional<int64_t> thumbnail_id;
};

class ClusterLibrary {
 public:
  db::Repo& repo() { return f_.repo(); }
  db::testing::RepoFixture& fixture() { return f_; }

  // A shown medium, or a hidden one; its id.
  int64_t AddMedium(bool hidden = false);
  // Stores every column of the face (model 1 and a small box unless given), clean.
  void AddFace(db::FaceEmbedding face);
  void AddCluster(const ClusterRow& row);

  int64_t ClusterOf(int64_t face_id) const;
  bool IsCore(int64_t face_id) const;
  // The stored row, or nothing.
  std::optional<db::Cluster> Cluster(int64_t id);
  int64_t CorePointsVersion(int64_t cluster_id) const;
  bool ClusterDirty(int64_t cluster_id) const;
  // The one integer `query` selects.
  int64_t Count(std::string_view query) const { return f_.Count(query); }

 private:
  db::testing::RepoFixture f_;
};

}  // namespace brendolax::face::testing
