/*
 * Tests shared media and cached users against the repository of a fixture. Writes go through the
 * repository, and rows are then read back through the fixture's library, so the returned medium
 * and the stored row are checked separately. Whether a user came from the cache or from the table
 * shows only in the statement log, where the reads are counted before and after a lookup.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/db/repo/repo.h"
#include "core/db/repo/testing/repo_fixture.h"
#include "core/db/sql/sql_error.h"
#include "core/utils/number/sort_order.h"
#include "sync/metadata.pb.h"

namespace brendolax::db {
namespace {

// Built on the first call and shared by the tests, which need neither a deadline nor a cancel.
const base::Context& Ctx() {
  static const base::Context ctx = base::Context::Background();
  return ctx;
}

// The search resumes one character after the last hit, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Must stay a piece of the statement that reads a user. If the wording drifted apart, both counts
// would be 0 and the first comparison would still pass; the later check for reads + 1 is the one
// that would fail.
constexpr std::string_view kUserRead = "FROM user WHERE remote_id";

TEST(ReceivedSharesTest, FindUserReadsTheTableOnce) {
  testing::RepoFixture f;
  auto missing = f.repo().FindUser(Ctx(), 5);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(ErrNoRows()));

  ASSERT_TRUE(f.repo().InsertUser(Ctx(), 5, "Grace", "Hopper"));
  // The same id again renames the user instead of failing, and the cached entry has to follow.
  ASSERT_TRUE(f.repo().InsertUser(Ctx(), 5, "Grace", "Murray"));
  // Taken after the inserts, so that only the reads of the lookups below make a difference.
  const size_t reads = Count(f.AllLogText(), kUserRead);
  auto found = f.repo().FindUser(Ctx(), 5);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->last_name, "Murray");
  EXPECT_EQ(Count(f.AllLogText(), kUserRead), reads);  // from the cache

  // A row written behind the repository's back is read once, then cached.
  f.Exec("INSERT INTO user (remote_id, first_name, last_name) VALUES (6, 'Alan', 'Turing')");
  // The first round reads the row and fills the cache; the other two must add no read.
  for (int i = 0; i < 3; ++i) {
    auto other = f.repo().FindUser(Ctx(), 6);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->first_name, "Alan");
  }
  EXPECT_EQ(Count(f.AllLogText(), kUserRead), reads + 1);
}

// Only the remote id varies, so two calls with the same id give media that collide. The two bytes
// of meta_data do not decode as a record, which the size test relies on.
RemoteMedium SharedMedium(const std::string& remote_id) {
  RemoteMedium m;
  m.remote_id = remote_id;
  m.file_name = "shared.jpg";
  m.ts = base::Time::FromUnix(1'700'000'000, 250'000'000);
  m.sha1 = Bytes(20, 3);
  // The top bit is set, so the value does not fit a signed column as a positive number and shows
  // whether all 64 bits survive.
  m.xxh3 = 0xfedcba9876543210u;
  m.key = Bytes(32, 4);
  m.meta_data = Bytes{1, 2};
  m.updated_at = base::Time::FromUnix(1'700'000'100);
  m.version = 2;
  m.liked = true;
  return m;
}

TEST(ReceivedSharesTest, SharedMediaGetTheirSortKeyOrNothing) {
  testing::RepoFixture f;
  ASSERT_TRUE(f.repo().InsertUser(Ctx(), 42, "Ada", "Lovelace"));
  auto stored = f.repo().InsertReceivedShareMedia(Ctx(), SharedMedium("1001"), 42);
  ASSERT_TRUE(stored) << stored.error().Message();
  // The key depends on the row's id, which is known only after the insert, so the expected value
  // is computed from the stored medium.
  EXPECT_EQ(stored->sort_order, utils::CalculateOrder(*stored->ts, stored->id));
  const Medium row = f.library().Stored(stored->id);
  EXPECT_EQ(row.sort_order, stored->sort_order);
  EXPECT_TRUE(row.from_share);
  EXPECT_EQ(row.owner_id, 42);
  EXPECT_EQ(row.xxh3, static_cast<int64_t>(0xfedcba9876543210u));
  EXPECT_EQ(row.liked, 1);

  auto again = f.repo().InsertReceivedShareMedia(Ctx(), SharedMedium("1001"), 42);
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().Message().starts_with("error inserting received share media: "))
      << again.error().Message();
  EXPECT_TRUE(IsConstraintError(again.error()));
  // The refused insert left no second row behind.
  EXPECT_EQ(f.library().All().size(), 1u);
}

// No start repairs them later: the size the record gives is stored with the row.
TEST(ReceivedSharesTest, SharedMediaKeepTheSizeTheirRecordGives) {
  testing::RepoFixture f;
  ASSERT_TRUE(f.repo().InsertUser(Ctx(), 42, "Ada", "Lovelace"));
  ::protobuf::MediaMetaData record;
  record.set_filename("shared.jpg");
  record.set_sizeinbytes(4321);
  const std::string bytes = record.SerializeAsString();
  RemoteMedium medium = SharedMedium("1002");
  medium.meta_data = Bytes(bytes.begin(), bytes.end());
  auto stored = f.repo().InsertReceivedShareMedia(Ctx(), medium, 42);
  ASSERT_TRUE(stored) << stored.error().Message();
  EXPECT_EQ(stored->local_size, 4321);
  EXPECT_EQ(f.library().Stored(stored->id).local_size, 4321);
  // A record that does not decode leaves the size unknown and the medium stored.
  auto undecodable = f.repo().InsertReceivedShareMedia(Ctx(), SharedMedium("1003"), 42);
  ASSERT_TRUE(undecodable);
  EXPECT_EQ(f.library().Stored(undecodable->id).local_size, std::nullopt);
}

}  // namespace
}  // namespace brendolax::db
