#include "core/search/face/cluster_builder.h"

#include <gtest/gtest.h>

#include "core/base/testing/log_capture.h"
#include "core/db/repo/testing/repo_fixture.h"
#include "core/search/face/testing/face_points.h"
#include "core/sqlite_vec/serialize.h"

namespace brendolax::face {
namespace {

using testing::OnAxis;

class ExtendClusteringTest : public ::testing::Test {
 protected:
  // Stores a face of model 1 on `axis` at `x`, in `cluster` (0 for none).
  FaceDetection Store(int64_t id, int axis, float x, int64_t cluster, bool core) {
    FaceDetection f = OnAxis(id, axis, x);
    auto done = f_.db().ExecContext(
        {},
        "INSERT INTO face_embeddings(id, media_id, embedding, model, topleft_x, topleft_y, width,"
        " height, representation, cluster_id, state, dirty, core)"
        " VALUES (?,?,?,1,0.0,0.0,0.1,0.1,'1920le',?,0,0,?)",
        id, id, sqlite_vec::SerializeFloat32(f.embedding), cluster, core);
    EXPECT_TRUE(done) << done.error().Message();
    return f;
  }
  void AddCluster(int64_t id) {
    f_.Exec("INSERT INTO clusters(id, name) VALUES (" + std::to_string(id) + ", 'Anna')");
  }
  int64_t ClusterOf(int64_t face) {
    return f_.Count("SELECT cluster_id FROM face_embeddings WHERE id = " + std::to_string(face));
  }
  int64_t CoreFlag(int64_t face) {
    return f_.Count("SELECT core FROM face_embeddings WHERE id = " + std::to_string(face));
  }

  db::testing::RepoFixture f_;
  base::LogCapture log_;
  i18n::Translations translations_;
  // Density 3: a face with two stored faces within 1.0 is core.
  DBScanClusterBuilder builder_{3, 1.0, &f_.repo(), log_.logger()};
};

// Each scenario lies on an axis of its own, far from the others.
TEST_F(ExtendClusteringTest, PlacesCoreFacesFirstAndBorderFacesOnlyBesideCorePoints) {
  AddCluster(7);
  AddCluster(8);
  // A non-core face whose only clustered neighbour is a border point stays unclustered.
  Store(100, 0, 10.0f, 7, false);
  Store(101, 0, 15.0f, 7, true);
  const FaceDetection lonely = Store(1, 0, 10.5f, 0, false);
  // A core face joins the cluster of its nearest clustered neighbour, a border point.
  Store(200, 2, 10.0f, 8, false);
  Store(201, 2, 10.3f, 0, false);
  const FaceDetection joining = Store(202, 2, 10.2f, 0, false);
  // Three new faces close together found a cluster together.
  const FaceDetection a = Store(300, 3, 10.0f, 0, false);
  const FaceDetection b = Store(301, 3, 10.1f, 0, false);
  const FaceDetection c = Store(302, 3, 10.2f, 0, false);

  const std::vector<FaceDetection> faces = {lonely, joining, a, b, c};
  auto clusters = builder_.ExtendClustering({}, faces, translations_, nullptr, 1);
  ASSERT_TRUE(clusters) << clusters.error().Message();

  EXPECT_EQ(ClusterOf(1), 0);
  EXPECT_EQ(ClusterOf(202), 8);
  EXPECT_EQ(CoreFlag(202), 1);
  ASSERT_EQ(clusters->size(), 2u);
  EXPECT_EQ((*clusters)[0].id, 8);
  EXPECT_FALSE((*clusters)[0].is_new);
  const Cluster& founded = (*clusters)[1];
  EXPECT_TRUE(founded.is_new);
  ASSERT_EQ(founded.faces.size(), 3u);
  for (int64_t id : {300, 301, 302}) EXPECT_EQ(ClusterOf(id), founded.id) << id;
  auto row = f_.repo().FindClusterById({}, founded.id);
  ASSERT_TRUE(row && *row);
  EXPECT_EQ((*row)->name, "Unnamed");
  EXPECT_NE(log_.Text().find("Continue face clustering with"), std::string::npos);
}

TEST_F(ExtendClusteringTest, ADeferredFaceFindsACorePointFoundedInTheFirstPass) {
  // 400 has one neighbour: deferred. 401 to 403 found a cluster in the first pass; then
  // 400 joins it beside the core point 401.
  const FaceDetection border = Store(400, 4, 9.05f, 0, false);
  const std::vector<FaceDetection> faces = {border, Store(401, 4, 10.0f, 0, false),
                                            Store(402, 4, 10.1f, 0, false),
                                            Store(403, 4, 10.2f, 0, false)};
  auto clusters = builder_.ExtendClustering({}, faces, translations_, nullptr, 1);
  ASSERT_TRUE(clusters) << clusters.error().Message();
  ASSERT_EQ(clusters->size(), 1u);
  ASSERT_EQ((*clusters)[0].faces.size(), 4u);
  EXPECT_EQ((*clusters)[0].faces.back().id, 400);
  EXPECT_EQ(ClusterOf(400), (*clusters)[0].id);
  EXPECT_EQ(CoreFlag(400), 0);
}

TEST_F(ExtendClusteringTest, NothingToPlaceAndCancellation) {
  auto none = builder_.ExtendClustering({}, {}, translations_, nullptr, 1);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(log_.Text().find("Continue face clustering with"), std::string::npos);

  const std::vector<FaceDetection> faces = {Store(1, 0, 1.0f, 0, false)};
  auto cancelled = base::WithCancel(base::Context::Background());
  cancelled.cancel();
  auto stopped = builder_.ExtendClustering(cancelled.ctx, faces, translations_, nullptr, 1);
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(stopped.error().Is(base::ErrCanceled()));
}

}  // namespace
}  // namespace brendolax::face
