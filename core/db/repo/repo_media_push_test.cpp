/*
 * Checks how the outcome of a push is settled on stored rows. A test inserts a dirty medium
 * through the fixture and keeps the row it reads back as the snapshot the push worked from. It
 * then passes that snapshot to TakeServiceMedium or MarkMediaPushed and compares the row as stored
 * afterwards. Where an edit matters, it runs between the snapshot and the call, because the
 * repository tells a changed row by comparing it with the snapshot.
 */
#include "core/db/repo/repo_media_push.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/db/repo/repo.h"
#include "core/db/repo/testing/repo_fixture.h"

namespace brendolax::db::media_push_test {
namespace {

using ::testing::ElementsAre;

const base::Context kCtx = base::Context::Background();

// Apart from labels and time the content is fixed, so equal arguments describe equal records. The
// service-win test relies on this when it compares encoded records byte for byte.
api::MediaMetaData Record(std::vector<int64_t> labels, base::Time ts) {
  api::MediaMetaData record;
  record.name = "a.jpg";
  record.timestamp = ts;
  for (int64_t label : labels) record.search_labels.push_back(api::ID(label));
  return record;
}

// The first value() needs a record that decodes, the second a row that has one at all. The ids
// keep the record's order, which ElementsAre checks too.
std::vector<int64_t> Labels(const Medium& m) {
  const api::MediaMetaData record = m.GetMetaData().value().value();
  std::vector<int64_t> ids;
  for (const api::ID& id : record.search_labels) ids.push_back(id.Value());
  return ids;
}

class RepoMediaPushTest : public ::testing::Test {
 protected:
  // Gives back the stored row, not the literal, so the snapshot carries the id and the column
  // values the database holds. A test that needs several rows passes a different `remote_id` for
  // each.
  Medium Dirty(std::vector<int64_t> labels, std::string remote_id = "r1") {
    const int64_t id =
        f_.library().Insert(Medium{.ts = kLocalTime,
                                   .remote_id = std::move(remote_id),
                                   .meta_data = *EncodeMetaData(Record(labels, kLocalTime)),
                                   .state = 1,
                                   .updated_at = base::Time::FromUnix(1'700'000'000),
                                   .version = 3,
                                   .liked = 1,
                                   .dirty = 1});
    return f_.library().Stored(id);
  }
  // State, like flag, version and update time differ from those in Dirty (2 against 1, false
  // against 1, 5 against 3, a later time), so a value left behind shows up in the comparison.
  ServiceMedium Service(std::vector<int64_t> labels) {
    return ServiceMedium{.state = 2,
                         .liked = false,
                         .hidden = true,
                         .version = 5,
                         .format = 1,
                         .meta_data = *EncodeMetaData(Record(labels, kServiceTime)),
                         .updated_at = base::Time::FromUnix(1'800'000'000)};
  }

  // Both times are the same instant, 02:40 UTC, at different offsets: 03:40 at +01:00 here, 00:40
  // at -02:00 for the service. Comparing the formatted text therefore shows whose offset was
  // stored.
  const base::Time kLocalTime = base::Time::FromUnix(1'500'000'000, 0, 3600);
  const base::Time kServiceTime = base::Time::FromUnix(1'500'000'000, 0, -7200);
  testing::RepoFixture f_;
};

TEST_F(RepoMediaPushTest, AServiceWinTakesEveryServiceValueAndTheCaptureTime) {
  const Medium read = Dirty({11});
  ASSERT_TRUE(f_.repo().TakeServiceMedium(kCtx, read, Service({11})).value());
  const Medium row = f_.library().Stored(read.id);
  EXPECT_EQ(row.state, 2);
  EXPECT_EQ(row.liked, 0);
  EXPECT_EQ(row.hidden, 1);
  EXPECT_EQ(row.version, 5);
  EXPECT_EQ(row.format, 1);
  EXPECT_EQ(row.updated_at, base::Time::FromUnix(1'800'000'000));
  ASSERT_TRUE(row.ts);
  EXPECT_EQ(row.ts->FormatRFC3339(0), kServiceTime.FormatRFC3339(0));
  // The key is built from the service's time but the row's own id, so it has to be rewritten
  // together with the capture time.
  EXPECT_EQ(row.sort_order, SortKey(kServiceTime, read.id));
  // Label 11 is on both sides, so the merge adds nothing: the service's record is stored unchanged
  // and the row has nothing left to send.
  EXPECT_EQ(row.meta_data, Service({11}).meta_data);
  EXPECT_EQ(row.dirty, 0);
}

TEST_F(RepoMediaPushTest, LabelsOnlyThisDeviceKnowsAreKeptAndStillToBeSent) {
  const Medium read = Dirty({11, 12});
  ASSERT_TRUE(f_.repo().TakeServiceMedium(kCtx, read, Service({11})).value());
  const Medium row = f_.library().Stored(read.id);
  // Label 12 is missing from the service's record and joins it after 11. The row takes version 5
  // yet stays dirty, so the next push can deliver the label.
  EXPECT_THAT(Labels(row), ElementsAre(11, 12));
  EXPECT_EQ(row.dirty, 1);
  EXPECT_EQ(row.version, 5);
}

// A face moved into another person changes only the row's time: its record takes the
// face before the next push.
TEST_F(RepoMediaPushTest, ARowEditedSinceItWasReadIsNotOverwritten) {
  const struct {
    const char* name;
    std::function<void(Repo&, int64_t)> edit;
  } cases[] = {
      {"hidden",
       [](Repo& repo, int64_t medium) {
         // An ASSERT in a lambda leaves the lambda alone: a failed edit is reported, but the
         // checks after `c.edit` still run.
         const int64_t ids[] = {medium};
         ASSERT_TRUE(repo.SetMediaHiddenBulk(kCtx, ids, true));
       }},
      {"face moved",
       [](Repo& repo, int64_t medium) {
         const int64_t person = repo.InsertCluster(kCtx, "Ada").value().id;
         // The medium's id doubles as the face id, which keeps the faces of different cases apart.
         const FaceEmbedding face{.id = medium,
                                  .media_id = medium,
                                  .embedding = std::vector<float>(128, 0.5f),
                                  .model = 1};
         ASSERT_TRUE(repo.InsertFaceEmbeddingsBulk(kCtx, {&face, 1}, /*dirty=*/false));
         ASSERT_TRUE(repo.MoveFaceToActiveCluster(kCtx, face.id, person));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Medium read = Dirty({}, c.name);
    c.edit(f_.repo(), read.id);
    // A refusal is a successful result holding false, not an error, hence value() before the
    // check.
    EXPECT_FALSE(f_.repo().TakeServiceMedium(kCtx, read, Service({})).value());
    // The push went through: the edit made meanwhile stays for the next one, which must
    // not meet this device's own change as a conflict.
    EXPECT_EQ(f_.repo().MarkMediaPushed(kCtx, {&read, 1}).value(), 1);
    const Medium row = f_.library().Stored(read.id);
    // The service's copy has the flag off, so a 1 here shows that the refused call wrote nothing.
    EXPECT_EQ(row.liked, 1);
    EXPECT_EQ(row.dirty, 1);
    EXPECT_EQ(row.version, read.version + 1);
  }
}

TEST_F(RepoMediaPushTest, APushedRowTurnsCleanWithTheServicesNextVersion) {
  const Medium read = Dirty({});
  EXPECT_EQ(f_.repo().MarkMediaPushed(kCtx, {&read, 1}).value(), 1);
  const Medium row = f_.library().Stored(read.id);
  EXPECT_EQ(row.dirty, 0);
  EXPECT_EQ(row.version, read.version + 1);
  // Settled once: a second answer for the same push changes nothing.
  EXPECT_EQ(f_.repo().MarkMediaPushed(kCtx, {&read, 1}).value(), 0);
}

}  // namespace
}  // namespace brendolax::db::media_push_test
