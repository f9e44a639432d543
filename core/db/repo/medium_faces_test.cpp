/*
 * Stores found faces for a medium, stores a changed set, and checks the rows, their ids and the
 * medium's record after each step. The fixture starts every test with one medium, and faces come
 * from a helper that varies the vector, model and box position. Keeping a row is told from
 * deleting and inserting it anew by its id, so the tests read ids before a second replacement and
 * compare them after it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "core/api/metadata_codec.h"
#include "core/db/queries/testing/face_library.h"
#include "core/db/repo/testing/repo_fixture.h"

namespace brendolax::db {
namespace {

using testing::FaceLibrary;

// A model of 0 or less gets a zero vector of the usual length, the form of a low-quality face, and
// `distance` then plays no part. The box stays the same unless `x` is given, so faces of one model
// differ by their vector alone.
FaceEmbedding Found(int64_t media_id, double distance, int64_t model = 1, double x = 0.1) {
  return {.media_id = media_id,
          .embedding = model > 0 ? FaceLibrary::VectorAt(distance)
                                 : std::vector<float>(FaceLibrary::VectorAt(0).size(), 0.0f),
          .model = model,
          .min_x = x,
          .min_y = 0.2,
          .width = 0.3,
          .height = 0.4,
          .representation = "orig"};
}

class ReplaceMediumFacesTest : public ::testing::Test {
 protected:
  std::vector<FaceEmbedding> Faces() { return f_.repo().GetAllFaceEmbeddings(ctx_).value(); }

  base::Context ctx_;
  testing::RepoFixture f_;
  // Inserted through f_, so it must be declared after it: members are initialised in the order of
  // declaration.
  const int64_t medium_ = f_.library().Insert(Medium{.file_name = "a.jpg"});
};

TEST_F(ReplaceMediumFacesTest, AMediumIndexedAgainKeepsOneCopyOfEachFace) {
  // The third face has model -1, which a replacement for model 1 covers too, as it reads the rows
  // of both signs.
  const std::vector<FaceEmbedding> found = {Found(medium_, 0.1), Found(medium_, 0.2),
                                            Found(medium_, 0, -1, 0.5)};
  ASSERT_TRUE(f_.repo().ReplaceMediumFaces(ctx_, medium_, 1, found).value());
  std::vector<FaceEmbedding> first = Faces();
  ASSERT_EQ(first.size(), 3u);
  // A person given to a face meanwhile stays with it.
  ASSERT_TRUE(f_.repo().SetClusterForFaceEmbedding(ctx_, first[0].id, 7, true));

  // All three faces match a stored row, so nothing is deleted or inserted.
  ASSERT_TRUE(f_.repo().ReplaceMediumFaces(ctx_, medium_, 1, found).value());
  std::vector<FaceEmbedding> again = Faces();
  ASSERT_EQ(again.size(), 3u);
  for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i].id, first[i].id);
  EXPECT_EQ(again[0].cluster_id, 7);

  // Found differently: the faces no longer found go, the new one comes; faces of other
  // models and media stay.
  const int64_t other = f_.library().Insert(Medium{.file_name = "b.jpg"});
  // The face passed names medium_, but the replacement writes its own media_id into the rows it
  // adds.
  ASSERT_TRUE(f_.repo().ReplaceMediumFaces(ctx_, other, 1, std::span(found).first(1)));
  ASSERT_TRUE(f_.repo().ReplaceMediumFaces(ctx_, medium_, 2, std::vector{Found(medium_, 0.1, 2)}));
  // Of the three rows only found[1] matches: two go and one comes, 3 - 2 + 1 = 2.
  ASSERT_TRUE(
      f_.repo().ReplaceMediumFaces(ctx_, medium_, 1, std::vector{found[1], Found(medium_, 0.3)}));
  EXPECT_EQ(f_.Count("SELECT COUNT(*) FROM face_embeddings WHERE media_id = " +
                     std::to_string(medium_) + " AND model IN (1, -1)"),
            2);
  // Two of model 1, one of model 2 and one of the other medium.
  EXPECT_EQ(f_.Count("SELECT COUNT(*) FROM face_embeddings"), 4);
  EXPECT_EQ(
      f_.Count("SELECT COUNT(*) FROM face_embeddings WHERE id = " + std::to_string(first[1].id)),
      1);
}

TEST_F(ReplaceMediumFacesTest, FacesNoLongerFoundLeaveTheSyncedRecord) {
  api::MediaMetaData record{.name = "b.jpg"};
  record.face_embeddings.push_back({.model = 1, .id = 4242});  // found by another device
  const int64_t medium =
      f_.library().Insert(Medium{.meta_data = *api::Codec().Encode(record), .file_name = "b.jpg"});
  const std::vector<FaceEmbedding> found = {Found(medium, 0.1), Found(medium, 0.2)};
  ASSERT_TRUE(f_.repo().ReplaceMediumFaces(ctx_, medium, 1, found).value());
  // The push writes both into the record, which goes to the service as it stands.
  std::vector<api::FaceEmbedding> sent;
  for (const FaceEmbedding& face : Faces()) {
    sent.push_back({.embedding = face.embedding, .model = 1, .id = face.id});
  }
  ASSERT_TRUE(f_.repo().SetFaceEmbeddingMetadata(ctx_, medium, sent));
  // Cleared so that the mark checked at the end can only come from the replacement.
  f_.Exec("UPDATE media SET dirty = 0");

  // The second face's row is deleted and its id taken out of the record; 4242 has no row here, so
  // it is never among the ids that go.
  ASSERT_TRUE(f_.repo().ReplaceMediumFaces(ctx_, medium, 1, std::span(found).first(1)).value());
  const Medium row = f_.library().Stored(medium);
  const api::MediaMetaData stored = api::Codec().Decode(*row.meta_data).value();
  std::vector<int64_t> ids;
  for (const api::FaceEmbedding& face : stored.face_embeddings) {
    ids.push_back(face.id);
  }
  EXPECT_THAT(ids, ::testing::ElementsAre(4242, sent[0].id));
  EXPECT_EQ(row.dirty, 1);
}

// No medium has id 999, which gives false rather than an error, and nothing is stored.
TEST_F(ReplaceMediumFacesTest, AMediumDeletedMeanwhileGetsNoFaces) {
  const std::vector<FaceEmbedding> found = {Found(999, 0.1)};
  auto stored = f_.repo().ReplaceMediumFaces(ctx_, 999, 1, found);
  ASSERT_TRUE(stored) << stored.error().Message();
  EXPECT_FALSE(*stored);
  EXPECT_TRUE(Faces().empty());
}

}  // namespace
}  // namespace brendolax::db
