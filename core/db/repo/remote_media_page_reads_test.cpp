/*
 * Reads a small library through the batched reads of a pull's page and compares each result with
 * what the single read of the same row gives. The id lists mix stored, unknown and repeated ids:
 * an unknown one must be absent from the result, and a repeated one must not add anything twice.
 * Expected values come mostly from the single reads, so a column added to one form and forgotten
 * in the other shows up as a difference.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/db/repo/repo.h"
#include "core/db/repo/testing/repo_fixture.h"

namespace brendolax::db {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const base::Context kCtx = base::Context::Background();

RemoteMedium Pulled(std::string remote_id) {
  return RemoteMedium{.remote_id = std::move(remote_id),
                      .file_name = "a.jpg",
                      .ts = base::Time::FromUnix(1'600'000'000, 0, 3600),
                      .key = Bytes(32, 1),
                      .updated_at = base::Time::FromUnix(1'700'000'000)};
}

// A library of three pulled media, the first two with labels and faces, read back with
// the page's reads beside the single forms, over ids stored, unknown and repeated.
class RemoteMediaPageReadsTest : public ::testing::Test {
 protected:
  // Media go in first, since the label relations and the faces need their row ids. The positions
  // in ids_ and labels_ follow the order of insertion: ids_[0] is the medium with service id 11.
  void SetUp() override {
    for (const char* remote : {"11", "12", "13"}) {
      ids_.push_back(f_.repo().InsertRemoteMedia(kCtx, Pulled(remote))->id);
    }
    for (const char* text : {"a", "b", "c"}) {
      labels_.push_back(f_.repo().InsertSearchLabel(kCtx, 1, 1, text, 0, true)->id);
    }
    // Two labels for the first medium, one for the second and none for the third, which a batched
    // read must then leave out.
    const std::vector<LabelMediumRelation> relations{
        {labels_[0], ids_[0]}, {labels_[1], ids_[0]}, {labels_[2], ids_[1]}};
    ASSERT_TRUE(f_.repo().InsertSearchLabelMediaBulk(kCtx, relations));
    // The two faces fill different box fields and leave the others at their defaults, so columns
    // read in the wrong order would show. The box values are sums of powers of two, which a float
    // holds exactly, so they can be compared for equality.
    const std::vector<FaceEmbedding> faces{{.id = 71,
                                            .media_id = ids_[0],
                                            .embedding = std::vector<float>(128, 0.5f),
                                            .model = 1,
                                            .min_x = 0.25f,
                                            .width = 0.5f,
                                            .representation = "orig",
                                            .cluster_id = 4},
                                           {.id = 72,
                                            .media_id = ids_[1],
                                            .embedding = std::vector<float>(128, 0.25f),
                                            .model = 1,
                                            .height = 0.125f,
                                            .representation = "1920le",
                                            .is_core = true}};
    // Stored without the pending mark, so that a test can set it on one face and see the other
    // stay clear.
    ASSERT_TRUE(f_.repo().InsertFaceEmbeddingsBulk(kCtx, faces, /*dirty=*/false));
  }

  testing::RepoFixture f_;
  std::vector<int64_t> ids_;
  std::vector<int64_t> labels_;
};

TEST_F(RemoteMediaPageReadsTest, MediaByServiceIdAreTheRowsOfTheSingleRead) {
  // Four ids give two rows: 12 is asked for twice but goes into the query once, and 99 is not
  // stored.
  const std::vector<api::ID> wanted{api::ID(12), api::ID(99), api::ID(11), api::ID(12)};
  auto found = f_.repo().FindMediaByRemoteIds(kCtx, wanted);
  ASSERT_TRUE(found) << found.error().Message();
  ASSERT_EQ(found->size(), 2u);
  for (const char* remote : {"11", "12"}) {
    Medium single = *f_.repo().FindMediaByRemoteId(kCtx, *api::ID::FromString(remote)).value();
    EXPECT_EQ(found->at(remote).Columns(), single.Columns()) << remote;
  }
  // An empty list gives an empty map without running a statement.
  EXPECT_THAT(*f_.repo().FindMediaByRemoteIds(kCtx, {}), IsEmpty());
}

TEST_F(RemoteMediaPageReadsTest, LabelsByMediumAreThoseOfTheSingleRead) {
  // ids_[2] has no labels and 999 is no medium here, so neither gets an entry, not even an empty
  // one.
  auto found =
      f_.repo().GetAllSearchLabelsForMediaIds(kCtx, {{ids_[1], ids_[0], ids_[2], 999, ids_[0]}});
  ASSERT_TRUE(found) << found.error().Message();
  ASSERT_EQ(found->size(), 2u);
  for (int64_t medium : {ids_[0], ids_[1]}) {
    std::vector<SearchLabel> single = *f_.repo().GetAllSearchLabelsForMedia(kCtx, medium);
    std::vector<SearchLabel> batched = found->at(medium);
    // The repeated ids_[0] would show here as four labels instead of two.
    ASSERT_EQ(batched.size(), single.size());
    // Compared by position, so the batched read must also give the labels in the single read's
    // order.
    for (size_t i = 0; i < single.size(); ++i) {
      EXPECT_EQ(batched[i].Columns(), single[i].Columns());
    }
  }
}

TEST_F(RemoteMediaPageReadsTest, FacesByIdAreThoseOfTheSingleRead) {
  // A box rewritten after the insert is read as it stands now.
  const FaceEmbedding read = **f_.repo().GetFaceEmbeddingById(kCtx, 71);
  FaceEmbedding moved = read;
  moved.min_y = 0.5f, moved.height = 0.375f;
  // The new face goes first and the one read from the store second.
  const PulledFace pulled{moved, read};
  ASSERT_TRUE(f_.repo().UpdateFaceEmbeddings(kCtx, std::span(&pulled, 1)));
  auto found = f_.repo().GetFaceEmbeddingsByIds(kCtx, {{72, 5, 71, 72}});
  ASSERT_TRUE(found) << found.error().Message();
  std::vector<int64_t> ids;
  for (const auto& [id, face] : *found) {
    ids.push_back(id);
    const FaceEmbedding single = **f_.repo().GetFaceEmbeddingById(kCtx, id);
    EXPECT_EQ(face.embedding, single.embedding);
    // Both sides are read after the update, so for face 71 this compares the moved box, with min_y
    // 0.5 and height 0.375.
    EXPECT_EQ(std::tie(face.id, face.media_id, face.model, face.min_x, face.min_y, face.width,
                       face.height, face.representation, face.cluster_id, face.state, face.is_core),
              std::tie(single.id, single.media_id, single.model, single.min_x, single.min_y,
                       single.width, single.height, single.representation, single.cluster_id,
                       single.state, single.is_core));
  }
  // The result is a map by id, so 71 comes first although 72 was asked for first, and 5 is
  // missing.
  EXPECT_THAT(ids, ElementsAre(71, 72));
}

TEST_F(RemoteMediaPageReadsTest, FaceMarksAreThePendingMarkAndTheChangeTimeOfTheMedium) {
  // Only 72 is marked, so the read must tell the two faces' marks apart.
  ASSERT_TRUE(f_.repo().MarkFaceEmbeddingDirty(kCtx, 72));
  auto marks = f_.repo().GetFaceMarks(kCtx, {{72, 5, 71, 72}});
  ASSERT_TRUE(marks) << marks.error().Message();
  ASSERT_EQ(marks->size(), 2u);
  EXPECT_FALSE(marks->at(71).pending);
  EXPECT_TRUE(marks->at(72).pending);
  // Each face is paired with the medium it was stored for, whose updated_at the read must give as
  // the change time.
  for (const auto& [face, medium] : {std::pair{71, ids_[0]}, std::pair{72, ids_[1]}}) {
    EXPECT_EQ(marks->at(face).medium_changed, f_.repo().FindMediaById(kCtx, medium)->updated_at);
  }
  EXPECT_THAT(*f_.repo().GetFaceMarks(kCtx, {}), IsEmpty());
}

}  // namespace
}  // namespace brendolax::db
