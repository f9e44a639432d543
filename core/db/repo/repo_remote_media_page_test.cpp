/*
 * Runs pages of pulled media through WriteRemoteMediaPage and checks both the returned PageInserts
 * and the rows left in the database. The tests build their media with Pulled, write local rows
 * through the fixture's library, and read results back by service id with Row. They cover one
 * duplicate among good inserts, rollback of a whole page, kept edits, pulled media that turn out
 * to be local uploads, and the albums such media cover. Each test body, and each round of the
 * album test, starts from its own RepoFixture, so literal ids and row counts hold.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>

#include "core/base/format.h"
#include "core/db/repo/repo.h"
#include "core/db/repo/testing/repo_fixture.h"
#include "core/db/sql/sql_error.h"

namespace brendolax::db::remote_media_page_test {
namespace {

const base::Context kCtx = base::Context::Background();
// The time every pulled medium carries; tests shift it by seconds to place a local change before
// or after the service's.
const base::Time kPulledAt = base::Time::FromUnix(1'700'000'000);

// The name is copied into the record before it is moved into file_name, so both hold it. The
// encoded size 10 is what an inserted row shows as local_size. No hashes are set, so a test that
// wants a match with a local medium adds them itself.
RemoteMedium Pulled(std::string remote_id, std::string name) {
  api::MediaMetaData record;
  record.name = name;
  record.file_size = 10;
  return RemoteMedium{.remote_id = std::move(remote_id),
                      .file_name = std::move(name),
                      .ts = base::Time::FromUnix(1'600'000'000),
                      .key = Bytes(32, 1),
                      .meta_data = *EncodeMetaData(record),
                      .updated_at = kPulledAt,
                      .version = 2};
}

// An empty result means that no row has this service id; a failed read is not expected here, since
// value() is taken at once.
std::optional<Medium> Row(testing::RepoFixture& f, int64_t remote_id) {
  return f.repo().FindMediaByRemoteId(kCtx, api::ID(remote_id)).value();
}

TEST(RemoteMediaPage, AMediumStoredAlreadyFailsAloneAndTheOthersAreInserted) {
  testing::RepoFixture f;
  // Takes service id 2 beforehand, so the second of the three inserts below collides while its
  // neighbours do not.
  ASSERT_TRUE(f.repo().InsertRemoteMedia(kCtx, Pulled("2", "old.jpg")));
  const auto rows = f.repo().WriteRemoteMediaPage(
      kCtx, {.inserts = {Pulled("1", "a.jpg"), Pulled("2", "b.jpg"), Pulled("3", "c.jpg")}});
  ASSERT_TRUE(rows) << rows.error().Message();
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].row->file_name, "a.jpg");
  ASSERT_FALSE((*rows)[1].row);
  EXPECT_TRUE(IsConstraintError((*rows)[1].row.error()));
  // The 10 comes from the record Pulled encoded, so the insert after the failed one still got its
  // size and sort key.
  EXPECT_EQ((*rows)[2].row->local_size, 10);
  EXPECT_NE((*rows)[2].row->sort_order, 0);
  // The colliding insert must not write its name, b.jpg, over the stored row.
  EXPECT_EQ(Row(f, 2)->file_name, "old.jpg");
}

TEST(RemoteMediaPage, AFailureLeavesNothingOfThePage) {
  testing::RepoFixture f;
  const int64_t gone = f.repo().InsertRemoteMedia(kCtx, Pulled("1", "a.jpg"))->id;
  const int64_t changed = f.repo().InsertRemoteMedia(kCtx, Pulled("2", "b.jpg"))->id;
  RemoteMedium update = Pulled("2", "b2.jpg");
  update.version = 3;
  // The page's inserts come last; one that fails for other reasons than a stored id
  // takes the page's deletions and updates back with it.
  f.Exec(
      "CREATE TRIGGER full_disk BEFORE INSERT ON media WHEN NEW.file_name = 'c.jpg'"
      " BEGIN SELECT RAISE(FAIL, 'database or disk is full'); END");
  // One deletion, one update and one insert, of which only the insert trips the trigger.
  const RemoteMediaPage page{
      .deletions = {gone}, .updates = {{update, changed}}, .inserts = {Pulled("3", "c.jpg")}};
  EXPECT_FALSE(f.repo().WriteRemoteMediaPage(kCtx, page));
  // The deleted row is back and the updated one is at version 2 again, as Pulled made it, not at
  // 3.
  EXPECT_TRUE(f.repo().FindMediaById(kCtx, gone));
  EXPECT_EQ(f.repo().FindMediaById(kCtx, changed)->version, 2);

  f.Exec("DROP TRIGGER full_disk");
  // The very same page goes through once the trigger is gone, so the failed try left nothing that
  // stands in the way of repeating it.
  ASSERT_TRUE(f.repo().WriteRemoteMediaPage(kCtx, page));
  EXPECT_FALSE(f.repo().FindMediaById(kCtx, gone));
  EXPECT_EQ(f.repo().FindMediaById(kCtx, changed)->version, 3);
  EXPECT_EQ(Row(f, 3)->file_name, "c.jpg");
}

TEST(RemoteMediaPage, AKeptEditKeepsTheLaterOfTheTwoUpdateTimes) {
  testing::RepoFixture f;
  const base::Time edited = kPulledAt.Add(base::seconds(60));
  // Edited 60 seconds after the service's time, so this row's own time is the later one; the next
  // row, edited 60 seconds before, must take the service's.
  const int64_t id = f.library().Insert(
      Medium{.remote_id = "1", .state = 1, .updated_at = edited, .version = 2, .dirty = 1});
  const int64_t older = f.library().Insert(Medium{.remote_id = "2",
                                                  .state = 1,
                                                  .updated_at = kPulledAt.Add(base::seconds(-60)),
                                                  .version = 2,
                                                  .dirty = 1});
  // Id 999 has no row, and the page must still succeed.
  ASSERT_TRUE(f.repo().WriteRemoteMediaPage(
      kCtx, {.kept = {{id, 5, kPulledAt}, {older, 5, kPulledAt}, {999, 5, kPulledAt}}}));
  const Medium kept = *f.repo().FindMediaById(kCtx, id);
  // Version 5 is the service's, while the dirty mark and the edit's time stay, so that the edit is
  // still pushed.
  EXPECT_EQ(std::tuple(kept.version, kept.dirty, *kept.updated_at), std::tuple(5, 1, edited));
  EXPECT_EQ(*f.repo().FindMediaById(kCtx, older)->updated_at, kPulledAt);
}

// A pulled medium that is a local one not on the service yet, by its hashes.
struct UploadMatchCase {
  // Becomes the last part of the test's name, where gtest accepts only letters, digits and
  // underscores.
  const char* name;
  // Empty when the local row has no XXH3; the match then has to fall back on SHA-1.
  std::optional<uint64_t> local_xxh3;
  Bytes local_sha1;
  int64_t local_state;
  std::optional<uint64_t> pulled_xxh3;
  Bytes pulled_sha1;
  // False when the pulled medium must come in as a second row.
  bool matched;
};

class RemoteMediaPageUploadMatch : public ::testing::TestWithParam<UploadMatchCase> {};

TEST_P(RemoteMediaPageUploadMatch, APulledMediumThatIsALocalUploadTakesItsRow) {
  const UploadMatchCase& c = GetParam();
  testing::RepoFixture f;
  std::optional<int64_t> xxh3;
  // The column is a signed 64-bit integer, so the unsigned hash is stored by its bit pattern.
  if (c.local_xxh3) xxh3 = std::bit_cast<int64_t>(*c.local_xxh3);
  // Differs from the pulled time, so the last check can tell which of the two was kept.
  const base::Time liked_at = kPulledAt.Add(base::seconds(-5));
  // No remote_id is given: only a row without one can be the upload that the pull meets.
  const int64_t local = f.library().Insert(Medium{.sha1 = c.local_sha1,
                                                  .local_reference = "/photos/a.jpg",
                                                  .state = c.local_state,
                                                  .updated_at = liked_at,
                                                  .file_name = "a.jpg",
                                                  .liked = 1,
                                                  .dirty = 1,
                                                  .xxh3 = xxh3});
  RemoteMedium pulled = Pulled("7", "a.jpg");
  pulled.xxh3 = c.pulled_xxh3;
  pulled.sha1 = c.pulled_sha1;
  const auto rows = f.repo().WriteRemoteMediaPage(kCtx, {.inserts = {pulled}});
  ASSERT_TRUE(rows) << rows.error().Message();
  ASSERT_TRUE((*rows)[0].row);
  EXPECT_EQ((*rows)[0].matched_upload, c.matched);
  EXPECT_EQ(f.Count("SELECT COUNT(*) FROM media"), c.matched ? 1 : 2);
  // Service id 7 is found in either outcome; what differs is whether it sits on the local row or
  // on a new one.
  const Medium row = *Row(f, 7);
  if (!c.matched) {
    EXPECT_NE(row.id, local);
    return;
  }
  // The service's own values; the like, and a trash, made here stay, dirty, with its time.
  EXPECT_EQ(row.id, local);
  // A state below 1 rises to 1 and a higher one stays: -5 and -6 become 1, while 2 and 3 are kept.
  // Version 2 and the key are those of Pulled.
  EXPECT_EQ(std::tuple(row.state, row.version, *row.key, row.local_reference, row.liked, row.dirty,
                       *row.updated_at),
            std::tuple(std::max<int64_t>(c.local_state, 1), 2, Bytes(32, 1),
                       std::optional<std::string>("/photos/a.jpg"), 1, 1, liked_at));
}

// XXH3 decides whenever both sides have it: 42 and 42 match although the SHA-1s differ, and 41 and
// 42 do not although they agree. SHA-1 counts only once a side lacks XXH3.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteMediaPageUploadMatch,
    ::testing::Values(UploadMatchCase{"SameXxh3", 42, Bytes(20, 1), -5, 42, Bytes(20, 2), true},
                      UploadMatchCase{"IgnoredMeanwhile", 42, {}, -6, 42, {}, true},
                      UploadMatchCase{"Sha1WhenOneSideHasNoXxh3", std::nullopt, Bytes(20, 1), -5,
                                      42, Bytes(20, 1), true},
                      UploadMatchCase{"AnotherXxh3WhateverTheSha1", 41, Bytes(20, 1), -5, 42,
                                      Bytes(20, 1), false},
                      UploadMatchCase{"NoHashesInCommon", 41, Bytes(20, 1), -5, 42, Bytes(20, 2),
                                      false},
                      UploadMatchCase{"TrashedHere", 42, {}, 2, 42, {}, true},
                      UploadMatchCase{"TrashEmptiedHere", 42, {}, 3, 42, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// An album pushed while its cover had no service id went without it: once the cover
// has one, by its upload's record or by a pull that meets the upload, the album is
// pushed again, in the same write. Other albums stay as they are.
TEST(RemoteMediaPage, AMediumThatGetsItsServiceIdSendsTheAlbumsItCoversAgain) {
  // Two routes by which a cover can get service id 7, held to the same outcome.
  const std::function<base::Result<>(Repo&, int64_t)> ways[] = {
      [](Repo& repo, int64_t id) {
        return repo.RecordUploadedMedium(kCtx, {.remote_id = "7", .key = Bytes(32, 1)}, id);
      },
      [](Repo& repo, int64_t) -> base::Result<> {
        RemoteMedium pulled = Pulled("7", "a.jpg");
        // Equals the cover's hash, which is how the page finds the row; the id passed in goes
        // unused.
        pulled.xxh3 = 42;
        BX_TRY(repo.WriteRemoteMediaPage(kCtx, {.inserts = {pulled}}));
        return base::Ok();
      },
  };
  for (const auto& way : ways) {
    testing::RepoFixture f;
    const int64_t cover = f.library().Insert(
        Medium{.local_reference = "/photos/a.jpg", .state = -5, .file_name = "a.jpg", .xxh3 = 42});
    // Has its service id already, so the album it covers must stay clean.
    const int64_t other = f.library().Insert(Medium{.remote_id = "8", .state = 1});
    for (const auto& [name, medium] : {std::pair("Trip", cover), std::pair("Home", other)}) {
      f.Exec(base::Sprintf(
          "INSERT INTO collection (name, remote_id, updated_at, key, cover_media_id, dirty)"
          " VALUES ('%s', '%s', '2024-01-01T00:00:00Z', x'00', %d, 0)",
          name, name, medium));
    }
    ASSERT_TRUE(way(f.repo(), cover));
    EXPECT_EQ(Row(f, 7)->id, cover);
    // The first count shows that Trip is dirty, the second that no other album is.
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM collection WHERE dirty = 1 AND name = 'Trip'"), 1);
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM collection WHERE dirty = 1"), 1);
  }
}

}  // namespace
}  // namespace brendolax::db::remote_media_page_test
