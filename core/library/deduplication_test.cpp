/*
 * Adds media with matching or differing hashes, runs the deduplication over them, and checks the
 * stored states, the memberships, the recorded observer calls and the progress lines. The fixture
 * supplies one set of services to both MediaActions and Deduplication. What a test reads back is
 * therefore what the whole chain wrote.
 */
#include "core/library/deduplication.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/format.h"
#include "core/library/testing/library_fixture.h"

namespace brendolax::library {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

const base::Context kDedupCtx = base::Context::Background();

// Keeps messages, totals and positions in one list, so that a test also checks their order across
// the three calls.
class RecordingProgress final : public app::AsyncTaskObserver {
 public:
  void SetFinished(int64_t n) override { lines.push_back("finished " + std::to_string(n)); }
  void SetMessage(const std::string &text) override { lines.push_back(text); }
  void SetTotal(int64_t n) override { lines.push_back("total " + std::to_string(n)); }
  std::vector<std::string> lines;
};

class DeduplicationTest : public ::testing::Test {
 protected:
  DeduplicationTest() { f_.LogIn(); }

  int64_t Add(int64_t state, std::optional<int64_t> xxh3, std::optional<db::Bytes> sha1 = {}) {
    return f_.Add({.sha1 = sha1, .state = state, .xxh3 = xxh3});
  }
  int64_t Album(const std::string &name, std::initializer_list<int64_t> members) {
    auto album = f_.repo().InsertNewCollection(kDedupCtx, name, db::Bytes(32, 1), std::nullopt);
    for (int64_t id : members)
      EXPECT_TRUE(f_.repo().AddMediaToCollection(kDedupCtx, album->id, id));
    return album->id;
  }
  base::Result<> Run() { return dedup_.Deduplicate(kDedupCtx, progress_); }

  // Declared first because the members below are built from its parts(); dedup_ also refers to
  // actions_, which must come before it.
  testing::LibraryFixture f_;
  MediaActions actions_{f_.parts()};
  Deduplication dedup_{f_.parts(), actions_};
  RecordingProgress progress_;
};

TEST_F(DeduplicationTest, TheFirstCopyStaysAndGainsTheOthersAlbumsOnce) {
  // a and b share the XXH3 value 5, while c has no XXH3 and can join only through b, so a and c
  // end in one group without a hash in common.
  const int64_t a = Add(1, 5), b = Add(1, 5), c = Add(1, std::nullopt, db::Bytes{1});
  // c equals b by its SHA-1 only.
  f_.db().Exec(base::Sprintf("UPDATE media SET sha1 = x'01' WHERE id = %d", b));
  // Both losers are in Trip, yet a gains it once: one OnMediaAdded call and a merging total of 1.
  const int64_t trip = Album("Trip", {b, c});
  ASSERT_TRUE(Run());
  EXPECT_EQ(f_.Stored(a).state, 1);
  EXPECT_EQ(f_.Stored(b).state, 2);
  EXPECT_EQ(f_.Stored(c).state, 2);
  EXPECT_EQ(f_.Stored(c).dirty, 1);
  EXPECT_THAT(f_.repo().GetCollectionsForMedium(kDedupCtx, a).value(), ElementsAre(trip));
  EXPECT_THAT(f_.calls().Take(), ElementsAre(base::Sprintf("albums OnMediaAdded %d %d", trip, a),
                                             base::Sprintf("grid MediaRemoved %d", b),
                                             base::Sprintf("grid MediaRemoved %d", c)));
  EXPECT_THAT(progress_.lines,
              ElementsAre("total 3", "Identifying duplicates", "finished 0", "finished 1",
                          "finished 2", "Merging collections", "total 1", "finished 0",
                          "Deleting duplicates", "total 2", "finished 0", "finished 1"));
  EXPECT_EQ(f_.Syncs(), 1);
}

TEST_F(DeduplicationTest, AnUploadedCopyIsKeptBeforeTrashedOnes) {
  // The trashed copy is added first so that it has the lowest id, and choosing by id alone would
  // keep it.
  const int64_t trashed = Add(2, 9), uploaded = Add(1, 9), other = Add(1, 9);
  ASSERT_TRUE(Run());
  EXPECT_EQ(f_.Stored(uploaded).state, 1);
  EXPECT_EQ(f_.Stored(trashed).state, 2);
  EXPECT_EQ(f_.Stored(other).state, 2);

  // Every copy already in the trash: the first is left alone, the others
  // trashed again.
  const int64_t first = Add(2, 11), second = Add(2, 11);
  f_.calls().Take();
  ASSERT_TRUE(Run());
  EXPECT_EQ(f_.Stored(first).dirty, 0);
  EXPECT_EQ(f_.Stored(second).dirty, 1);
  // The group of hash 9 still has its two trashed copies, so this run trashes them again: two
  // calls from that group and one from the group of 11.
  EXPECT_THAT(f_.calls().Take(),
              UnorderedElementsAre(base::Sprintf("grid MediaRemoved %d", other),
                                   base::Sprintf("grid MediaRemoved %d", trashed),
                                   base::Sprintf("grid MediaRemoved %d", second)));
}

TEST_F(DeduplicationTest, ARemovedMembershipOfTheKeptCopyComesBack) {
  const int64_t a = Add(1, 3), b = Add(1, 3);
  const int64_t trip = Album("Trip", {a, b});
  const int64_t home = Album("Home", {b});
  // Ends a's own membership, while b's in the same album stays active and brings it back in the
  // merge.
  ASSERT_TRUE(f_.repo().SetCollectionMediaState(kDedupCtx, trip, a, 1));
  ASSERT_TRUE(Run());
  EXPECT_THAT(f_.repo().GetCollectionsForMedium(kDedupCtx, a).value(),
              UnorderedElementsAre(trip, home));
}

TEST_F(DeduplicationTest, ALibraryWithoutCopiesStillSyncs) {
  Add(1, 1);
  Add(1, 2);
  Add(-5, 1);  // only uploaded and trashed media take part
  ASSERT_TRUE(Run());
  // The third medium shares hash 1 with the first but is not counted: the total is 2 and no group
  // forms.
  EXPECT_THAT(progress_.lines,
              ElementsAre("total 2", "Identifying duplicates", "finished 0", "finished 1",
                          "Merging collections", "total 0", "Deleting duplicates", "total 0"));
  EXPECT_THAT(f_.calls().Take(), IsEmpty());
  EXPECT_EQ(f_.Syncs(), 1);
}

}  // namespace
}  // namespace brendolax::library
