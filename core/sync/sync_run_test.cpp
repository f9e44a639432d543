/*
 * Runs whole synchronisations against a fake service and checks the order of requests, the stages
 * told and what is left on both sides. SyncScene sets up a library and a service that each have
 * something new for the other, then clears the request log. Local and Remote start the two halves
 * of a synchronisation, Paths gives the requests they sent, and State sums up both sides in counts
 * that can be compared between scenes. The last test uses all of this to fail each request of a
 * run in turn.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sync/remote_sync_service.h"
#include "core/sync/testing/recording_stages.h"
#include "core/sync/testing/sync_fixture.h"

namespace brendolax::sync {
namespace {

using api::testing::FakeState;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const base::Time kSceneShot = base::Time::FromUnix(1'700'000'000);
const api::User kSharer{api::ID(4101), "Ann", "Example"};

// A library with something to send of every kind (a new label, a liked medium, a new
// collection) and a service with something to give of every kind (a label, media, a
// collection of another device with a member, a received share with a medium).
class SyncScene {
 public:
  // The order matters: the two media are pulled first, so that the library has a row to like, and
  // everything new is added after that. Otherwise the pull would already have taken part of what
  // the tests expect to see moving.
  SyncScene() {
    const api::ID first = f.Serve(f.Meta("a.jpg", kSceneShot));
    f.Serve(f.Meta("b.jpg", kSceneShot));
    EXPECT_TRUE(f.sync().SyncRemoteMediaChanges(f.ctx(), nullptr, nullptr));
    liked = f.Row(first)->id;
    EXPECT_TRUE(f.repo().SetMediaLikedBulk(f.ctx(), std::vector<int64_t>{liked}, true));
    EXPECT_TRUE(f.repo().InsertNewCollection(f.ctx(), "Trip", api::testing::NewCollectionKey(),
                                             std::nullopt));
    // Written by SQL as an unsent label: dirty is 1 and there is no remote id, which is what the
    // label push must find.
    f.library().Exec(
        "INSERT INTO search_label(language, label_type, text, autocomplete_order, dirty)"
        " VALUES (1, 1, 'local', 0, 1)");
    f.fake().With([&](FakeState& s) {
      s.labels.Put(f.device().Label(api::testing::LabelMessage(1, "beach", 1)), s.now);
      const crypto::Bytes key = api::testing::NewCollectionKey();
      const api::ID collection = s.NewId();
      s.collections.Put(f.device().SealCollection("Summer", collection, key), s.now);
      // The share and its medium are sealed with the same key and name the same collection id; the
      // medium belongs to the share only through these.
      const crypto::Bytes shared_key = api::testing::NewCollectionKey();
      const api::ID shared = s.NewId();
      s.received_shares.Put(
          f.device().SealReceivedShare("Theirs", s.NewId(), shared, shared_key, kSharer), s.now);
      s.received_share_media.Put(f.device().SealSharedMedium(f.Meta("c.jpg", kSceneShot), s.NewId(),
                                                             shared, shared_key, kSharer),
                                 s.now);
    });
    // Drops the requests of the pull above, so that Paths and the request count begin with the
    // test's own run.
    f.ClearRequests();
  }

  // What a complete synchronisation leaves on both sides.
  std::vector<int64_t> State() {
    // Counts and no ids, in a fixed order, so two scenes can be compared place by place. A record
    // sent twice shows as a higher count, one left unsent in the counts of dirty rows.
    return {
        f.library().Count("SELECT COUNT(*) FROM media"),
        f.library().Count("SELECT COUNT(*) FROM media WHERE dirty = 1"),
        f.library().Count("SELECT COUNT(*) FROM search_label WHERE label_type <> 0"),
        f.library().Count("SELECT COUNT(*) FROM search_label WHERE label_type <> 0 AND"
                          " (remote_id IS NULL OR dirty = 1)"),
        f.library().Count("SELECT COUNT(*) FROM collection"),
        f.library().Count("SELECT COUNT(*) FROM collection WHERE remote_id IS NULL OR dirty = 1"),
        f.library().Count("SELECT COUNT(*) FROM collection_media"),
        f.fake().With([](FakeState& s) { return static_cast<int64_t>(s.labels.size()); }),
        f.fake().With([](FakeState& s) { return static_cast<int64_t>(s.collections.size()); }),
        f.fake().With([&](FakeState& s) {
          const auto& all = s.media.All();
          return static_cast<int64_t>(
              std::count_if(all.begin(), all.end(), [](const auto& m) { return m.media.liked; }));
        }),
    };
  }
  base::Result<> Local(FirstSyncStages* stages = nullptr, bool initial = false) {
    return f.sync().SyncLocalChanges(f.ctx(), nullptr, stages, initial);
  }
  base::Result<RemoteSyncStats> Remote(FirstSyncStages* stages = nullptr) {
    return f.sync().SyncRemoteChanges(f.ctx(), nullptr, f.collections(), stages);
  }
  // The paths of the requests sent since the scene was set, in order, each once.
  std::vector<std::string> Paths() {
    std::vector<std::string> paths;
    for (const auto& r : f.fake().service().Requests()) {
      const std::string path = r.method + " " + r.path;
      // Only a repeat right after itself is dropped: several pages of one stream give one entry,
      // but a path asked again after another one is listed twice.
      if (paths.empty() || paths.back() != path) paths.push_back(path);
    }
    return paths;
  }

  testing::SyncFixture f;
  int64_t liked = 0;
};

TEST(SyncRun, AnInitialLocalSyncPullsTheLabelsAndPushesNothing) {
  SyncScene scene;
  testing::RecordingStages stages;
  ASSERT_TRUE(scene.Local(&stages, /*initial=*/true));
  EXPECT_THAT(scene.Paths(), ElementsAre("GET /api/v1/sync/search-label"));
  EXPECT_THAT(stages.lines, ElementsAre("progress search", "count search 1", "done search -1"));
  // The label made here still has no remote id, so it was not sent.
  EXPECT_EQ(scene.f.library().Count("SELECT COUNT(*) FROM search_label WHERE remote_id IS NULL"),
            1);
}

TEST(SyncRun, TheLocalSyncPullsLabelsThenPushesLabelsMediaAndCollections) {
  SyncScene scene;
  ASSERT_TRUE(scene.Local());
  // The collection step asks for the service's collections before it posts its own.
  EXPECT_THAT(scene.Paths(), ElementsAre("GET /api/v1/sync/search-label",
                                         "POST /api/v1/search-label", "PUT /api/v1/media/push",
                                         "GET /api/v1/sync/collection", "POST /api/v1/collection"));
  EXPECT_EQ(scene.f.library().Count("SELECT COUNT(*) FROM collection WHERE remote_id IS NULL"), 0);
}

TEST(SyncRun, TheRemoteSyncPullsEveryStreamInOrderAndTellsTheStages) {
  SyncScene scene;
  testing::RecordingStages stages;
  const auto stats = scene.Remote(&stages);
  ASSERT_TRUE(stats) << stats.error().Message();
  EXPECT_THAT(scene.Paths(),
              ElementsAre("GET /api/v1/sync/media", "GET /api/v1/sync/collection",
                          "GET /api/v1/sync/collection/media", "GET /api/v1/sync/share/received",
                          "GET /api/v1/sync/share/media"));
  // The media counts are 0 because the scene pulled both media already. Those two make the 2
  // memberships, and the one shared medium raises the count to 3.
  EXPECT_THAT(stages.lines,
              // The media stream reports three times a page; the memberships count those
              // of the default collection, and the received-share media add to them.
              ElementsAre("media 0 0 0", "media 0 0 0", "media 0 0 0", "done media -1",
                          "progress collections", "count collections 1", "collection media 2",
                          "volatile collections 1", "persist collections 1", "collection media 3",
                          "done collections -1", "progress labels"));
  EXPECT_EQ(scene.f.library().Count("SELECT COUNT(*) FROM media"), 3);
}

TEST(SyncRun, AFailedCollectionPullEndsTheRemoteSyncWithTheMediaPullKept) {
  SyncScene scene;
  // Served after the scene's own pull, so the media stream brings exactly one record, and the
  // stages show 1 where the test above shows 0.
  const api::ID later = scene.f.Serve(scene.f.Meta("later.jpg", kSceneShot));
  scene.f.fake().With(
      [](FakeState& s) { s.faults.Add("GET", "/api/v1/sync/collection", 1, {.status = 500}); });
  testing::RecordingStages stages;
  ASSERT_FALSE(scene.Remote(&stages));
  EXPECT_TRUE(scene.f.Row(later));
  // The saved cursor goes with the kept media: the next run can go on after them.
  EXPECT_TRUE(scene.f.repo().GetSetting(scene.f.ctx(), "remoteMediaCursor"));
  EXPECT_THAT(stages.lines, ElementsAre("media 1 0 0", "media 1 0 0", "media 1 0 0",
                                        "done media -1", "progress collections"));
}

TEST(SyncRun, WithoutStagesTheSameStepsRun) {
  SyncScene told, untold;
  testing::RecordingStages stages;
  ASSERT_TRUE(told.Local(&stages));
  ASSERT_TRUE(told.Remote(&stages));
  ASSERT_TRUE(untold.Local());
  ASSERT_TRUE(untold.Remote());
  EXPECT_EQ(told.Paths(), untold.Paths());
  EXPECT_EQ(told.State(), untold.State());
}

// A request refused at any point of a synchronisation loses nothing: the next one
// completes what it left, and both sides end as after a run without the failure.
TEST(SyncRun, AFailingRequestAnywhereLosesNothing) {
  SyncScene reference;
  ASSERT_TRUE(reference.Local());
  ASSERT_TRUE(reference.Remote());
  const std::vector<int64_t> expected = reference.State();
  // The log was cleared at the end of the set-up, so this is the number of requests of one local
  // and one remote run together.
  const int requests = static_cast<int>(reference.f.fake().service().Requests().size());
  // Guards the loop below, which would pass without testing anything if no requests were counted.
  ASSERT_GT(requests, 8);

  for (int n = 1; n <= requests; ++n) {
    SyncScene scene;
    // The set-up has sent requests of its own, so Count() is added to make n count from the start
    // of this run: n = 1 fails the first request of Local.
    scene.f.fake().With(
        [&](FakeState& s) { s.faults.AddAny(s.faults.Count() + n, {.status = 500}); });
    const bool local = scene.Local().has_value();
    const bool remote = scene.Remote().has_value();
    // Remote runs even when Local has failed, and the one fault must show in at least one of the
    // two results.
    EXPECT_FALSE(local && remote) << "request " << n << " failed unnoticed";
    // The fault is spent by now, so a full second round must succeed, whatever the first one left
    // half done.
    ASSERT_TRUE(scene.Local()) << n;
    ASSERT_TRUE(scene.Remote()) << n;
    EXPECT_EQ(scene.State(), expected) << "after a failure of request " << n;
  }
}

}  // namespace
}  // namespace brendolax::sync
