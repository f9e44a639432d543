/*
 * Checks FaceStore by putting rows into a FaceLibrary database, calling the store and reading the
 * outcome back through the store or straight from the tables. Much of it follows one mark, dirty,
 * which says that a face still has to be pushed: detection and cluster changes set it, a finished
 * push clears it, and an update from a pull leaves it as it was. Two cases cover what happens when
 * a face changes between a read and the write that relies on it. FaceStoreTest holds the context,
 * log and library, and ClearFacesTest fills that library with faces, clusters and labels for the
 * two kinds of clear.
 */
#include "core/db/repo/face_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/api/metadata_codec.h"
#include "core/base/testing/log_capture.h"
#include "core/db/queries/testing/face_library.h"
#include "core/utils/image/face_crop.h"

namespace brendolax::db {
namespace {

using ::testing::ElementsAre;
using testing::FaceLibrary;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Sorts the ids, so that the expectations hold whatever order the store returns its rows in.
std::vector<int64_t> Ids(const std::vector<FaceEmbedding>& faces) {
  std::vector<int64_t> ids;
  for (const FaceEmbedding& f : faces) ids.push_back(f.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

class FaceStoreTest : public ::testing::Test {
 protected:
  // Builds a new store over the same database and logger for each call, so a case can mix store
  // calls with direct changes through lib_.
  FaceStore store() const { return FaceStore(lib_.db(), log_.logger()); }

  // Inserts a medium and returns its id for use as a face's media_id. Without a record meta_data
  // is left unset, which differs from an encoded but empty record.
  int64_t AddMedium(const std::optional<api::MediaMetaData>& record, bool from_share = false) {
    Medium m{.file_name = "a.jpg", .from_share = from_share};
    if (record) m.meta_data = *api::Codec().Encode(*record);
    return lib_.Insert(m);
  }

  base::Context ctx_;
  // GoogleTest makes a new fixture object for each test, so log_ holds only the messages of the
  // running case.
  base::LogCapture log_;
  FaceLibrary lib_;
};

TEST_F(FaceStoreTest, ReadsAFaceBackAsStored) {
  // The box values are exact binary fractions, so they can be compared with plain equality after
  // the round trip through the database.
  lib_.PutAsIs({.id = 5,
                .media_id = 9,
                .embedding = FaceLibrary::VectorAt(0.5, 3),
                .model = 2,
                .min_x = 0.125,
                .min_y = 0.25,
                .width = 0.5,
                .height = 0.75,
                .representation = "1920le",
                .cluster_id = 0,
                .state = 3,
                .is_core = true});
  auto face = store().GetFaceEmbeddingById(ctx_, 5);
  ASSERT_TRUE(face) << face.error().Message();
  // The result has two layers: the outer one tells whether the read worked, the inner optional
  // whether the face exists. Hence the double dereference below and in the later cases.
  ASSERT_TRUE(face->has_value());
  const FaceEmbedding& f = **face;
  EXPECT_EQ(f.media_id, 9);
  EXPECT_EQ(f.embedding, FaceLibrary::VectorAt(0.5, 3));
  EXPECT_EQ(f.model, 2);
  EXPECT_EQ(std::tie(f.min_x, f.min_y, f.width, f.height), std::tuple(0.125, 0.25, 0.5, 0.75));
  EXPECT_EQ(f.representation, "1920le");
  EXPECT_EQ(f.cluster_id, std::nullopt);  // 0 is no cluster
  EXPECT_EQ(f.state, 3);
  EXPECT_TRUE(f.is_core);

  // An id without a row is a successful read of nothing, not an error.
  auto missing = store().GetFaceEmbeddingById(ctx_, 6);
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, std::nullopt);
}

TEST_F(FaceStoreTest, ReadsByModelAndCluster) {
  lib_.Put({.id = 1, .model = 1, .cluster_id = 0}, 1);
  lib_.Put({.id = 2, .model = 1, .cluster_id = 4}, 1);
  lib_.Put({.id = 3, .model = 2, .cluster_id = 0}, 1);
  lib_.Put({.id = 4, .model = -1, .cluster_id = 0}, 0);  // low quality
  EXPECT_EQ(Ids(*store().GetAllFaceEmbeddings(ctx_)), (std::vector<int64_t>{1, 2, 3, 4}));
  // The read for clustering includes faces that already have a cluster, so face 2 is expected here
  // and missing from the unclustered read below. Faces 3 and 4 drop out of both by their model.
  EXPECT_EQ(Ids(*store().GetAllFaceEmbeddingsForClustering(ctx_, 1)), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(Ids(*store().GetUnclusteredFaceEmbeddings(ctx_, 1)), (std::vector<int64_t>{1}));
  EXPECT_EQ(*store().CountFaceEmbeddings(ctx_), 4);
}

TEST_F(FaceStoreTest, PendingFacesAreDirtyFacesOfRealModelsOfExistingMedia) {
  const int64_t a = AddMedium(api::MediaMetaData{.name = "a"});
  const int64_t b = AddMedium(std::nullopt);
  // Faces 1 and 2 are the pending ones, and each of the others breaks one condition: 3 is clean, 4
  // has model -1 and 5 names a medium that has no row.
  lib_.Put({.id = 1, .media_id = a, .model = 1, .state = 5}, 1);
  lib_.Put({.id = 2, .media_id = a, .model = 1}, 1);
  lib_.Put({.id = 3, .media_id = a, .model = 1}, 1, /*dirty=*/false);
  lib_.Put({.id = 4, .media_id = b, .model = -1}, 0);   // low quality: never pending
  lib_.Put({.id = 5, .media_id = 999, .model = 1}, 1);  // its medium is gone

  auto media = store().GetPendingFaceEmbeddingMedia(ctx_);
  ASSERT_TRUE(media) << media.error().Message();
  // Medium a has two pending faces but must be listed once. Medium b is not listed at all, since
  // its only face is of model -1.
  ASSERT_EQ(media->size(), 1u);
  EXPECT_EQ((*media)[0].id, a);
  EXPECT_EQ(*api::Codec().Decode((*media)[0].meta_data), api::MediaMetaData{.name = "a"});

  auto faces = store().GetPendingFaceEmbeddingsForMedia(ctx_, a);
  ASSERT_TRUE(faces) << faces.error().Message();
  EXPECT_EQ(Ids(*faces), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ((*faces)[0].state, 0);  // not read
  EXPECT_THAT(*store().GetPendingFaceEmbeddingsForMedia(ctx_, b), IsEmpty());
}

TEST_F(FaceStoreTest, FacesForMediumCarryTheirClusterRowWhenThereIsOne) {
  lib_.AddCluster(4, "Ann");
  lib_.Put({.id = 1, .media_id = 7, .model = 1, .cluster_id = 4}, 1);
  lib_.Put({.id = 2, .media_id = 7, .model = 1, .cluster_id = 0}, 1);
  lib_.Put({.id = 3, .media_id = 7, .model = 1, .cluster_id = 77}, 1);  // no row
  lib_.Put({.id = 4, .media_id = 8, .model = 1, .cluster_id = 4}, 1);
  auto faces = store().GetFacesForMedium(ctx_, 7);
  ASSERT_TRUE(faces) << faces.error().Message();
  // Face 3 names cluster 77, which has no row, so it must look just like face 2, which has no
  // cluster: id set, the rest at its defaults. Face 4 belongs to medium 8 and is left out.
  EXPECT_THAT(*faces,
              UnorderedElementsAre(FaceForMedium{1, 4, "Ann"}, FaceForMedium{2}, FaceForMedium{3}));
}

TEST_F(FaceStoreTest, ADetectedFaceIsNewPendingAndUnclustered) {
  // The rectangle is given by its corners while the row keeps a corner and a size: the width is
  // 0.75 - 0.25 = 0.5 and the height 0.625 - 0.5 = 0.125, as expected below.
  const auto box = utils::Rect(0.25, 0.5, 0.75, 0.625);
  const auto vector = FaceLibrary::VectorAt(1);
  ASSERT_TRUE(store().InsertFaceRecognition(ctx_, 3, box, vector, 2, "orig"));
  // The same detection again must add a second row with its own id; inserting does not look for
  // duplicates.
  ASSERT_TRUE(store().InsertFaceRecognition(ctx_, 3, box, vector, 2, "orig"));
  auto faces = *store().GetAllFaceEmbeddings(ctx_);
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_NE(faces[0].id, faces[1].id);
  const FaceEmbedding& f = faces[0];
  EXPECT_GE(f.id, 0);
  EXPECT_EQ(std::tie(f.media_id, f.model, f.representation), std::tuple(3, 2, "orig"));
  EXPECT_EQ(std::tie(f.min_x, f.min_y, f.width, f.height), std::tuple(0.25, 0.5, 0.5, 0.125));
  EXPECT_EQ(f.cluster_id, std::nullopt);
  EXPECT_FALSE(f.is_core);
  EXPECT_TRUE(lib_.Dirty(f.id));

  // A vector of 100 values has the wrong length. The insert must fail and leave the table at the
  // two rows from before.
  std::vector<float> short_vector(100, 1.0f);
  EXPECT_FALSE(store().InsertFaceRecognition(ctx_, 3, box, short_vector, 2, "orig"));
  EXPECT_EQ(lib_.Count("face_embeddings"), 2);
}

TEST_F(FaceStoreTest, ClusterAssignmentMakesAFacePending) {
  // Both faces start clean, so a dirty mark seen later can only come from the calls under test.
  lib_.Put({.id = 1, .model = 1}, 1, /*dirty=*/false);
  lib_.Put({.id = 2, .model = 1}, 1, /*dirty=*/false);
  ASSERT_TRUE(store().SetClusterForFaceEmbedding(ctx_, 1, 8, true));
  ASSERT_TRUE(store().MarkFaceEmbeddingDirty(ctx_, 2));
  // Assigning a cluster to an id without a row changes nothing and still succeeds.
  ASSERT_TRUE(store().SetClusterForFaceEmbedding(ctx_, 99, 8, true));  // no such face
  auto face = **store().GetFaceEmbeddingById(ctx_, 1);
  EXPECT_EQ(face.cluster_id, 8);
  EXPECT_TRUE(face.is_core);
  EXPECT_TRUE(lib_.Dirty(1));
  EXPECT_TRUE(lib_.Dirty(2));

  // The copies are read after the changes, so they match the rows and marking them clean may clear
  // both marks. Id 99, added below, has no row and must not make the call fail.
  std::vector<FaceEmbedding> pushed{**store().GetFaceEmbeddingById(ctx_, 1),
                                    **store().GetFaceEmbeddingById(ctx_, 2)};
  pushed.push_back({.id = 99});
  ASSERT_TRUE(store().MarkFaceEmbeddingsClean(ctx_, pushed));
  EXPECT_FALSE(lib_.Dirty(1));
  EXPECT_FALSE(lib_.Dirty(2));
}

TEST_F(FaceStoreTest, AClusterGivenDuringThePushKeepsTheFacePending) {
  lib_.Put({.id = 1, .model = 1}, 1, /*dirty=*/true);
  lib_.Put({.id = 2, .model = 1}, 1, /*dirty=*/true);
  // Both copies are taken while the faces have no cluster, as a push would read them before
  // sending.
  const std::vector<FaceEmbedding> pushed{**store().GetFaceEmbeddingById(ctx_, 1),
                                          **store().GetFaceEmbeddingById(ctx_, 2)};
  // This lands between the read and the end of the push. Face 1 now has cluster 8 while its pushed
  // copy has none, so its mark must stay or the assignment would never be sent. Face 2 still
  // matches its copy and becomes clean.
  ASSERT_TRUE(store().SetClusterForFaceEmbedding(ctx_, 1, 8, false));
  ASSERT_TRUE(store().MarkFaceEmbeddingsClean(ctx_, pushed));
  EXPECT_TRUE(lib_.Dirty(1));
  EXPECT_FALSE(lib_.Dirty(2));
}

TEST_F(FaceStoreTest, BulkInsertSkipsStoredIdsAndDrawsMissingOnes) {
  lib_.Put({.id = 1, .model = 1, .representation = "old"}, 1);
  // Three cases in one call: id 1 is already stored and must keep its old row, id 0 asks for a
  // drawn id, and id 7 is inserted under the id given. With the row from before that makes three
  // rows.
  const std::vector<FaceEmbedding> faces{
      {.id = 1, .embedding = FaceLibrary::VectorAt(2), .model = 1, .representation = "new"},
      {.id = 0, .embedding = FaceLibrary::VectorAt(2), .model = 1, .cluster_id = 3},
      {.id = 7, .embedding = FaceLibrary::VectorAt(2), .model = 1}};
  ASSERT_TRUE(store().InsertFaceEmbeddingsBulk(ctx_, faces, /*dirty=*/false));
  auto stored = *store().GetAllFaceEmbeddings(ctx_);
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ((**store().GetFaceEmbeddingById(ctx_, 1)).representation, "old");
  EXPECT_FALSE(lib_.Dirty(7));
  EXPECT_THAT(log_.Text(), HasSubstr("face embedding already exists (incomplete sync?), skipping"));
  // The drawn id is not known in advance, so the face is found by cluster 3, which no other row
  // has.
  auto drawn = std::find_if(stored.begin(), stored.end(),
                            [](const FaceEmbedding& f) { return f.cluster_id == 3; });
  ASSERT_NE(drawn, stored.end());
  EXPECT_NE(drawn->id, 0);
}

TEST_F(FaceStoreTest, AWrongVectorFailsTheWholeBulkWrite) {
  lib_.Put({.id = 1, .model = 1}, 1);
  // The good face comes first on purpose: it could be written before the bad vector is met, so a
  // count that stays at 1 shows that the whole call was undone.
  const std::vector<FaceEmbedding> faces{
      {.id = 5, .embedding = FaceLibrary::VectorAt(2), .model = 1},
      {.id = 6, .embedding = std::vector<float>(3, 1.0f), .model = 1}};
  auto inserted = store().InsertFaceEmbeddingsBulk(ctx_, faces, true);
  ASSERT_FALSE(inserted);
  EXPECT_THAT(inserted.error().Message(), HasSubstr("failed to insert face embedding: "));
  EXPECT_EQ(lib_.Count("face_embeddings"), 1);

  // The state the updates were based on. It agrees with the stored row, so the first update is not
  // passed over as outdated and would set model 4 if the call were not undone as a whole.
  const FaceEmbedding read{.id = 1, .model = 1};
  const std::vector<PulledFace> updates{
      {{.id = 1, .embedding = FaceLibrary::VectorAt(3), .model = 4}, read},
      {{.id = 1, .embedding = std::vector<float>(3, 1.0f), .model = 1}, read}};
  auto updated = store().UpdateFaceEmbeddings(ctx_, updates);
  ASSERT_FALSE(updated);
  EXPECT_THAT(updated.error().Message(), HasSubstr("failed to update face embedding: "));
  EXPECT_EQ((**store().GetFaceEmbeddingById(ctx_, 1)).model, 1);
}

TEST_F(FaceStoreTest, UpdateKeepsMediumAndPendingMarkAndAFaceChangedSinceItWasRead) {
  const base::Time read_at = base::Time::FromUnix(1'700'000'000);
  const int64_t medium = lib_.Insert({.updated_at = read_at, .file_name = "a.jpg"});
  // A second medium for faces 3 and 4, so that changing its updated_at does not touch face 1,
  // whose update has to go through.
  const int64_t stamped = lib_.Insert({.updated_at = read_at, .file_name = "b.jpg"});
  lib_.Put({.id = 1, .media_id = medium, .model = 1, .cluster_id = 9}, 1);
  lib_.Put({.id = 2, .media_id = medium, .model = 1, .cluster_id = 9}, 2);
  // The pulled values differ from the stored ones in model, state and is_core, which tells an
  // applied update from a skipped one. The media_id of 77 must not be written, and the cluster is
  // left out so that an applied update clears it.
  const FaceEmbedding pulled{.media_id = 77,
                             .embedding = FaceLibrary::VectorAt(3),
                             .model = 2,
                             .representation = "orig",
                             .state = 1,
                             .is_core = true};
  const auto with_id = [&](int64_t id) {
    FaceEmbedding face = pulled;
    face.id = id;
    return face;
  };
  // Face 2 was moved into person 5 after the pull read it in person 9. Faces 3 (clean when
  // read) and 4 (pending) were moved away and back, which stamped their medium anew.
  lib_.Put({.id = 3, .media_id = stamped, .model = 1, .cluster_id = 9}, 3, /*dirty=*/false);
  lib_.Put({.id = 4, .media_id = stamped, .model = 1, .cluster_id = 9}, 4);
  ASSERT_TRUE(store().SetClusterForFaceEmbedding(ctx_, 2, 5, false));
  for (const int64_t face : {3, 4}) {
    ASSERT_TRUE(store().SetClusterForFaceEmbedding(ctx_, face, 5, false));
    ASSERT_TRUE(store().SetClusterForFaceEmbedding(ctx_, face, 9, false));
  }
  // Faces 3 and 4 are back in cluster 9, so comparing clusters alone would find no change. The
  // updated_at of their medium no longer equals read_at, and that must be enough to skip them.
  lib_.Exec("UPDATE media SET updated_at = NULL WHERE id = " + std::to_string(stamped));
  std::vector<PulledFace> updates;
  for (const int64_t face : {1, 2, 3, 4}) {
    // Each entry holds the new face, the face as it was read and the updated_at its medium had at
    // that time.
    updates.push_back({with_id(face), {.id = face, .cluster_id = 9}, read_at});
  }
  ASSERT_TRUE(store().UpdateFaceEmbeddings(ctx_, updates));
  auto face = **store().GetFaceEmbeddingById(ctx_, 1);
  EXPECT_EQ(face.media_id, medium);
  EXPECT_EQ(face.embedding, FaceLibrary::VectorAt(3));
  EXPECT_EQ(face.cluster_id, std::nullopt);
  EXPECT_EQ(std::tie(face.model, face.state, face.is_core), std::tuple(2, 1, true));
  // The pull changed the row, but the face was waiting to be pushed before and must still be.
  EXPECT_TRUE(lib_.Dirty(1));
  auto moved = **store().GetFaceEmbeddingById(ctx_, 2);
  EXPECT_EQ(std::tie(moved.cluster_id, moved.model, moved.is_core),
            std::tuple(std::optional<int64_t>(5), 1, false));
  for (const int64_t face : {3, 4})
    EXPECT_EQ((**store().GetFaceEmbeddingById(ctx_, face)).model, 1);
  // Empty lists are valid input for the three bulk calls and succeed.
  EXPECT_TRUE(store().UpdateFaceEmbeddings(ctx_, {}));
  EXPECT_TRUE(store().InsertFaceEmbeddingsBulk(ctx_, {}, true));
  EXPECT_TRUE(store().MarkFaceEmbeddingsClean(ctx_, {}));
}

// Sets up two media with the same face in their metadata, one of the library's own and one
// received through a share. The own medium also has a stored face in a named cluster, an exclusion
// and two labels, so each kind of clear can be checked by what it removes and what it keeps.
class ClearFacesTest : public FaceStoreTest {
 protected:
  void SetUp() override {
    api::MediaMetaData with_faces{.name = "f"};
    with_faces.face_embeddings.push_back({.embedding = FaceLibrary::VectorAt(1), .id = 1});
    own_ = AddMedium(with_faces);
    shared_ = AddMedium(with_faces, /*from_share=*/true);
    lib_.Put({.id = 1, .media_id = own_, .model = 1, .cluster_id = 4}, 1);
    lib_.AddCluster(4, "Ann");
    lib_.Exclude(1, 4);
    // One label of type 4 and one of type 1, both linked to the own medium: a propagated clear has
    // to remove one label with its link and keep the other.
    lib_.Exec(
        "INSERT INTO search_label(id, language, label_type, text, autocomplete_order)"
        " VALUES (1, 1, 4, '', 99999), (2, 1, 1, 'Rome', 1)");
    lib_.Exec("INSERT INTO search_label_media(media_id, label_id) VALUES (" + std::to_string(own_) +
              ", 1), (" + std::to_string(own_) + ", 2)");
  }

  // Reads the faces from the stored metadata, not from face_embeddings. The medium must have
  // metadata, since the value is dereferenced unchecked.
  std::vector<api::FaceEmbedding> FacesOf(int64_t id) const {
    return api::Codec().Decode(*lib_.Stored(id).meta_data)->face_embeddings;
  }

  int64_t own_ = 0, shared_ = 0;
};

TEST_F(ClearFacesTest, PropagatedClearTellsTheServiceThroughMediaAndClusters) {
  ASSERT_TRUE(Tx(lib_.db(), [&](const Db& tx) {
    // The store is built on the transaction's handle and not through store(), so that its writes
    // belong to this transaction.
    return FaceStore(tx, log_.logger()).ClearFaceEmbeddingsTx(ctx_, true);
  }));
  EXPECT_EQ(lib_.Count("face_embeddings"), 0);
  EXPECT_EQ(lib_.Count("face_cluster_exclusions"), 0);
  // The cluster row stays, marked with state 1 and dirty, so that its removal can still be pushed.
  EXPECT_EQ(lib_.Count("clusters WHERE state = 1 AND dirty = 1"), 1);
  EXPECT_EQ(lib_.Count("search_label"), 1);
  EXPECT_EQ(lib_.Count("search_label_media"), 1);
  EXPECT_THAT(FacesOf(own_), IsEmpty());
  // Taking the faces out of the metadata is itself a change to push, so the own medium becomes
  // dirty.
  EXPECT_EQ(lib_.Stored(own_).dirty, 1);
  EXPECT_EQ(FacesOf(shared_).size(), 1u);  // received through a share: left alone
  // The table is recreated whole: a face of every column goes in again.
  lib_.Put({.id = 2, .model = 1, .is_core = true}, 1);
  EXPECT_TRUE((**store().GetFaceEmbeddingById(ctx_, 2)).is_core);
}

TEST_F(ClearFacesTest, LocalClearLeavesMetadataAndDropsClusters) {
  ASSERT_TRUE(store().ClearFaceEmbeddingsTx(ctx_, false));
  EXPECT_EQ(lib_.Count("face_embeddings"), 0);
  // Nothing is to be pushed here, so the cluster rows go at once, and the own medium keeps its
  // metadata and stays clean.
  EXPECT_EQ(lib_.Count("clusters"), 0);
  EXPECT_EQ(FacesOf(own_).size(), 1u);
  EXPECT_EQ(lib_.Stored(own_).dirty, 0);
}

}  // namespace
}  // namespace brendolax::db
