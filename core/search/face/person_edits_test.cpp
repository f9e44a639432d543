/*
 * Checks what the user's edits of persons leave in the database: merges, names, hiding, moved and
 * removed faces, and chosen pictures. Each test starts from its own library of four clusters with
 * one face each, calls the service, and reads the rows back through the library helper, so service
 * and repository are tested together. Models and thumbnails are fakes, and the log is captured so
 * that messages can be checked. Tests that loop over cases share one library between them, so SQL
 * at the top of the loop resets the columns that must not carry over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/base/testing/log_capture.h"
#include "core/ml/testing/model_platform.h"
#include "core/search/face/cluster_service.h"
#include "core/search/face/testing/cluster_library.h"
#include "core/search/face/testing/fake_thumbnails.h"

namespace brendolax::face {
namespace {

using testing::ClusterLibrary;
using testing::Near;

// The state that marks a cluster as merged into another; an untouched cluster has state 0.
constexpr int64_t kMerged = 2;

class PersonEditsTest : public ::testing::Test {
 protected:
  PersonEditsTest() {
    // Clusters 1 to 4, one face each (face id = 10 × cluster id); 9 is never stored.
    for (int64_t c = 1; c <= 4; ++c) {
      lib_.AddCluster({.id = c, .name = names_[c - 1]});
      lib_.AddFace({.id = 10 * c,
                    .media_id = lib_.AddMedium(),
                    .embedding = Near(static_cast<int>(c), 0),
                    .cluster_id = c});
    }
  }

  // Builds the service on first use and keeps it, so a test can prepare rows or the locale
  // beforehand, and later calls reach the same instance.
  ClusterService& Service() {
    if (!service_) {
      service_ = std::make_unique<ClusterService>(lib_.repo(), thumbs_, host_, log_.logger(),
                                                  translations_);
    }
    return *service_;
  }
  // The state of each of the four clusters and where its face is now.
  std::vector<std::pair<int64_t, int64_t>> States() {
    // An untouched library gives {0, 1}, {0, 2}, {0, 3}, {0, 4}: state 0, and face 10 × c still in
    // cluster c.
    std::vector<std::pair<int64_t, int64_t>> out;
    for (int64_t c = 1; c <= 4; ++c)
      out.emplace_back(lib_.Cluster(c)->state, lib_.ClusterOf(10 * c));
    return out;
  }

  // Clusters 1 and 4 carry the default name, 2 and 3 a user's name; the merge cases below depend
  // on this layout.
  const std::string names_[4] = {"Unnamed", "Bob", "Carl", "Unnamed"};
  ClusterLibrary lib_;
  testing::FakeThumbnails thumbs_;
  // Any model call would get an empty set of rows.
  ml::testing::FakeOnnxRunner runner_{
      [](auto&&...) -> base::Result<platform::FloatRows> { return platform::FloatRows{}; }};
  ml::testing::ModelPlatform host_{runner_, "/nonexistent"};
  base::LogCapture log_;
  i18n::Translations translations_;
  // Declared last, so the service is destroyed before the objects it was built from.
  std::unique_ptr<ClusterService> service_;
};

// The target is the first cluster with a user's name, or the first one given when all have the
// default name. Repeated ids count once, so {3, 3} leaves no source and changes nothing.
TEST_F(PersonEditsTest, MergingSeveralKeepsTheFirstUserNameAndNeverMergesAClusterIntoItself) {
  using Rows = std::vector<std::pair<int64_t, int64_t>>;
  // Also expected after the failure for {9, 2}: 9 is looked up first and stops the call before any
  // write.
  const Rows untouched = {{0, 1}, {0, 2}, {0, 3}, {0, 4}};
  struct Case {
    std::vector<int64_t> ids;
    std::string error;  // empty for success
    Rows after;         // (state, cluster of its face) of clusters 1 to 4
  };
  const Case cases[] = {
      // The named cluster 2 wins; 3 after it is a source, never looked up for its name.
      {{1, 2, 3}, "", {{kMerged, 2}, {0, 2}, {kMerged, 2}, {0, 4}}},
      {{1, 4}, "", {{0, 1}, {0, 2}, {0, 3}, {kMerged, 1}}},
      {{9, 2}, "cluster with ID 9 not found", untouched},
      // 9 comes after the target and matches no row: merging it changes nothing.
      {{2, 9}, "", untouched},
      {{3, 3}, "", untouched},
      {{1, 2, 1, 2}, "", {{kMerged, 2}, {0, 2}, {0, 3}, {0, 4}}},
      {{2, 1, 2}, "", {{kMerged, 2}, {0, 2}, {0, 3}, {0, 4}}},
      {{4}, "", untouched},
      {{}, "no clusters to merge", untouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.ids));
    lib_.fixture().Exec("UPDATE clusters SET state = 0, merged_with = NULL, dirty = 0");
    // Integer division sends each face home: face 30 goes back to cluster 3.
    lib_.fixture().Exec("UPDATE face_embeddings SET cluster_id = id / 10");
    auto merged = Service().MergeClustersMultiple({}, c.ids);
    if (c.error.empty()) {
      EXPECT_TRUE(merged) << merged.error().Message();
    } else {
      ASSERT_FALSE(merged);
      EXPECT_EQ(merged.error().Message(), c.error);
    }
    // Compared after failures too, so a refused merge must leave all four clusters as they were.
    EXPECT_EQ(States(), c.after);
  }
}

// With a comparison against the literal "Unnamed", cluster 1 would count as named by the user and
// become the target.
TEST_F(PersonEditsTest, TheDefaultNameIsTheTranslatedOne) {
  translations_.SetLocale("de_DE");
  // "Unnamed" is a name of its own in German; "Unbenannt" is the default.
  lib_.fixture().Exec("UPDATE clusters SET name = 'Unbenannt' WHERE id = 1");
  // Cluster 1 now has the default name and is passed over; cluster 4, still "Unnamed", counts as
  // named, so 1 merges into 4 although it was given first.
  ASSERT_TRUE(Service().MergeClustersMultiple({}, std::vector<int64_t>{1, 4}));
  EXPECT_EQ(lib_.Cluster(1)->state, kMerged);
  EXPECT_EQ(lib_.Cluster(1)->merged_with, 4);
}

TEST_F(PersonEditsTest, MergingTwoMovesTheFacesAndMarksTheSource) {
  // A merge into itself returns before the repository is called, so the cluster is not even marked
  // dirty.
  ASSERT_TRUE(Service().MergeClusters({}, 3, 3));
  EXPECT_EQ(lib_.Cluster(3)->state, 0);
  EXPECT_FALSE(lib_.ClusterDirty(3));

  // The service takes the source first, the repository the target first. If the two were swapped,
  // face 30 would stay in cluster 3.
  ASSERT_TRUE(Service().MergeClusters({}, 3, 2));
  EXPECT_EQ(lib_.ClusterOf(30), 2);
  EXPECT_EQ(lib_.Cluster(3)->state, kMerged);
  EXPECT_EQ(lib_.Cluster(3)->merged_with, 2);
  EXPECT_TRUE(lib_.ClusterDirty(3));
}

// An edit marks the cluster dirty even when the stored value stays the same, as in the last case,
// where hidden is 0 before and after.
TEST_F(PersonEditsTest, RenamesAndHidesAreStoredAndMarkedForTheNextSync) {
  struct Case {
    std::function<base::Result<>(ClusterService&)> edit;
    std::string name;
    bool hidden;
  };
  const Case cases[] = {
      {[](ClusterService& s) { return s.RenameClusters({}, "Anna", 1); }, "Anna", false},
      {[](ClusterService& s) { return s.RenameClusters({}, "", 1); }, "", false},
      {[](ClusterService& s) { return s.SetClusterHidden({}, 1, true); }, "Unnamed", true},
      {[](ClusterService& s) { return s.SetClusterHidden({}, 1, false); }, "Unnamed", false},
  };
  for (const Case& c : cases) {
    // Dirty is cleared before each case, so the check below proves that this very edit set it.
    lib_.fixture().Exec("UPDATE clusters SET name = 'Unnamed', hidden = 0, dirty = 0");
    ASSERT_TRUE(c.edit(Service()));
    EXPECT_EQ(lib_.Cluster(1)->name, c.name);
    // The query selects the column itself, so the number compared is the hidden flag and not a
    // count of rows.
    EXPECT_EQ(lib_.Count("SELECT hidden FROM clusters WHERE id = 1"), c.hidden);
    EXPECT_TRUE(lib_.ClusterDirty(1));
  }
  EXPECT_NE(log_.Text().find("hid face embedding"), std::string::npos);
}

// The cases form one sequence: face 20 and its exclusions carry over from case to case. The last
// one puts the face back into cluster 2, from which it is excluded, so a user's move overrides an
// exclusion without erasing it.
TEST_F(PersonEditsTest, MovingAndRemovingFacesKeepTheExclusionsTheUserMade) {
  const auto exclusions = [&] {
    return lib_.Count("SELECT COUNT(*) FROM face_cluster_exclusions WHERE face_id = 20");
  };
  struct Case {
    std::function<base::Result<>(ClusterService&)> edit;
    int64_t cluster;  // of face 20 afterwards
    int64_t exclusions;
  };
  const Case cases[] = {
      {[](ClusterService& s) { return s.RemoveFaceFromCluster({}, 20, 2); }, 0, 1},
      // Recording the same pair again adds nothing.
      {[](ClusterService& s) { return s.RemoveFaceFromCluster({}, 20, 2); }, 0, 1},
      {[](ClusterService& s) { return s.MoveFaceToCluster({}, 20, 3); }, 3, 1},
      {[](ClusterService& s) { return s.RemoveFaceFromCluster({}, 20, 3); }, 0, 2},
      {[](ClusterService& s) { return s.MoveFaceToCluster({}, 20, 2); }, 2, 2},
  };
  for (const Case& c : cases) {
    // Sets the core flag again before each case, so that every removal and move must clear it
    // itself.
    lib_.fixture().Exec("UPDATE face_embeddings SET core = 1, dirty = 0");
    ASSERT_TRUE(c.edit(Service()));
    EXPECT_EQ(lib_.ClusterOf(20), c.cluster);
    EXPECT_FALSE(lib_.IsCore(20));
    EXPECT_EQ(exclusions(), c.exclusions);
  }
}

TEST_F(PersonEditsTest, AFaceMovedIntoAPersonChangedMeanwhileNeverLandsOutOfSight) {
  // While the user chose cluster 3, it was merged into 2, and 2 into 1.
  lib_.fixture().Exec("UPDATE clusters SET state = 2, merged_with = id - 1 WHERE id IN (2, 3)");
  // Cluster 3 leads to 2 and 2 to 1, so the merge has to follow the whole chain: cluster 4 and its
  // face end at 1, not at 3.
  ASSERT_TRUE(Service().MergeClusters({}, 4, 3));
  EXPECT_EQ(lib_.ClusterOf(40), 1);
  EXPECT_EQ(lib_.Cluster(4)->merged_with, 1);
  lib_.fixture().Exec("UPDATE face_embeddings SET core = 1 WHERE id = 20");
  ASSERT_TRUE(Service().MoveFaceToCluster({}, 20, 3));
  EXPECT_EQ(lib_.ClusterOf(20), 1);
  EXPECT_FALSE(lib_.IsCore(20));

  // A person reset by new parameters, or gone with the service's merge, takes no face.
  lib_.fixture().Exec("UPDATE clusters SET state = 1 WHERE id = 4");
  // Cluster 4 still has merged_with 1 from the merge above, yet its state 1 makes the move fail
  // instead of following that link. Cluster 9 was never stored and gives the same message.
  for (const int64_t gone : {4, 9}) {
    const auto refused = Service().MoveFaceToCluster({}, 10, gone);
    ASSERT_FALSE(refused) << gone;
    EXPECT_EQ(refused.error().Message(), "could not set cluster for face embedding: cluster " +
                                             std::to_string(gone) + " no longer exists");
    EXPECT_EQ(lib_.ClusterOf(10), 1) << gone;
  }
}

TEST_F(PersonEditsTest, ARemovedFaceNeverReturnsToItsClusterByClustering) {
  // Nine close faces of cluster 1, clustered already with core flags; face 10 removed.
  for (int64_t id = 100; id < 108; ++id) {
    // Offsets run from 0.001 for face 100 to 0.008 for face 107; with face 10 at offset 0 they
    // make the nine.
    lib_.AddFace({.id = id,
                  .media_id = lib_.AddMedium(),
                  .embedding = Near(1, 0.001f * static_cast<float>(id - 99)),
                  .cluster_id = 1,
                  .is_core = true});
  }
  ASSERT_TRUE(Service().RemoveFaceFromCluster({}, 10, 1));
  ASSERT_TRUE(Service().RunClustering({}, nullptr));
  // Being left without a cluster passes as well as landing in a new one; just cluster 1 is ruled
  // out.
  EXPECT_NE(lib_.ClusterOf(10), 1);
}

// The stored choice and the thumbnail cut are separate steps: face id 0 is refused before either,
// and a failed cut leaves the choice in place.
TEST_F(PersonEditsTest, SettingThePictureCutsItAtOnceAndOnlyWarnsWhenThatFails) {
  auto refused = Service().SetThumbnail({}, 1, 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "faceId cannot be 0");
  EXPECT_FALSE(lib_.Cluster(1)->thumbnail_id);
  EXPECT_TRUE(thumbs_.FaceRequests().empty());

  // The face need not belong to the cluster.
  ASSERT_TRUE(Service().SetThumbnail({}, 1, 20));
  EXPECT_EQ(lib_.Cluster(1)->thumbnail_id, 20);
  EXPECT_TRUE(lib_.ClusterDirty(1));
  // The request is already recorded when the call returns, with the face and the size it was asked
  // for.
  EXPECT_EQ(thumbs_.FaceRequests(), (std::vector<std::pair<int64_t, std::string>>{{20, "1920le"}}));

  thumbs_.FailFaces("no representation");
  // Still succeeds, because the thumbnail failure goes to the log and not to the caller.
  ASSERT_TRUE(Service().SetThumbnail({}, 1, 10));
  EXPECT_EQ(lib_.Cluster(1)->thumbnail_id, 10);
  EXPECT_NE(log_.Text().find("failed to pre-cache thumbnail for cluster"), std::string::npos);
}

TEST_F(PersonEditsTest, FacesOfAMediumComeWithTheirPersons) {
  const int64_t medium = lib_.AddMedium();
  lib_.AddFace({.id = 70, .media_id = medium, .embedding = Near(7, 0), .cluster_id = 2});
  // No cluster 55 is stored, so this face must still be listed, but with neither a cluster id nor
  // a name.
  lib_.AddFace({.id = 71, .media_id = medium, .embedding = Near(8, 0), .cluster_id = 55});
  auto faces = Service().GetFacesForMedium({}, medium);
  ASSERT_TRUE(faces) << faces.error().Message();
  ASSERT_EQ(faces->size(), 2u);
  // Sorted by id, so the checks do not depend on the order the repository returns.
  std::ranges::sort(*faces, {}, &db::FaceForMedium::id);
  EXPECT_EQ((*faces)[0], (db::FaceForMedium{70, 2, "Bob"}));
  EXPECT_EQ((*faces)[1], (db::FaceForMedium{71, std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace brendolax::face
