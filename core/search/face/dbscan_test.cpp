/*
 * Checks the clustering through the cluster builder, and directly where a refusal or a
 * cancellation is expected. Faces are mostly placed on single axes, so their distances can be read
 * off the coordinates. The expected lists fix the order of clusters and of the faces inside them,
 * not just the membership. Other cases pin the default parameters, the agreement of threaded and
 * plain runs, and the distance itself.
 */
#include "core/search/face/dbscan.h"

#include <gtest/gtest.h>

#include "core/search/face/cluster_builder.h"
#include "core/search/face/cluster_params.h"
#include "core/search/face/testing/face_points.h"

namespace brendolax::face {
namespace {

using testing::OnAxis;

// The ids of each cluster, in order.
std::vector<std::vector<int64_t>> Ids(const std::vector<Cluster>& clusters) {
  std::vector<std::vector<int64_t>> ids;
  for (const Cluster& c : clusters) {
    ids.emplace_back();
    for (const FaceDetection& f : c.faces) ids.back().push_back(f.id);
  }
  return ids;
}

// Runs the builder on `faces` and returns the ids by cluster. The faces are changed in place, so a
// caller can read the core flags afterwards. The threshold is a plain distance, whereas
// DBScanCluster takes its square.
std::vector<std::vector<int64_t>> Build(std::vector<FaceDetection>& faces, int min_density,
                                        double threshold, DBScanOptions options = {}) {
  const DBScanClusterBuilder builder(min_density, threshold, nullptr, base::DefaultLogger(),
                                     options);
  auto clusters = builder.BuildCluster({}, faces, nullptr);
  EXPECT_TRUE(clusters) << clusters.error().Message();
  // A failed build has been reported above; the empty fallback lets the test carry on without
  // reading a missing value.
  for (const Cluster& c : clusters.value_or(std::vector<Cluster>{})) {
    EXPECT_EQ(c.id, 0);
    EXPECT_TRUE(c.is_new);
  }
  return Ids(clusters.value_or(std::vector<Cluster>{}));
}

TEST(ClusterParams, MinDensityAndThresholdFollowTheNumberOfFaces) {
  // The density stays at 2 below 100 faces, and in these cases rises by one for each tenfold
  // growth after that.
  const std::pair<int64_t, int> densities[] = {{-5, 2}, {0, 2},   {1, 2},    {9, 2},    {10, 2},
                                               {99, 2}, {100, 3}, {1000, 4}, {10000, 5}};
  for (const auto& [n, want] : densities) EXPECT_EQ(DefaultMinDensity(n), want) << n;
  const std::pair<int64_t, double> thresholds[] = {
      {1, 0.798}, {10, 0.718164}, {100, 0.683882}, {1000, 0.664819}, {10000, 0.652682}};
  // The expected values have at most six decimals, so the tolerance is half a unit of the last
  // one.
  for (const auto& [n, want] : thresholds) EXPECT_NEAR(DynamicThreshold(n), want, 5e-7) << n;
}

TEST(DBScan, PairsWithinTheThresholdClusterAndLoneFacesAreNoise) {
  // 1 and 2 at distance 0.5; 3 far from both; 4 and 5 identical; 6 exactly 1.0 from 7.
  std::vector<FaceDetection> faces = {OnAxis(1, 0, 1.0f), OnAxis(2, 0, 1.5f), OnAxis(3, 1, 9.0f),
                                      OnAxis(4, 2, 3.0f), OnAxis(5, 2, 3.0f), OnAxis(6, 3, 4.0f),
                                      OnAxis(7, 3, 5.0f)};
  // The pair 6 and 7 shows that the bound includes its own value. With density 2, one neighbour is
  // enough to make a face core, so both faces of a pair are.
  EXPECT_EQ(Build(faces, 2, 1.0), (std::vector<std::vector<int64_t>>{{1, 2}, {4, 5}, {6, 7}}));
  for (const FaceDetection& f : faces) EXPECT_EQ(f.core_point, f.id != 3) << f.id;
}

TEST(DBScan, ABorderFaceGoesToTheClusterFoundedFirstAndKeepsNoCoreFlag) {
  // On one axis, threshold 0.9, density 4: face 5 at 1.0 reaches 4 (at 0.2) and 11 (at
  // 1.8) only, so it is no core point. It comes first and is noise until the cluster of
  // 11, founded before that of 1, reaches it.
  const std::pair<int64_t, float> places[] = {{5, 1.0f},   {11, 1.8f}, {12, 1.92f},
                                              {13, 1.96f}, {14, 2.0f}, {1, 0.0f},
                                              {2, 0.02f},  {3, 0.04f}, {4, 0.2f}};
  std::vector<FaceDetection> faces;
  for (const auto& [id, x] : places) faces.push_back(OnAxis(id, 0, x));
  // Face 11 has neighbours 5, 12, 13 and 14, queued in list order, so 5 comes straight after the
  // seed although it was noise before.
  EXPECT_EQ(Build(faces, 4, 0.9),
            (std::vector<std::vector<int64_t>>{{11, 5, 12, 13, 14}, {1, 2, 3, 4}}));
  EXPECT_FALSE(faces[0].core_point);
  // Face 4 counts 1, 2, 3, 5 and itself, so it is core; 5 already has a cluster and is not taken
  // over.
  EXPECT_TRUE(faces[8].core_point);
}

TEST(DBScan, EmptyListsVectorsOfTheWrongLengthAndCancellation) {
  std::vector<FaceDetection> none;
  EXPECT_TRUE(Build(none, 2, 1.0).empty());

  std::vector<FaceDetection> short_vector = {OnAxis(1, 0, 1.0f)};
  short_vector[0].embedding.resize(64);
  std::vector<FaceDetection*> points = {&short_vector[0]};
  auto refused = DBScanCluster({}, 2, points, nullptr, 1.0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "face 1 has 64 vector values, not 128");

  // The vector has the right length because lengths are checked before the context; otherwise the
  // wrong error would come back.
  std::vector<FaceDetection> faces = {OnAxis(1, 0, 1.0f)};
  points = {&faces[0]};
  auto cancelled = base::WithCancel(base::Context::Background());
  cancelled.cancel();
  auto stopped = DBScanCluster(cancelled.ctx, 2, points, nullptr, 1.0);
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(stopped.error().Is(base::ErrCanceled()));
}

TEST(DBScan, ThreadsAndVectorInstructionsGiveTheSameClusters) {
  const std::vector<FaceDetection> library = testing::PeopleLibrary(80, 8, 7);
  const double threshold = DynamicThreshold(static_cast<int64_t>(library.size()));
  const int density = DefaultMinDensity(static_cast<int64_t>(library.size()));
  // Each run sets core flags on its own copy, so the flags can be compared at the end.
  std::vector<FaceDetection> plain = library, parallel = library;
  const auto want = Build(plain, density, threshold, {.threads = 1, .allow_simd = false});
  // Guards against two empty or nearly empty results agreeing with each other.
  EXPECT_GT(want.size(), 40u);
  EXPECT_EQ(Build(parallel, density, threshold,
                  {.threads = 4, .min_points_per_thread = 64, .allow_simd = true}),
            want);
  for (size_t i = 0; i < library.size(); ++i) {
    EXPECT_EQ(plain[i].core_point, parallel[i].core_point) << i;
  }
}

TEST(SquaredDistance, SumsFusedInIndexOrder) {
  const FaceDetection a = OnAxis(1, 0, 1.0f), b = OnAxis(2, 5, 2.0f);
  // The vectors differ on two axes, by 1 and by 2, so the sum is 1 + 4.
  EXPECT_DOUBLE_EQ(a.DistanceTo(b), 5.0);
  EXPECT_DOUBLE_EQ(b.DistanceTo(a), 5.0);
}

}  // namespace
}  // namespace brendolax::face
