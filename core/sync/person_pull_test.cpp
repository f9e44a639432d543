#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/db/repo/setting_keys.h"
#include "core/sync/label_pull.h"
#include "core/sync/testing/sync_fixture.h"

namespace brendolax::sync {
namespace {

using api::testing::FakeState;
using api::testing::PersonMessage;
using ::testing::HasSubstr;

constexpr auto kDeleted = api::SearchLabelStatus::kDeleted;

class PersonPullTest : public ::testing::Test {
 protected:
  PersonPullTest() {
    EXPECT_TRUE(f_.repo().SetFeatureEnabled(f_.ctx(), db::setting::kFaceSyncFlag, true));
    EXPECT_TRUE(f_.repo().SetSetting(f_.ctx(), kRemoteSearchLabelCursor, ""));
    // Later than the local persons' update times, which the store takes from the wall clock.
    f_.fake().With([](FakeState& s) { s.now = base::Time::FromCivil(2100, 1, 1, 0, 0, 0, 0, 0); });
  }

  void Remote(int64_t id, const ::protobuf::SearchLabelSync& message,
              api::SearchLabelStatus status = api::SearchLabelStatus::kActive,
              std::optional<base::Time> updated_at = std::nullopt) {
    f_.fake().With([&](FakeState& s) {
      api::SearchLabel record = f_.device().Label(message, api::ID(id));
      record.default_fields.status = status;
      record.default_fields.updated_at = updated_at.value_or(s.now);
      s.labels.PutAsIs(std::move(record));
    });
  }
  int64_t Local(int64_t remote_id, const std::string& name, std::optional<int64_t> thumbnail = {}) {
    const db::Cluster person{
        .name = name, .thumbnail_id = thumbnail, .remote_id = std::to_string(remote_id)};
    EXPECT_TRUE(f_.repo().InsertClustersBulk(f_.ctx(), {&person, 1}));
    return Person(remote_id)->id;
  }
  std::optional<db::Cluster> Person(int64_t remote_id) {
    return f_.repo().FindClusterByRemoteId(f_.ctx(), std::to_string(remote_id)).value();
  }
  void AddFace(int64_t face_id, int64_t person) {
    const int64_t medium =
        f_.library().library().Insert(db::Medium{.remote_id = std::to_string(face_id), .state = 1});
    const db::FaceEmbedding face{.id = face_id,
                                 .media_id = medium,
                                 .embedding = std::vector<float>(128, 0.5f),
                                 .model = 1,
                                 .cluster_id = person};
    ASSERT_TRUE(f_.repo().InsertFaceEmbeddingsBulk(f_.ctx(), {&face, 1}, false));
  }
  void Pull() {
    const auto pulled = f_.sync().SyncRemoteSearchLabels(f_.ctx(), nullptr);
    ASSERT_TRUE(pulled) << pulled.error().Message();
  }

  testing::SyncFixture f_;
};

TEST_F(PersonPullTest, WhileFaceSyncIsOffPersonsArePassedOver) {
  ASSERT_TRUE(f_.repo().SetFeatureEnabled(f_.ctx(), db::setting::kFaceSyncFlag, false));
  Remote(301, PersonMessage("Anna"));
  Pull();
  EXPECT_FALSE(Person(301));
  ASSERT_TRUE(f_.repo().SetFeatureEnabled(f_.ctx(), db::setting::kFaceSyncFlag, true));
  Pull();
  EXPECT_FALSE(Person(301));  // the cursor moved past it
}

TEST_F(PersonPullTest, OnlyAnActiveRecordCreatesAPerson) {
  Remote(301, PersonMessage("Anna", /*hidden=*/true, std::nullopt, 44));
  Remote(302, PersonMessage("Ben"), kDeleted);
  Remote(303, PersonMessage("Cleo"), static_cast<api::SearchLabelStatus>(2));
  Pull();
  const auto anna = Person(301);
  ASSERT_TRUE(anna);
  EXPECT_EQ(anna->name, "Anna");
  EXPECT_TRUE(anna->hidden);
  EXPECT_EQ(anna->thumbnail_id, 44);
  EXPECT_EQ(anna->state, 0);
  EXPECT_FALSE(Person(302));
  EXPECT_FALSE(Person(303));
}

TEST_F(PersonPullTest, AKnownPersonTakesNameHiddenFlagAndPictureClean) {
  const int64_t id = Local(301, "Unnamed", 12);
  Remote(301, PersonMessage("Anna", /*hidden=*/true));
  Pull();
  const auto anna = Person(301);
  ASSERT_TRUE(anna);
  EXPECT_EQ(anna->id, id);
  EXPECT_EQ(anna->name, "Anna");
  EXPECT_TRUE(anna->hidden);
  EXPECT_EQ(anna->thumbnail_id.value_or(-1), 0);
  EXPECT_TRUE(f_.repo().GetLocallyUpdatedClusters(f_.ctx())->empty());
}

TEST_F(PersonPullTest, AChangeOlderThanTheLastChangeHereIsIgnored) {
  Local(301, "Anna");
  Remote(301, PersonMessage("Old name"), api::SearchLabelStatus::kActive,
         base::Time::FromCivil(2001, 1, 1, 0, 0, 0, 0, 0));
  Pull();
  EXPECT_EQ(Person(301)->name, "Anna");
  EXPECT_THAT(f_.log().Text(),
              HasSubstr("remote change on person older than last local change, skipping"));
}

// A rename here against the service's change a moment before, at the same time, or a
// moment after: of two changes at the same time the one made here stands.
TEST_F(PersonPullTest, TheLaterOfARenameHereAndTheServicesChangeWinsAndATieStaysHere) {
  const struct {
    int64_t apart_ms;
    const char* name;
  } cases[] = {{-1, "Anna here"}, {0, "Anna here"}, {1, "Anna there"}};
  int64_t remote = 400;
  for (const auto& c : cases) {
    const int64_t id = Local(++remote, "Anna");
    ASSERT_TRUE(f_.repo().RenameCluster(f_.ctx(), "Anna here", id, /*dirty=*/true));
    const base::Time renamed = *Person(remote)->updated_at;
    Remote(remote, PersonMessage("Anna there"), api::SearchLabelStatus::kActive,
           renamed.Add(base::milliseconds(c.apart_ms)));
    Pull();
    EXPECT_EQ(Person(remote)->name, c.name) << c.apart_ms;
  }
}

// The local clock may run ahead of the service's: a person pulled at one change and
// pulled again at a later one takes the later one.
TEST_F(PersonPullTest, APulledPersonTakesTheServicesNextChange) {
  const base::Time made = base::Time::FromCivil(2025, 6, 1, 0, 0, 0, 0, 0);
  Remote(301, PersonMessage("Anna"), api::SearchLabelStatus::kActive, made);
  Pull();
  ASSERT_TRUE(Person(301));
  EXPECT_EQ(Person(301)->updated_at, made);
  Remote(301, PersonMessage("Anna B", /*hidden=*/true), api::SearchLabelStatus::kActive,
         made.Add(base::hours(1)));
  Pull();
  EXPECT_EQ(Person(301)->name, "Anna B");
  EXPECT_TRUE(Person(301)->hidden);
  // A rename or hide taken keeps the service's time too, and the change after it comes.
  EXPECT_EQ(Person(301)->updated_at, made.Add(base::hours(1)));
  Remote(301, PersonMessage("Anna C"), api::SearchLabelStatus::kActive, made.Add(base::hours(2)));
  Pull();
  EXPECT_EQ(Person(301)->name, "Anna C");
  EXPECT_FALSE(Person(301)->hidden);
  EXPECT_TRUE(f_.repo().GetLocallyUpdatedClusters(f_.ctx())->empty());
}

TEST_F(PersonPullTest, DeletedPersonsAreMergedOrRemoved) {
  const int64_t survivor = Local(301, "Anna");
  const int64_t merged = Local(302, "Anna too");
  AddFace(77, merged);
  Local(303, "Gone");
  Local(304, "Kept");
  Remote(302, PersonMessage("Anna too", false, api::ID(301)), kDeleted);
  Remote(303, PersonMessage("Gone"), kDeleted);
  Remote(304, PersonMessage("Kept", false, api::ID(999)), kDeleted);
  Pull();
  EXPECT_FALSE(Person(302));
  EXPECT_EQ(f_.repo().GetFaceEmbeddingById(f_.ctx(), 77).value()->cluster_id, survivor);
  EXPECT_FALSE(Person(303));
  EXPECT_TRUE(Person(304));
  EXPECT_THAT(
      f_.log().Text(),
      HasSubstr("level=WARN msg=\"could not find merged person locally\" \"remote id\"=999"));
}

// Here Anna went into Ben and Cleo into Dan; the other device had merged Ben into Anna and
// Dan into Cleo, and renamed both women, before the merges here. A merge here that a merge
// of the service crosses gives way and changes nothing: the person is as it was before it,
// and takes the service's records later than its own last change. Cleo was hidden here
// after her rename, and stays so for the push.
TEST_F(PersonPullTest, AMergeHereThatAMergeOfTheServiceCrossesGivesWay) {
  const base::Time made = base::Time::FromCivil(2001, 1, 1, 0, 0, 0, 0, 0);
  for (const int64_t id : {301, 302, 303, 304}) {
    Remote(id, PersonMessage("P" + std::to_string(id)), api::SearchLabelStatus::kActive, made);
  }
  Pull();
  const int64_t anna = Person(301)->id, ben = Person(302)->id;
  const int64_t cleo = Person(303)->id, dan = Person(304)->id;
  AddFace(77, ben);
  for (const auto& [woman, man] : {std::pair{301, 302}, {303, 304}}) {
    Remote(man, PersonMessage("P", false, api::ID(woman)), kDeleted, made.Add(base::hours(1)));
    Remote(woman, PersonMessage("Renamed"), api::SearchLabelStatus::kActive,
           made.Add(base::hours(2)));
  }
  ASSERT_TRUE(f_.repo().SetHideCluster(f_.ctx(), cleo, true, true));
  ASSERT_TRUE(f_.repo().MergeClusters(f_.ctx(), ben, anna));
  ASSERT_TRUE(f_.repo().MergeClusters(f_.ctx(), dan, cleo));
  Pull();
  for (const int64_t id : {301, 303}) {
    ASSERT_TRUE(Person(id));
    EXPECT_EQ(Person(id)->state, 0);
  }
  EXPECT_FALSE(Person(302));
  EXPECT_FALSE(Person(304));
  EXPECT_EQ(f_.repo().GetFaceEmbeddingById(f_.ctx(), 77).value()->cluster_id, anna);
  EXPECT_EQ(Person(301)->name, "Renamed");
  EXPECT_EQ(Person(303)->name, "P303");
  EXPECT_TRUE(Person(303)->hidden);
  const auto dirty = f_.repo().GetLocallyUpdatedClusters(f_.ctx());
  ASSERT_EQ(dirty->size(), 1u);
  EXPECT_EQ(dirty->front().id, cleo);
  Remote(301, PersonMessage("Renamed", /*hidden=*/true), api::SearchLabelStatus::kActive,
         made.Add(base::hours(3)));
  Pull();
  EXPECT_TRUE(Person(301)->hidden);
}

}  // namespace
}  // namespace brendolax::sync
