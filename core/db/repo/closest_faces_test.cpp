/*
 * Tests both neighbour searches on a real vector table. Put() places faces at chosen distances
 * from one query vector, and the helpers run a search for the query face and return comparable
 * results. The larger cases are sized around the page size of 200, the statement limit of 4096 and
 * the 50 candidates of the cluster search, so changing one of those means recalculating them.
 */
#include "core/db/repo/closest_faces.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "core/db/queries/testing/face_library.h"

namespace brendolax::db {
namespace {

using ::testing::ElementsAre;
using testing::FaceLibrary;
using ::testing::IsEmpty;
using ::testing::Pair;

constexpr int64_t kQueryFace = 1;
constexpr int64_t kModel = 7;

class ClosestFacesTest : public ::testing::Test {
 protected:
  // The result as (id, distance), ids ascending within one distance: the table gives no
  // order among ties.
  std::vector<std::pair<int64_t, double>> Closest(double max_distance) {
    auto found = FindClosestFaces(lib_.db(), ctx_, kQueryFace, FaceLibrary::QueryVector(),
                                  max_distance, kModel);
    EXPECT_TRUE(found) << found.error().Message();
    std::vector<std::pair<int64_t, double>> out;
    if (!found) return out;
    for (const auto& face : *found) out.emplace_back(face.id, face.distance);
    // The order is checked before the sort below, which would otherwise hide a result that is not
    // nearest first.
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end(),
                               [](auto& a, auto& b) { return a.second < b.second; }));
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) {
      return std::tie(a.second, a.first) < std::tie(b.second, b.first);
    });
    return out;
  }

  std::optional<FaceEmbeddingWithDistance> ClosestWithCluster(double max_distance) {
    auto found = FindClosestFaceWithCluster(lib_.db(), ctx_, kQueryFace, FaceLibrary::QueryVector(),
                                            max_distance, kModel);
    EXPECT_TRUE(found) << found.error().Message();
    // An error also becomes an empty result here, but the expectation above has already failed the
    // test by then.
    return found ? *found : std::nullopt;
  }

  // The defaults describe a face without a cluster, not core and of the searched model, so a call
  // names only what its case is about.
  void Put(int64_t id, double distance, int64_t cluster = 0, bool core = false,
           int64_t model = kModel) {
    lib_.Put({.id = id, .model = model, .cluster_id = cluster, .is_core = core}, distance);
  }

  base::Context ctx_;
  FaceLibrary lib_;
};

TEST_F(ClosestFacesTest, FindsEveryQualifyingFaceNearestFirst) {
  Put(kQueryFace, 0, 5, true);        // the query face itself
  Put(2, 0, 0);                       // the same vector: a neighbour
  Put(3, 1, 5);                       // no cluster: carries 0
  Put(4, 2, 6, true);                 // exactly at the limit
  Put(5, 2, 0);                       // a tie
  Put(6, 2.125, 5);                   // just beyond the limit
  Put(7, 1.5, 9);                     // excluded cluster
  Put(8, 0.5, 5, false, kModel + 1);  // another model
  lib_.Exclude(kQueryFace, 9);

  EXPECT_THAT(Closest(2), ElementsAre(Pair(2, 0), Pair(3, 1), Pair(4, 2), Pair(5, 2)));
  auto found = FindClosestFaces(lib_.db(), ctx_, kQueryFace, FaceLibrary::QueryVector(), 2, kModel);
  ASSERT_TRUE(found);
  EXPECT_EQ((*found)[0].cluster_id, 0);
  EXPECT_EQ((*found)[0].embedding, FaceLibrary::VectorAt(0));
  // Of the four faces found only 4 was stored as core, so this shows that the flag is read for
  // each row.
  for (const auto& face : *found) EXPECT_EQ(face.is_core, face.id == 4) << face.id;
}

TEST_F(ClosestFacesTest, NothingWithinTheDistanceGivesAnEmptyList) {
  Put(2, 3);
  EXPECT_THAT(Closest(2.5), IsEmpty());
  EXPECT_EQ(ClosestWithCluster(2.5), std::nullopt);
}

TEST_F(ClosestFacesTest, PagesKeepTiesAtTheirBordersAndSkipExcludedCandidates) {
  // 250 excluded faces fill the first page; 300 faces share one distance across the
  // second and third pages; then 150 at distinct distances.
  std::vector<std::pair<int64_t, double>> want;
  int64_t id = 100;
  // Page 1 asks for 200 rows and sees only excluded faces. Page 2 starts again at 0.5 with k =
  // 400: the 250 faces there and 150 of the ties at 1. Page 3 asks for 350 from 1 and gets all 300
  // ties and 50 more. Page 4 asks for 201, gets 101 and so ends the search.
  for (int i = 0; i < 250; ++i) Put(id++, 0.5, 9);
  lib_.Exclude(kQueryFace, 9);
  for (int i = 0; i < 300; ++i) {
    want.emplace_back(id, 1);
    Put(id++, 1, 3);
  }
  for (int i = 1; i <= 150; ++i) {
    // Steps of 1/64 are exact in 32-bit floats, so the distances can be compared for equality.
    want.emplace_back(id, 1 + i / 64.0);
    Put(id++, 1 + i / 64.0);
  }
  EXPECT_EQ(Closest(4), want);
}

TEST_F(ClosestFacesTest, DistinctDistancesOverSeveralPages) {
  std::vector<std::pair<int64_t, double>> want;
  // Later pages start at the last distance seen and ask for 201 rows, one of them known already:
  // 200 faces, then 200 new ones, then the last 50.
  for (int i = 1; i <= 450; ++i) {
    want.emplace_back(1000 + i, i / 128.0);
    Put(1000 + i, i / 128.0);
  }
  EXPECT_EQ(Closest(4), want);
  want.resize(200);
  // Exactly 200 faces qualify, so the first page is full and does not end the search. The second
  // brings back only the face at the border, and a page without new rows ends it.
  EXPECT_EQ(Closest(200 / 128.0), want);
}

TEST_F(ClosestFacesTest, MoreTiesThanOneStatementTakesStillEnds) {
  // Pages at distance 1 grow with the ties already seen until k is capped at 4096. Once that many
  // are seen, the search moves to the next 32-bit distance above 1, where it must still find face
  // 9.
  for (int i = 0; i < 4200; ++i) Put(10 + i, 1);
  Put(9, 1.5);
  auto found = Closest(2);
  ASSERT_FALSE(found.empty());
  // A lower bound, because faces beyond the limit at one distance may be left out.
  EXPECT_GE(found.size(), 4096u);
  EXPECT_THAT(found.back(), Pair(9, 1.5));
}

TEST_F(ClosestFacesTest, ClosestFaceWithClusterIsTheNearestAllowedCoreFace) {
  Put(kQueryFace, 0, 5, true);
  Put(2, 0, 5, true);     // identical vector, clustered and core: found
  Put(3, 0.25, 0, true);  // no cluster
  EXPECT_EQ(ClosestWithCluster(1)->id, 2);

  lib_.Exec("DELETE FROM face_embeddings WHERE id = 2");
  // Each nearer face fails one condition: 3 has no cluster, 4 is not core and 5 is in the excluded
  // cluster. Face 6 is the first to pass them all, and it lies exactly at the limit.
  Put(4, 0.5, 6, false);  // not core
  Put(5, 0.75, 7, true);  // excluded
  Put(6, 1, 8, true);
  lib_.Exclude(kQueryFace, 7);
  auto found = ClosestWithCluster(1);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, 6);
  EXPECT_EQ(found->cluster_id, 8);
  EXPECT_EQ(found->distance, 1);
  // Face 6 is core, but this statement does not select the flag, so the field keeps its default.
  EXPECT_FALSE(found->is_core);
}

TEST_F(ClosestFacesTest, ClosestFaceWithClusterLooksAtFiftyCandidates) {
  // The excluded faces take all 50 places, so face 200 is never considered although it is allowed
  // and within the distance.
  for (int i = 0; i < 50; ++i) Put(100 + i, 0.5, 7, true);
  Put(200, 0.75, 8, true);
  lib_.Exclude(kQueryFace, 7);
  EXPECT_EQ(ClosestWithCluster(1), std::nullopt);
}

TEST_F(ClosestFacesTest, AVectorOfTheWrongLengthIsRefused) {
  Put(2, 1);
  // The search does not check the length itself; the error comes from running the statement and is
  // wrapped with the message of a failed query.
  std::vector<float> short_vector(64, 0.25f);
  auto found = FindClosestFaces(lib_.db(), ctx_, kQueryFace, short_vector, 2, kModel);
  ASSERT_FALSE(found);
  EXPECT_THAT(found.error().Message(), ::testing::HasSubstr("closest faces"));
}

}  // namespace
}  // namespace brendolax::db
