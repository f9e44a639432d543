/*
 * Exercises the repository's media rows against a fixture database: lookups, the duplicate rule
 * for digests, rows not yet imported, deletion and intake in batches. Tests place rows through the
 * fixture's library or the repository, call the method in question, then check the outcome with
 * repository lookups, the stored row or plain SQL counts. The batch tests extend the same fixture
 * with helpers that write a medium and its album link, so a rollback can be seen in both tables.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/db/repo/repo.h"
#include "core/db/repo/testing/repo_fixture.h"
#include "core/db/sql/sql_error.h"
#include "core/utils/number/sort_order.h"

namespace brendolax::db {
namespace {

using ::testing::ElementsAre;
using testing::Ids;
using ::testing::IsEmpty;
using ::testing::Optional;
using ::testing::UnorderedElementsAre;

// Twenty bytes is the length of a SHA-1 digest; what matters of the content is that the two
// constants differ.
const Bytes kSha1(20, 0xab);
const Bytes kOtherSha1(20, 0xcd);

class RepoMediaTest : public ::testing::Test {
 protected:
  // A face of medium `media_id` in the vector table, which no foreign key ties to media.
  void AddFace(int64_t face_id, int64_t media_id) {
    // Written with plain SQL, so a test can place a face without the repository's own insert. The
    // 512 zero bytes have the size of 128 four-byte floats.
    auto added = f_.db().ExecContext(
        ctx_,
        "INSERT INTO face_embeddings (embedding, id, media_id, model, representation, "
        "topleft_x, topleft_y, width, height, cluster_id, dirty, state, core) "
        "VALUES (?, ?, ?, 1, 'original', 0.0, 0.0, 0.5, 0.5, 0, 1, 0, 0)",
        Bytes(512, 0), face_id, media_id);
    // A failed ASSERT returns from this helper but not from the test that called it.
    ASSERT_TRUE(added) << added.error().Message();
  }
  int64_t FacesOf(int64_t media_id) {
    return f_.Count("SELECT COUNT(*) FROM face_embeddings WHERE media_id = " +
                    std::to_string(media_id));
  }

  const base::Context ctx_;
  testing::RepoFixture f_;
  // Must stay below `f_`: members are initialized in declaration order, and this reference is
  // taken from the fixture.
  Repo& repo_ = f_.repo();
};

TEST_F(RepoMediaTest, LookupsGiveNothingForNoMatch) {
  const int64_t id = f_.library().Insert(
      Medium{.remote_id = "123", .local_reference = "/a.jpg", .state = 1, .file_name = "a.jpg"});
  // The lookup by id gives a plain optional, while the one by remote id wraps it in a result. The
  // first therefore cannot tell a failed read from a missing row, and the second can.
  EXPECT_EQ(repo_.FindMediaById(ctx_, 999), std::nullopt);
  EXPECT_EQ(repo_.FindMediaById(ctx_, id)->file_name, "a.jpg");
  EXPECT_EQ(repo_.FindMediaByRemoteId(ctx_, api::ID(123)).value()->id, id);
  EXPECT_EQ(repo_.FindMediaByRemoteId(ctx_, api::ID(124)).value(), std::nullopt);
  EXPECT_EQ(repo_.FindMediaByLocalReference(ctx_, "/a.jpg")->id, id);
  EXPECT_THAT(repo_.FindMediaBySha1(ctx_, kSha1), IsEmpty());
  // Closing makes the reads below fail, so this has to come after the lookups that need a working
  // database.
  ASSERT_TRUE(repo_.Close());
  EXPECT_EQ(repo_.FindMediaById(ctx_, id), std::nullopt) << "a failed read reads as no match";
  EXPECT_FALSE(repo_.FindMediaByRemoteId(ctx_, api::ID(123))) << "a failed read is an error";
}

TEST_F(RepoMediaTest, TheDuplicateRule) {
  struct Case {
    std::string name;
    std::vector<Medium> others;  // rows stored before the medium
    std::optional<Bytes> own;    // the medium's stored digest
    bool stored;
    int duplicates;
  };
  // `duplicates` counts the medium itself once another row shares the digest: in "itself and
  // another" both rows carry it, so the list has 2 entries. Alone with its digest, as in "only the
  // medium itself", it counts 0 and the digest is stored.
  const std::vector<Case> cases = {
      {"no row carries it", {}, std::nullopt, true, 0},
      {"only the medium itself", {}, kSha1, true, 0},
      {"another medium", {Medium{.sha1 = kSha1, .state = 1}}, std::nullopt, false, 1},
      {"a trashed one", {Medium{.sha1 = kSha1, .state = 2}}, std::nullopt, false, 1},
      {"a tombstone", {Medium{.sha1 = kSha1, .state = 3}}, std::nullopt, false, 1},
      {"a shared one", {Medium{.sha1 = kSha1, .from_share = true}}, std::nullopt, false, 1},
      {"itself and another", {Medium{.sha1 = kSha1}}, kSha1, false, 2},
      {"another digest only", {Medium{.sha1 = kOtherSha1}}, std::nullopt, true, 0},
  };
  for (const Case& c : cases) {
    // A new database per case, so that rows of an earlier case cannot count as duplicates in a
    // later one.
    testing::RepoFixture f;
    for (const Medium& other : c.others) f.library().Insert(other);
    const int64_t id = f.library().Insert(Medium{.sha1 = c.own, .state = -5});
    auto check = f.repo().SetSha1OrFindDuplicates(ctx_, id, kSha1);
    ASSERT_TRUE(check) << c.name << ": " << check.error().Message();
    EXPECT_EQ(check->stored, c.stored) << c.name;
    EXPECT_EQ(check->duplicates.size(), size_t(c.duplicates)) << c.name;
    // A refused digest leaves the column as it was: empty for "another medium", still `kSha1` for
    // "itself and another".
    EXPECT_EQ(f.library().Stored(id).sha1, c.stored ? std::optional(kSha1) : c.own) << c.name;
  }
}

TEST_F(RepoMediaTest, TheDuplicateRuleOnAMissingMediumReportsIt) {
  // Both setters return the same type, so one loop covers them. The database is empty, and the
  // missing row has to come back as an error, not as a check without duplicates.
  for (auto check : {repo_.SetSha1OrFindDuplicates(ctx_, 77, kSha1),
                     repo_.SetXxh3OrFindDuplicates(ctx_, 77, 5)}) {
    ASSERT_FALSE(check);
    EXPECT_TRUE(check.error().Is(ErrNoRows())) << check.error().Message();
  }
}

TEST_F(RepoMediaTest, XXH3WithTheTopBitSetIsStoredAndFoundByItsBits) {
  // Above the largest signed 64-bit value: the same bits read as a signed integer are
  // -81985529216486896. Since the store's integers are signed, writing and searching must convert
  // the hash the same way.
  constexpr uint64_t kHash = 0xfedcba9876543210;
  const int64_t id = f_.library().Insert(Medium{.state = -5});
  ASSERT_THAT(repo_.SetXxh3OrFindDuplicates(ctx_, id, kHash),
              Optional(::testing::Field(&DuplicateCheck::stored, true)));
  EXPECT_THAT(Ids(repo_.FindMediaByXXH3(ctx_, kHash)), ElementsAre(id));
  const int64_t second = f_.library().Insert(Medium{.state = -5});
  auto check = repo_.SetXxh3OrFindDuplicates(ctx_, second, kHash);
  ASSERT_TRUE(check);
  // The second medium is refused because the first holds the hash, and its own column stays empty.
  EXPECT_FALSE(check->stored);
  EXPECT_THAT(Ids(check->duplicates), ElementsAre(id));
  EXPECT_EQ(f_.library().Stored(second).xxh3, std::nullopt);
}

TEST_F(RepoMediaTest, NotImportedRowsGetTheirSortKeyAndAreDeletedOnlyWhileNotImported) {
  const base::Time ts = base::Time::FromUnix(1'600'000'000);
  auto row = repo_.InsertNotImported(ctx_, NotImportedMedium{.local_reference = "/p/a.jpg",
                                                             .file_name = "a.jpg",
                                                             .ts = ts,
                                                             .state = kUploadStateIgnored,
                                                             .bucket = "p",
                                                             .liked = true});
  ASSERT_TRUE(row);
  // The key depends on the row's id, so the expected value is computed from the returned row. The
  // next check makes sure the stored row agrees with it.
  EXPECT_EQ(row->sort_order, utils::CalculateOrder(ts, row->id));
  EXPECT_EQ(f_.library().Stored(row->id).sort_order, row->sort_order);
  EXPECT_EQ(row->liked, 1);
  // A size that was not given stays null and does not turn into 0.
  EXPECT_EQ(row->local_size, std::nullopt);

  // The local reference is already taken, so the insert fails as a constraint error that callers
  // can tell from other failures.
  auto again = repo_.InsertNotImported(ctx_, NotImportedMedium{.local_reference = "/p/a.jpg"});
  ASSERT_FALSE(again);
  EXPECT_TRUE(IsConstraintError(again.error()));

  const int64_t uploaded = f_.library().Insert(Medium{.local_reference = "/p/b.jpg", .state = 1});
  // One uploaded medium, one not imported and one path without a row. The second is deleted, the
  // first stays, and the unknown path does not make the call fail.
  const std::vector<std::string> refs = {"/p/b.jpg", "/p/a.jpg", "/nowhere"};
  ASSERT_TRUE(repo_.DeleteNotImported(ctx_, refs));
  EXPECT_EQ(repo_.FindMediaById(ctx_, row->id), std::nullopt);
  EXPECT_TRUE(repo_.FindMediaById(ctx_, uploaded));
  // The row of bucket "p" is already gone, so both deletions succeed with a count of 0.
  EXPECT_THAT(repo_.DeleteNotImportedByType(ctx_, 1), Optional(0));
  EXPECT_THAT(repo_.DeleteNotImportedByCollection(ctx_, "p"), Optional(0));
}

// A local medium is inserted once, with its id and sort key: an insert that a trigger
// drops without failing the statement is reported, not taken for a stored row.
TEST_F(RepoMediaTest, ALocalInsertThatStoresNoRowFails) {
  f_.Exec("CREATE TRIGGER drop_it BEFORE INSERT ON media BEGIN SELECT RAISE(IGNORE); END");
  const base::Time ts = base::Time::FromUnix(1'600'000'000);
  EXPECT_FALSE(repo_.InsertNotImported(ctx_, {.local_reference = "/a", .ts = ts}));
  EXPECT_FALSE(repo_.AddUpload(ctx_, {.local_reference = "/b", .ts = ts}));
  EXPECT_EQ(f_.Count("SELECT COUNT(*) FROM media"), 0);
}

TEST_F(RepoMediaTest, HashAndIdListsKeepTheirStates) {
  // The ids come back in insertion order, so `ids[0]` to `ids[5]` stand for the rows as listed.
  const std::vector<int64_t> ids = f_.library().Insert({
      Medium{.sha1 = kSha1, .remote_id = "1", .state = 1},
      Medium{.remote_id = "2", .state = 2, .xxh3 = 7},
      Medium{.sha1 = kSha1, .remote_id = "3", .state = 3},
      Medium{.sha1 = kSha1, .local_reference = "/q", .state = -5},
      Medium{.sha1 = kSha1, .local_reference = "/i", .state = -6},
      Medium{.remote_id = "6", .state = 1},
  });
  auto hashes = repo_.GetMediaHashes(ctx_);
  ASSERT_TRUE(hashes);
  // Rows 0 and 1 carry a digest in states 1 and 2. Row 2 has one but is in state 3, rows 3 and 4
  // are in negative states, and row 5 has no digest.
  EXPECT_THAT(Ids(*hashes), UnorderedElementsAre(ids[0], ids[1]));
  // No digest is needed here, so row 5 joins the two above.
  EXPECT_THAT(repo_.GetCacheableMedia(ctx_),
              Optional(UnorderedElementsAre(ids[0], ids[1], ids[5])));
  EXPECT_THAT(repo_.GetAllKnownLocalIdentifiers(ctx_), Optional(UnorderedElementsAre("/q", "/i")));
  EXPECT_THAT(Ids(*repo_.GetDownloadableMedia(ctx_)), UnorderedElementsAre(ids[0], ids[1], ids[5]));
  EXPECT_THAT(Ids(*repo_.GetLocalAvailableMedia(ctx_)), UnorderedElementsAre(ids[3], ids[4]));
}

TEST_F(RepoMediaTest, DeletingByRemoteIdTakesTheFacesAlong) {
  const int64_t id = f_.library().Insert(Medium{.remote_id = "55", .state = 1});
  const int64_t other = f_.library().Insert(Medium{.remote_id = "56", .state = 1});
  AddFace(1, id);
  AddFace(2, other);
  // The second medium and its face show that the deletion is limited to the given remote id.
  ASSERT_TRUE(repo_.DeleteMediaByRemoteId(ctx_, "55"));
  EXPECT_EQ(repo_.FindMediaById(ctx_, id), std::nullopt);
  EXPECT_EQ(FacesOf(id), 0);
  EXPECT_EQ(FacesOf(other), 1);
}

TEST_F(RepoMediaTest, LocalReferenceAndBucketOfAMedium) {
  const int64_t id = f_.library().Insert(Medium{.local_reference = "/old", .state = 1});
  ASSERT_TRUE(repo_.SetMediaLocalBucketById(ctx_, id, "Camera"));
  // Passing nullopt clears the reference; the bucket set just before must survive it.
  ASSERT_TRUE(repo_.SetMediaLocalReferenceById(ctx_, id, std::nullopt));
  EXPECT_EQ(f_.library().Stored(id).local_reference, std::nullopt);
  EXPECT_EQ(f_.library().Stored(id).local_bucket, "Camera");
  EXPECT_TRUE(repo_.SetMediaLocalBucketById(ctx_, 999, "x")) << "no row is no error";
}

}  // namespace
}  // namespace brendolax::db

namespace brendolax::db {
namespace {

// Inherits the fixture's members and helpers; the tests of the base class do not run again for it.
class IntakeBatchTest : public RepoMediaTest {
 protected:
  // The index makes the local reference, which may not repeat among stored rows. Tests that run
  // several batches therefore shift it by 10 or 20.
  static NotImportedMedium Item(size_t i) {
    return {.local_reference = "/b/" + std::to_string(i), .file_name = std::to_string(i)};
  }
  // Inserts item `i` and files it into the album "Trip".
  static base::Result<> TakeIn(size_t i, const IntakeTx& tx) {
    // The link needs the ids of both the medium and the album, so it is written last. A failure in
    // an earlier step returns at once.
    const Medium row = BX_TRY(tx.InsertNotImported(Item(i)));
    const Collection album = BX_TRY(tx.FindOrCreateCollection("Trip", [] { return Bytes(32, 1); }));
    return tx.AddMediaToCollection(album.id, row.id);
  }
  // Counts through the fixture, not through the batch's `IntakeTx`, so a call made while a batch
  // runs sees committed rows and none of the open batch.
  int64_t Rows() { return f_.Count("SELECT COUNT(*) FROM media"); }
  int64_t Links() { return f_.Count("SELECT COUNT(*) FROM collection_media"); }
};

TEST_F(IntakeBatchTest, AFailingItemGivesBackOnlyItsOwnWritesAndEndsTheBatch) {
  const base::Error refused("refused");
  std::vector<size_t> ran;
  const IntakeBatchResult result =
      repo_.RunIntakeBatch(ctx_, 4, [&](size_t i, const IntakeTx& tx) -> base::Result<> {
        // Recorded before the work, so the failing item is listed as well. Items 0 and 1 succeed,
        // 2 fails, and 3 is not started.
        ran.push_back(i);
        BX_TRY(TakeIn(i, tx));
        if (i == 2) return refused;  // after its row and its link were written
        return base::Ok();
      });
  EXPECT_EQ(result.committed, 2u);
  ASSERT_FALSE(result.result);
  EXPECT_TRUE(result.result.error().Is(refused));
  EXPECT_THAT(ran, ElementsAre(0, 1, 2));
  EXPECT_TRUE(repo_.FindMediaByLocalReference(ctx_, "/b/1"));
  EXPECT_FALSE(repo_.FindMediaByLocalReference(ctx_, "/b/2"));
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(Links(), 2);
}

TEST_F(IntakeBatchTest, OthersSeeABatchOnlyOnceItCommitted) {
  // What another connection reads while a batch runs is what a kill of the
  // process at that moment would leave: the batches before, none of this one.
  ASSERT_EQ(repo_.RunIntakeBatch(ctx_, 2, TakeIn).committed, 2u);
  // A thrown exception reaches the caller and undoes the whole batch, unlike a returned error,
  // which keeps the items before it. Item 0, stored as "/b/10", had finished without error and is
  // still gone afterwards.
  EXPECT_THROW(repo_.RunIntakeBatch(ctx_, 3,
                                    [&](size_t i, const IntakeTx& tx) -> base::Result<> {
                                      BX_TRY(TakeIn(i + 10, tx));
                                      // By now this batch has written one or two rows of its own,
                                      // but the count stays at the 2 of the first batch.
                                      EXPECT_EQ(Rows(), 2);
                                      EXPECT_EQ(Links(), 2);
                                      if (i == 1) throw std::runtime_error("killed");
                                      return base::Ok();
                                    }),
               std::runtime_error);
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(Links(), 2);
  EXPECT_FALSE(repo_.FindMediaByLocalReference(ctx_, "/b/10"));

  // A commit that fails keeps nothing of the batch and says so.
  f_.Exec(
      "CREATE TABLE guard (media_id INTEGER REFERENCES media(id) DEFERRABLE INITIALLY DEFERRED);"
      "CREATE TRIGGER guarded AFTER INSERT ON media WHEN NEW.local_reference = '/b/21' "
      "BEGIN INSERT INTO guard (media_id) VALUES (-1); END");
  // Item 1 becomes "/b/21" and fires the trigger, which adds a reference to medium -1. The foreign
  // key is deferred, so both items succeed and the violation surfaces at the commit.
  const IntakeBatchResult failed = repo_.RunIntakeBatch(
      ctx_, 2, [&](size_t i, const IntakeTx& tx) { return TakeIn(i + 20, tx); });
  // Items that ran without error do not count unless their batch commits.
  EXPECT_EQ(failed.committed, 0u);
  EXPECT_FALSE(failed.result);
  EXPECT_EQ(Rows(), 2);
}

}  // namespace
}  // namespace brendolax::db
