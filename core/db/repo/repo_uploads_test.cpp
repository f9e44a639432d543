/*
 * Checks the upload side of the repository by seeding media rows, calling repo methods on them,
 * and comparing the rows, lists and counts that result. GoogleTest builds a new fixture object for
 * each test, so rows and clock do not carry over from one test to the next. Rows are mostly seeded
 * with Add and read back with Stored, while raw SQL covers other tables, mass inserts and edits
 * behind the repo's back. States appear both as constants and as bare numbers: -6 is ignored, -5
 * queued, 1 uploaded and 2 trashed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/db/repo/repo.h"
#include "core/db/repo/testing/repo_fixture.h"
#include "core/utils/number/sort_order.h"

namespace brendolax::db {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::Ids;
using ::testing::IsEmpty;
using ::testing::Optional;
using ::testing::SizeIs;
using ::testing::UnorderedElementsAre;

class RepoUploadsTest : public ::testing::Test {
 protected:
  // Seeding and reading back go through the fixture's library rather than the repo methods under
  // test, so a test can start from states and dirty marks that no upload call would produce.
  int64_t Add(Medium m) { return f_.library().Insert(m); }
  Medium Stored(int64_t id) { return f_.library().Stored(id); }

  const base::Context ctx_;
  // Must stay declared before repo_: members are initialized in declaration order, and repo_ binds
  // to what f_ returns.
  testing::RepoFixture f_;
  Repo& repo_ = f_.repo();
};

// One LocalUpload goes in as queued and, under another reference, as ignored. The hash has its top
// bit set, so it does not fit a signed 64-bit column as a positive number; it is stored with the
// same bits, as -9223372036854775807.
TEST_F(RepoUploadsTest, AddedUploadsAreQueuedOrIgnoredWithTheirSortKey) {
  const base::Time ts = base::Time::FromUnix(1'650'000'000);
  const LocalUpload upload{.local_reference = "/a.jpg",
                           .local_size = 100,
                           .file_name = "a.jpg",
                           .sha1 = Bytes(20, 1),
                           .xxh3 = 0x8000000000000001,
                           .liked = true,
                           .ts = ts};
  auto queued = repo_.AddUpload(ctx_, upload);
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->state, kUploadStatePending);
  EXPECT_EQ(queued->liked, 1);
  // The sort key depends on the row id as well as the capture time, so it can only be computed
  // once the row has been inserted.
  EXPECT_EQ(queued->sort_order, utils::CalculateOrder(ts, queued->id));
  EXPECT_EQ(Stored(queued->id).xxh3, int64_t(0x8000000000000001));

  LocalUpload second = upload;
  second.local_reference = "/b.jpg";
  auto ignored = repo_.AddIgnoredUpload(ctx_, second);
  ASSERT_TRUE(ignored);
  EXPECT_EQ(ignored->state, kUploadStateIgnored);
  // The upload still says liked = true; the ignored path overrides it.
  EXPECT_EQ(ignored->liked, 0);
  EXPECT_FALSE(repo_.AddUpload(ctx_, upload)) << "the local reference is stored already";
  // The refused third insert leaves no row behind.
  EXPECT_EQ(f_.Count("SELECT COUNT(*) FROM media"), 2);
}

// Each case starts with two errors, so the count shows whether the call acted: -6 becomes -5 with
// 0 errors, while a medium already queued (-5) or uploaded (1) keeps its state and its 2 errors.
TEST_F(RepoUploadsTest, OnlyIgnoredMediaAreMarkedForUpload) {
  struct Case {
    UploadState state;
    UploadState want;
    int64_t want_errors;
  };
  for (const Case& c : std::vector<Case>{{-6, -5, 0}, {-5, -5, 2}, {1, 1, 2}}) {
    const int64_t id = Add(Medium{.state = c.state, .error_count = 2});
    ASSERT_TRUE(repo_.MarkForUpload(ctx_, id));
    EXPECT_EQ(Stored(id).state, c.want) << c.state;
    EXPECT_EQ(Stored(id).error_count, c.want_errors) << c.state;
  }
}

TEST_F(RepoUploadsTest, AMediumLeavesTheQueueAfterThreeFailures) {
  const int64_t id = Add(Medium{.state = -5});
  // Asks the list, the paged walk and the statistics the same question and requires one answer, so
  // their error limits cannot drift apart. Page type 0 matches the seeded medium, which leaves its
  // type at the default.
  const auto in_queue = [&] {
    const bool uploads = !repo_.GetUploads(ctx_)->empty();
    const bool page = !repo_.GetUnfinishedItems(ctx_, 0, 0, 100, kUploadRetryLimit)->empty();
    const bool counted = repo_.GetSyncStats(ctx_)->not_uploaded == 1;
    EXPECT_EQ(uploads, page);
    EXPECT_EQ(uploads, counted);
    return uploads;
  };
  // The medium is checked before each failure, with 0, 1 and 2 errors, and is queued each time;
  // the third failure takes it out.
  for (int failures = 0; failures < 3; ++failures) {
    EXPECT_TRUE(in_queue()) << failures;
    // A medium is listed as failed from its first error on, while it is still being retried, so
    // the failed list and the queue overlap.
    EXPECT_THAT(repo_.GetFailedUploads(ctx_), Optional(SizeIs(failures == 0 ? 0 : 1)));
    ASSERT_TRUE(repo_.IncrementUploadError(ctx_, id, "timeout " + std::to_string(failures)));
  }
  EXPECT_FALSE(in_queue());
  EXPECT_THAT(Ids(*repo_.GetFailedUploads(ctx_)), ElementsAre(id));
  EXPECT_EQ(Stored(id).error_message, "timeout 2");
  EXPECT_THAT(repo_.CountUnfinishedItems(ctx_, 3), Optional(0));

  // The reset clears both the count and the message, which brings the medium back into the queue.
  // SetErrorMessage then writes the text alone: the count stays 0, so a message by itself does not
  // use up a retry.
  ASSERT_TRUE(repo_.ResetUploadErrors(ctx_));
  EXPECT_TRUE(in_queue());
  EXPECT_EQ(Stored(id).error_message, std::nullopt);
  ASSERT_TRUE(repo_.SetErrorMessage(ctx_, "kept", id));
  EXPECT_EQ(Stored(id).error_count, 0);
  EXPECT_EQ(Stored(id).error_message, "kept");
}

// 250 queued photos come back as pages of 100, 100 and 50, then an empty one. The cursor is the
// last id seen, not an offset, so rows leaving the queue during a walk would not shift later
// pages.
TEST_F(RepoUploadsTest, TheQueueIsWalkedInPagesOfAHundredById) {
  std::vector<int64_t> queued;
  for (int i = 0; i < 250; ++i) queued.push_back(Add(Medium{.state = -5}));
  Add(Medium{.remote_id = "1", .state = -5});  // on the service already
  Add(Medium{.type = kMediaTypeVideo, .state = -5});
  std::vector<size_t> pages;
  std::vector<int64_t> walked;
  int64_t cursor = 0;
  for (;;) {
    auto page = repo_.GetUnfinishedItems(ctx_, kMediaTypePhoto, cursor, 100, kUploadRetryLimit);
    ASSERT_TRUE(page);
    pages.push_back(page->size());
    // The empty page is recorded before the loop ends, which is why the expected sizes finish with
    // 0.
    if (page->empty()) break;
    for (const Medium& m : *page) walked.push_back(m.id);
    cursor = page->back().id;
  }
  EXPECT_THAT(pages, ElementsAre(100, 100, 50, 0));
  EXPECT_THAT(walked, ElementsAreArray(queued));
  // The total of 252 is 250 photos, the video and the medium with a remote id: the count includes
  // that last one although the walk passes over it.
  EXPECT_THAT(repo_.CountUnfinishedItems(ctx_, 3), Optional(252));
  EXPECT_THAT(repo_.CountUnfinishedItemsByType(ctx_, kMediaTypeVideo, 3), Optional(1));
}

// A missing time and a zero base::Time are treated alike: both are stored as null with sort key 0.
TEST_F(RepoUploadsTest, AnUploadWithoutCaptureTimeHasNoTimeAndNoSortKey) {
  for (const std::optional<base::Time>& ts :
       {std::optional<base::Time>(), std::optional(base::Time())}) {
    auto added = repo_.AddUpload(ctx_, LocalUpload{.local_reference = "/z.jpg", .ts = ts});
    ASSERT_TRUE(added);
    EXPECT_EQ(Stored(added->id).ts, std::nullopt);
    EXPECT_EQ(Stored(added->id).sort_order, 0);
    // Both rounds use the same local reference, and a stored reference refuses a second insert, so
    // the row has to go before the next round.
    ASSERT_TRUE(repo_.DeleteMedia(ctx_, added->id));
  }
}

TEST_F(RepoUploadsTest, BulkEditsStampTheTimeAndMarkDirtyAndKeepTheServicesVersion) {
  // This medium is liked already, yet the bulk edit still stamps it and marks it dirty: rows are
  // not skipped for holding the value.
  const int64_t a = Add(Medium{.state = 1, .version = 4, .liked = 1});
  const int64_t b = Add(Medium{.state = 1});
  const int64_t untouched = Add(Medium{.state = 1});
  const std::vector<int64_t> ids = {a, b};
  ASSERT_TRUE(repo_.SetMediaLikedBulk(ctx_, ids, true));
  for (int64_t id : ids) {
    EXPECT_EQ(Stored(id).liked, 1);
    EXPECT_EQ(Stored(id).dirty, 1);
    EXPECT_EQ(Stored(id).updated_at, f_.clock().Now());
  }
  // A raised version would hide from the service's conflict check a change another
  // device made since.
  EXPECT_EQ(Stored(a).version, 4);
  EXPECT_EQ(Stored(b).version, 0);
  EXPECT_EQ(Stored(untouched).dirty, 0);
  ASSERT_TRUE(repo_.SetMediaHiddenBulk(ctx_, ids, true));
  EXPECT_EQ(Stored(b).hidden, 1);

  // An empty list has to succeed without adding a line to the library's log.
  const size_t lines = f_.library().log().Lines().size();
  ASSERT_TRUE(repo_.SetMediaLikedBulk(ctx_, {}, false));
  EXPECT_EQ(f_.library().log().Lines().size(), lines);
}

TEST_F(RepoUploadsTest, BulkEditsBeyondTheVariableLimitAreOneTransaction) {
  constexpr int64_t kMedia = 40'000;  // more ids than one statement may bind
  // A recursive query creates all rows in one statement. They have no remote id, so the later
  // restore sends every one of them to the local state, -5.
  f_.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
          std::to_string(kMedia) + ") INSERT INTO media (type, state) SELECT 1, 1 FROM n");
  std::vector<int64_t> ids;
  auto rows = f_.db().QueryContext(ctx_, "SELECT id FROM media ORDER BY id");
  ASSERT_TRUE(rows);
  while (*rows->Next()) ASSERT_TRUE(rows->Scan(ids.emplace_back()));
  ASSERT_EQ(ids.size(), size_t{kMedia});

  auto liked = repo_.SetMediaLikedBulk(ctx_, ids, true);
  ASSERT_TRUE(liked) << liked.error().Message();
  auto trashed = repo_.SetMediaStateBulk(ctx_, ids, kUploadStateTrashed);
  ASSERT_TRUE(trashed) << trashed.error().Message();
  auto restored = repo_.UntrashMediaBulk(ctx_, ids, kUploadStatePending, kUploadStateUploaded);
  ASSERT_TRUE(restored) << restored.error().Message();
  EXPECT_EQ(f_.Count("SELECT COUNT(*) FROM media WHERE liked AND state = -5 AND dirty"), kMedia);

  // A refusal in the last chunk leaves the first ones as they were.
  f_.Exec("CREATE TRIGGER refuse BEFORE UPDATE ON media WHEN NEW.id = " +
          std::to_string(ids.back()) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The trigger refuses only the highest id. RAISE(ABORT) undoes just the statement it interrupts,
  // so a count of 0 hidden rows requires the whole transaction, with the earlier chunks, to be
  // rolled back.
  EXPECT_FALSE(repo_.SetMediaHiddenBulk(ctx_, ids, true));
  EXPECT_EQ(f_.Count("SELECT COUNT(*) FROM media WHERE hidden = 1"), 0);
}

TEST_F(RepoUploadsTest, TrashRestoreAndTombstones) {
  const int64_t remote = Add(Medium{.remote_id = "9", .state = 1});
  const int64_t local = Add(Medium{.local_reference = "/l", .state = -5});
  const int64_t shared = Add(Medium{.remote_id = "10", .state = 2, .from_share = true});
  const std::vector<int64_t> both = {remote, local};
  ASSERT_TRUE(repo_.SetMediaStateBulk(ctx_, both, kUploadStateTrashed));
  EXPECT_THAT(Ids(*repo_.GetTrashedMedia(ctx_)), UnorderedElementsAre(remote, local));

  // The remote id decides the target: the medium with "9" returns to uploaded, the one without
  // returns to the queue.
  ASSERT_TRUE(repo_.UntrashMediaBulk(ctx_, both, kUploadStatePending, kUploadStateUploaded));
  EXPECT_EQ(Stored(remote).state, kUploadStateUploaded);
  EXPECT_EQ(Stored(local).state, kUploadStatePending);
  EXPECT_EQ(Stored(remote).dirty, 1);
  EXPECT_EQ(Stored(local).dirty, 1);

  ASSERT_TRUE(repo_.SetMediaStateBulk(ctx_, both, kUploadStateTrashed));
  ASSERT_TRUE(repo_.EmptyTrash(ctx_));
  EXPECT_EQ(Stored(remote).state, kUploadStateTombstone);
  EXPECT_EQ(Stored(remote).dirty, 1);
  // A trashed medium from a share is left alone by EmptyTrash.
  EXPECT_EQ(Stored(shared).state, kUploadStateTrashed);

  ASSERT_TRUE(repo_.ClearTombstoneMedia(ctx_));
  EXPECT_TRUE(repo_.FindMediaById(ctx_, remote)) << "a dirty tombstone waits for the push";
  // TombstoneMedia leaves the row without its dirty mark, so the second clearing removes what the
  // first had to keep.
  ASSERT_TRUE(repo_.TombstoneMedia(ctx_, remote));
  ASSERT_TRUE(repo_.ClearTombstoneMedia(ctx_));
  EXPECT_EQ(repo_.FindMediaById(ctx_, remote), std::nullopt);
}

// Gives one medium a row in each table that refers to it, then deletes it. Faces, label links and
// memberships go with it; the collection survives and only loses its cover.
TEST_F(RepoUploadsTest, DeletingAMediumLeavesNoFacesLabelsOrMemberships) {
  const int64_t id = Add(Medium{.remote_id = "9", .state = 1});
  f_.Exec(
      "INSERT INTO face_embeddings (embedding, id, media_id, model, representation, "
      "topleft_x, topleft_y, width, height, cluster_id, dirty, state, core) VALUES "
      "(zeroblob(512), 1, " +
      std::to_string(id) + ", 1, 'o', 0.0, 0.0, 0.1, 0.1, 0, 1, 0, 0)");
  f_.Exec(
      "INSERT INTO search_label (id, language, label_type, text, autocomplete_order) "
      "VALUES (1, 0, 1, 'beach', 0)");
  f_.Exec("INSERT INTO search_label_media (media_id, label_id) VALUES (" + std::to_string(id) +
          ", 1)");
  f_.Exec(
      "INSERT INTO collection (id, name, updated_at, key, cover_media_id) VALUES "
      "(1, 'c', '2024-01-01T00:00:00Z', x'00', " +
      std::to_string(id) + ")");
  f_.Exec("INSERT INTO collection_media (media_id, collection_id, updated_at, version) VALUES (" +
          std::to_string(id) + ", 1, '2024-01-01T00:00:00Z', 0)");
  ASSERT_TRUE(repo_.DeleteMedia(ctx_, id));
  EXPECT_EQ(f_.Count("SELECT COUNT(*) FROM media"), 0);
  EXPECT_EQ(f_.Count("SELECT COUNT(*) FROM face_embeddings"), 0);
  EXPECT_EQ(f_.Count("SELECT COUNT(*) FROM search_label_media"), 0);
  EXPECT_EQ(f_.Count("SELECT COUNT(*) FROM collection_media"), 0);
  EXPECT_EQ(f_.Count("SELECT COUNT(*) FROM collection WHERE cover_media_id IS NULL"), 1);
}

TEST_F(RepoUploadsTest, IgnoringIsOneStatementThatLeavesWhatTheServiceHolds) {
  // The state is looked at by the write itself: an upload that finished just before it
  // keeps its state, whatever the caller read earlier.
  const struct {
    int64_t state;
    bool ignored;
  } cases[] = {
      {kUploadStatePending, true},   {kUploadStateIgnored, true},  {0, true},
      {kUploadStateUploaded, false}, {kUploadStateTrashed, false}, {kUploadStateTombstone, false}};
  for (const auto& c : cases) {
    const int64_t id = Add(Medium{.state = c.state, .dirty = 1});
    // The result tells whether the medium is ignored after the call, so one that was ignored
    // before also yields true.
    EXPECT_EQ(repo_.IgnoreUpload(ctx_, id), c.ignored) << c.state;
    EXPECT_EQ(Stored(id).state, c.ignored ? kUploadStateIgnored : c.state) << c.state;
    EXPECT_EQ(Stored(id).dirty, 1);
  }
  // An unknown id is no error; it simply yields false.
  EXPECT_EQ(repo_.IgnoreUpload(ctx_, 999), false);
}

// Two tombstones differ only in the dirty mark. The clean one loses its face, while the one still
// waiting for its push keeps it.
TEST_F(RepoUploadsTest, ClearedTombstonesTakeTheirFacesWithThem) {
  const int64_t sent = Add(Medium{.remote_id = "9", .state = kUploadStateTombstone});
  const int64_t waiting =
      Add(Medium{.remote_id = "10", .state = kUploadStateTombstone, .dirty = 1});
  for (const int64_t id : {sent, waiting}) {
    f_.Exec(
        "INSERT INTO face_embeddings (embedding, id, media_id, model, representation, "
        "topleft_x, topleft_y, width, height, cluster_id, dirty, state, core) VALUES "
        "(zeroblob(512), " +
        std::to_string(id) + ", " + std::to_string(id) +
        ", 1, 'o', 0.0, 0.0, 0.1, 0.1, 0, 1, 0, 0)");
  }
  ASSERT_TRUE(repo_.ClearTombstoneMedia(ctx_));
  EXPECT_EQ(
      f_.Count("SELECT COUNT(*) FROM face_embeddings WHERE media_id = " + std::to_string(sent)), 0);
  EXPECT_EQ(
      f_.Count("SELECT COUNT(*) FROM face_embeddings WHERE media_id = " + std::to_string(waiting)),
      1);
}

TEST_F(RepoUploadsTest, SyncStatsCountUploadedMediaByTypeAndTheQueue) {
  // An empty table gives zero counts, not an error or an empty result.
  EXPECT_THAT(repo_.GetSyncStats(ctx_), Optional(SyncStats{}));
  Add(Medium{.type = kMediaTypePhoto, .state = 1});
  Add(Medium{.type = kMediaTypePhoto, .state = 2});  // trashed: counted nowhere
  Add(Medium{.type = kMediaTypeVideo, .state = 1});
  Add(Medium{.type = kMediaTypeLivePhoto, .state = 1});
  Add(Medium{.type = kMediaTypeLivePhoto, .state = -5});
  // Three errors reach the retry limit, so this photo is not counted as waiting; only the queued
  // live photo makes not_uploaded 1.
  Add(Medium{.type = kMediaTypePhoto, .state = -5, .error_count = 3});
  SyncStats want;
  want.photos = 1;
  want.videos = 1;
  want.live_photos = 1;
  want.not_uploaded = 1;
  EXPECT_THAT(repo_.GetSyncStats(ctx_), Optional(want));
}

// One set of rows is run through the list methods to show where they differ. Likes include trashed
// media, and the not-uploaded grid includes ignored and shared ones, while the main grid leaves
// out trashed, hidden and shared media.
TEST_F(RepoUploadsTest, ListsOfTheLibraryViews) {
  const int64_t liked_trashed = Add(Medium{.state = 2, .liked = 1});
  const int64_t hidden = Add(Medium{.state = 1, .hidden = 1});
  const int64_t shared_queued = Add(Medium{.state = -5, .from_share = true});
  const int64_t ignored = Add(Medium{.state = -6});
  const int64_t dirty_remote = Add(Medium{.remote_id = "1", .state = 1, .dirty = 1});
  EXPECT_THAT(Ids(*repo_.GetLikedMedia(ctx_)), ElementsAre(liked_trashed));
  EXPECT_THAT(Ids(*repo_.GetHiddenMedia(ctx_)), ElementsAre(hidden));
  EXPECT_THAT(Ids(*repo_.GetMediaGridMediaWhereStateNotUploaded(ctx_)),
              UnorderedElementsAre(shared_queued, ignored));
  EXPECT_THAT(Ids(*repo_.GetIgnoredMedia(ctx_)), ElementsAre(ignored));
  EXPECT_THAT(Ids(*repo_.GetNotUploaded(ctx_)), ElementsAre(shared_queued));
  EXPECT_THAT(Ids(*repo_.GetLocallyModifiedMedia(ctx_)), ElementsAre(dirty_remote));
  EXPECT_THAT(Ids(*repo_.GetMediaGridMedia(ctx_)), UnorderedElementsAre(ignored, dirty_remote));
}

TEST_F(RepoUploadsTest, AnEditDuringThePushKeepsItsValuesAndStaysDirty) {
  const int64_t liked = Add(Medium{.remote_id = "4", .state = 1, .dirty = 1});
  const int64_t described = Add(Medium{.remote_id = "5", .state = 1, .dirty = 1});
  const int64_t untouched = Add(Medium{.remote_id = "6", .state = 1, .dirty = 1});
  std::vector<Medium> pushed;
  // These copies are the rows as the push read them. UpdateMediaItem needs the old flags, state
  // and metadata to notice a later edit, so only version and dirty are changed before they are
  // written back.
  for (int64_t id : {liked, described, untouched}) pushed.push_back(Stored(id));
  const std::vector<int64_t> like{liked};
  ASSERT_TRUE(repo_.SetMediaLikedBulk(ctx_, like, true));  // while the push runs
  // Raw SQL changes the metadata without touching flags, update time or dirty mark, so the
  // metadata alone has to reveal the edit.
  f_.Exec("UPDATE media SET meta_data = x'0a0162' WHERE id = " + std::to_string(described));
  for (Medium m : pushed) {
    m.version = 9;  // the service's answer
    m.dirty = 0;
    ASSERT_TRUE(repo_.UpdateMediaItem(ctx_, m));
  }
  EXPECT_EQ(Stored(liked).liked, 1);
  EXPECT_EQ(Stored(liked).dirty, 1);
  // The service's version is taken over even where the local edit wins.
  EXPECT_EQ(Stored(liked).version, 9);
  EXPECT_EQ(Stored(described).dirty, 1);
  EXPECT_EQ(Stored(untouched).dirty, 0);
}

// The edit carries a new file name along with the writable columns, and the stored name must
// survive. With dirty = 1 this is a local edit, so the hidden flag is written rather than held
// back.
TEST_F(RepoUploadsTest, UpdateMediaItemWritesOnlyItsColumns) {
  const int64_t id = Add(Medium{.remote_id = "4", .state = 1, .file_name = "a.jpg"});
  Medium edit = Stored(id);
  edit.version = 7;
  edit.hidden = 1;
  edit.dirty = 1;
  edit.updated_at = f_.clock().Now();
  edit.file_name = "other.jpg";
  ASSERT_TRUE(repo_.UpdateMediaItem(ctx_, edit));
  const Medium stored = Stored(id);
  EXPECT_EQ(stored.version, 7);
  EXPECT_EQ(stored.hidden, 1);
  EXPECT_EQ(stored.dirty, 1);
  EXPECT_EQ(stored.file_name, "a.jpg");
  ASSERT_TRUE(repo_.SetMediaState(ctx_, id, kUploadStateTrashed));
  EXPECT_EQ(Stored(id).state, kUploadStateTrashed);
}

}  // namespace
}  // namespace brendolax::db
