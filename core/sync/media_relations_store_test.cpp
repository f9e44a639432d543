/*
 * Checks what storing label relations and face embeddings leaves behind, both in the repository
 * and in the log. Each test gets a fresh fixture whose constructor has put in one medium and one
 * label, so the relations name rows that exist. The wording of the log lines is part of what is
 * checked, so changing a message in the store means changing it here.
 */
#include "core/sync/media_relations_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/sync/testing/sync_fixture.h"

namespace brendolax::sync {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class RelationStoreTest : public ::testing::Test {
 protected:
  RelationStoreTest() {
    medium_ = f_.library().library().Insert(db::Medium{.remote_id = "900", .state = 1});
    label_ = f_.repo().InsertSearchLabel(f_.ctx(), 1, 1, "Wien", 0, true)->id;
  }

  testing::SyncFixture f_;
  int64_t medium_ = 0;
  int64_t label_ = 0;
};

TEST_F(RelationStoreTest, AdditionsAloneWriteNoTimingLineAndRemovalsAloneNoInsertLine) {
  SearchLabelMediaRelations added;
  added.to_insert = {{label_, medium_}};
  ASSERT_TRUE(f_.sync().StoreSearchLabelMediaRelations(f_.ctx(), added));
  EXPECT_THAT(f_.log().Text(), HasSubstr("inserting search label relations..."));
  EXPECT_THAT(f_.log().Text(), Not(HasSubstr("search label media insertions took")));
  EXPECT_EQ(f_.repo().GetAllSearchLabelsForMedia(f_.ctx(), medium_)->size(), 1u);

  // The count separates the two calls: the log still holds the insert line of the first one, so
  // searching the whole text could not show that the removal wrote none.
  const size_t lines = f_.log().Lines().size();
  SearchLabelMediaRelations removed;
  removed.to_delete = {{label_, medium_}};
  ASSERT_TRUE(f_.sync().StoreSearchLabelMediaRelations(f_.ctx(), removed));
  const std::vector<std::string> after = f_.log().Lines();
  // Exactly one more line, matched whole below, rules out an insert line for a call that only
  // removes.
  ASSERT_EQ(after.size(), lines + 1);
  EXPECT_THAT(after.back(), ::testing::MatchesRegex(".*msg=\"search label media insertions took\" "
                                                    "duration=[0-9]+ms inserted=0 removed=1"));
  EXPECT_TRUE(f_.repo().GetAllSearchLabelsForMedia(f_.ctx(), medium_)->empty());
}

TEST_F(RelationStoreTest, NewFacesAreStoredCleanWithTheirCount) {
  const db::FaceEmbedding face{
      .id = 5, .media_id = medium_, .embedding = std::vector<float>(128, 0.25f), .model = 1};
  ASSERT_TRUE(f_.sync().StoreFaceEmbeddings(f_.ctx(), {&face, 1}));
  EXPECT_THAT(f_.log().Text(), ::testing::ContainsRegex(
                                   "face embedding insertions took\" duration=[0-9]+ms count=1"));
  EXPECT_TRUE(f_.repo().GetFaceEmbeddingById(f_.ctx(), 5).value());
  // The stored face must not leave its medium listed as pending.
  EXPECT_TRUE(f_.repo().GetPendingFaceEmbeddingMedia(f_.ctx())->empty());
  // Nothing to store writes nothing.
  const size_t lines = f_.log().Lines().size();
  ASSERT_TRUE(f_.sync().StoreFaceEmbeddings(f_.ctx(), {}));
  ASSERT_TRUE(f_.sync().UpdateFaceEmbeddings(f_.ctx(), {}));
  EXPECT_EQ(f_.log().Lines().size(), lines);
}

}  // namespace
}  // namespace brendolax::sync
