/*
 * Checks the stored pairs of faces and clusters through a small library that starts with three of
 * them. The tests change the pairs with one statement and read them back with another, mostly as a
 * full dump through Pairs.
 */
#include "core/db/queries/face_cluster_exclusion_queries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/db/queries/testing/media_library.h"

namespace brendolax::db {
namespace {

using ::testing::IsEmpty;
using testing::MediaLibrary;
using ::testing::UnorderedElementsAre;

base::Context Bg() { return base::Context::Background(); }

class FaceClusterExclusionQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Face 1 is kept out of clusters 10 and 20, face 2 out of 10. No face or cluster
    // rows exist: the pairs do not depend on them.
    const std::vector<std::pair<int64_t, int64_t>> pairs = {{1, 10}, {1, 20}, {2, 10}};
    for (auto [face, cluster] : pairs) {
      // A failure here is fatal, so GoogleTest skips the test body instead of running it on half
      // the pairs.
      ASSERT_TRUE(lib_.q().ExcludeFaceFromCluster(Bg(), {.face_id = face, .cluster_id = cluster}));
    }
  }

  std::vector<std::pair<int64_t, int64_t>> Pairs() {
    auto all = lib_.q().DumpFaceClusterExclusions(Bg());
    EXPECT_TRUE(all);
    std::vector<std::pair<int64_t, int64_t>> pairs;
    // After a failed dump the loop runs over an empty list, so the error result is not
    // dereferenced.
    for (const FaceClusterExclusion& e : all ? *all : std::vector<FaceClusterExclusion>{}) {
      pairs.emplace_back(e.face_id, e.cluster_id);
    }
    return pairs;
  }

  MediaLibrary lib_;
};

TEST_F(FaceClusterExclusionQueriesTest, StoringAPairAgainIsNoErrorAndNoSecondRow) {
  ASSERT_TRUE(lib_.q().ExcludeFaceFromCluster(Bg(), {.face_id = 1, .cluster_id = 10}));
  EXPECT_THAT(Pairs(), UnorderedElementsAre(std::pair{1, 10}, std::pair{1, 20}, std::pair{2, 10}));
}

TEST_F(FaceClusterExclusionQueriesTest, ExcludedClustersOfOneFace) {
  auto of1 = lib_.q().GetExcludedFaceClusters(Bg(), 1);
  ASSERT_TRUE(of1);
  EXPECT_THAT(*of1, UnorderedElementsAre(10, 20));
  // A face without pairs gives an empty list, not an error.
  auto of3 = lib_.q().GetExcludedFaceClusters(Bg(), 3);
  ASSERT_TRUE(of3);
  EXPECT_THAT(*of3, IsEmpty());
}

TEST_F(FaceClusterExclusionQueriesTest, ClearingOneClusterRemovesItsPairsForEveryFace) {
  // Removes (1, 10) and (2, 10), which leaves only (1, 20).
  ASSERT_TRUE(lib_.q().ClearExcludedFaceClustersForCluster(Bg(), 10));
  EXPECT_THAT(Pairs(), UnorderedElementsAre(std::pair{1, 20}));
  ASSERT_TRUE(lib_.q().ClearExcludedFaceClusters(Bg()));
  EXPECT_THAT(Pairs(), IsEmpty());
}

TEST_F(FaceClusterExclusionQueriesTest, TheSharedTextStoresAPairWhenPrepared) {
  auto stmt = lib_.db().PrepareContext(Bg(), kExcludeFaceFromCluster.text());
  ASSERT_TRUE(stmt) << stmt.error().Message();
  // The same prepared statement runs twice with one pair. The second run must succeed and add no
  // row.
  ASSERT_TRUE(stmt->ExecContext(Bg(), int64_t{5}, int64_t{50}));
  ASSERT_TRUE(stmt->ExecContext(Bg(), int64_t{5}, int64_t{50}));
  auto of5 = lib_.q().GetExcludedFaceClusters(Bg(), 5);
  ASSERT_TRUE(of5);
  EXPECT_THAT(*of5, UnorderedElementsAre(50));
}

}  // namespace
}  // namespace brendolax::db
