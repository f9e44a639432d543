#include "core/sync/label_pull.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/db/repo/setting_keys.h"
#include "core/sync/testing/sync_fixture.h"

namespace brendolax::sync {
namespace {

using api::testing::FakeState;
using api::testing::LabelMessage;
using api::testing::OtherDevice;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class LabelPullTest : public ::testing::Test {
 protected:
  // A record of another device in the label stream; its service id.
  api::ID Remote(const ::protobuf::SearchLabelSync& message,
                 api::SearchLabelStatus status = api::SearchLabelStatus::kActive,
                 const OtherDevice& device = OtherDevice()) {
    return f_.fake().With([&](FakeState& s) {
      api::SearchLabel record = device.Label(message, s.NewId());
      record.default_fields.status = status;
      return s.labels.Put(std::move(record), s.now).default_fields.id;
    });
  }
  db::SearchLabel Local(int64_t type, const std::string& text, bool visible = false) {
    return f_.repo().InsertSearchLabel(f_.ctx(), 1, type, text, 0, visible).value();
  }
  // Makes the next pull a later one: a cursor is stored.
  void PulledBefore() { ASSERT_TRUE(f_.repo().SetSetting(f_.ctx(), kRemoteSearchLabelCursor, "")); }
  std::optional<db::SearchLabel> ByRemoteId(api::ID id) {
    auto label = f_.repo().FindSearchLabelByRemoteId(f_.ctx(), id.String());
    if (!label) return std::nullopt;
    return *label;
  }
  std::optional<db::SearchLabel> ByText(int64_t type, const std::string& text) {
    return f_.repo().FindSearchLabelExactMatch(f_.ctx(), 1, type, text);
  }
  base::Result<PullCounts> Pull(const CountProgress& progress = nullptr) {
    return f_.sync().SyncRemoteSearchLabels(f_.ctx(), progress);
  }

  testing::SyncFixture f_;
};

TEST_F(LabelPullTest, FirstPullMergesWithLabelsMadeHereAndInsertsTheRestPageByPage) {
  const db::SearchLabel mine = Local(1, "Wien", /*visible=*/false);
  const api::ID wien = Remote(LabelMessage(1, "Wien", 1, 4, true));
  const api::ID graz = Remote(LabelMessage(1, "Graz", 1, 2, false));
  const api::ID linz = Remote(LabelMessage(1, "Linz", 1), api::SearchLabelStatus::kDeleted);
  f_.fake().With([](FakeState& s) { s.page_cap = 2; });

  std::vector<int64_t> progress;
  const auto counts = Pull([&](int64_t n) { progress.push_back(n); });
  ASSERT_TRUE(counts) << counts.error().Message();
  EXPECT_EQ(counts->records, 3);
  EXPECT_THAT(progress, ElementsAre(2, 3));

  const auto merged = ByText(1, "Wien");
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->id, mine.id);
  EXPECT_EQ(merged->remote_id, wien.String());
  // Made at the time of the record: its own visibility and order, which the service's
  // record lacks, stay for the push.
  EXPECT_FALSE(merged->visible);
  EXPECT_EQ(merged->autocomplete_order, 0);
  EXPECT_EQ(merged->dirty, 1);
  const auto inserted = ByRemoteId(graz);
  ASSERT_TRUE(inserted);
  EXPECT_EQ(inserted->text, "Graz");
  EXPECT_EQ(inserted->autocomplete_order, 2);
  EXPECT_FALSE(inserted->visible);
  EXPECT_FALSE(ByText(1, "Linz"));
  EXPECT_THAT(f_.log().Text(),
              HasSubstr("skipping deleted search label\" \"remote id\"=" + linz.String()));

  const std::vector<std::string> requests = f_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], "GET /api/v1/sync/search-label?cursor=&count=2000");
  const std::string cursor = *f_.repo().GetSetting(f_.ctx(), kRemoteSearchLabelCursor);
  EXPECT_THAT(requests[1], ::testing::StartsWith("GET /api/v1/sync/search-label?cursor="));
  EXPECT_THAT(requests[1], ::testing::EndsWith("&count=2000"));

  // The next pull starts where this one ended.
  f_.ClearRequests();
  ASSERT_TRUE(Pull());
  EXPECT_THAT(f_.Requests(),
              ElementsAre("GET /api/v1/sync/search-label?cursor=" + cursor + "&count=2000"));
}

TEST_F(LabelPullTest, AFirstPullGivesALabelMadeHereTheLaterChangeOfItAndAtTheSameTimeOurs) {
  const base::Time made = f_.library().clock().Now();
  struct Case {
    const char* text;
    base::Duration record_after;  // the record's time after the label's
    bool visible;                 // after the pull
    int64_t order;
    int64_t dirty;
  };
  // Each made here visible with order 1; the other device's record hides it with order 5.
  const Case cases[] = {{"made here later", -base::hours(1), true, 1, 1},
                        {"at the same time", base::Duration(), true, 1, 1},
                        {"hidden elsewhere later", base::hours(1), false, 5, 0}};
  for (const Case& c : cases) {
    ASSERT_TRUE(f_.repo().InsertSearchLabel(f_.ctx(), 1, 6, c.text, 1, true));
    f_.fake().With([&](FakeState& s) {
      s.now = made.Add(c.record_after);
      s.labels.Put(f_.device().Label(LabelMessage(6, c.text, 1, 5, false), s.NewId()), s.now);
    });
  }
  ASSERT_TRUE(Pull());
  for (const Case& c : cases) {
    const auto label = ByText(6, c.text);
    ASSERT_TRUE(label && label->remote_id) << c.text;
    EXPECT_EQ(std::tuple(label->visible, label->autocomplete_order, label->dirty, label->state),
              std::tuple(c.visible, c.order, c.dirty, 0))
        << c.text;
  }
}

TEST_F(LabelPullTest, LaterPullsFindLabelsByIdThenByTextAndFollowDeletionsOfUnusedOnes) {
  PulledBefore();
  // Known by id and deleted elsewhere: stays while a medium carries it.
  const db::SearchLabel used = Local(3, "Katze");
  ASSERT_TRUE(f_.repo().SetRemoteSearchLabelInfo(f_.ctx(), "5001", used));
  const int64_t medium = f_.library().library().Insert(db::Medium{.remote_id = "900"});
  ASSERT_TRUE(f_.repo().InsertSearchLabelMedia(f_.ctx(), used.id, medium));
  // Known by id, deleted elsewhere, unused: goes.
  const db::SearchLabel unused = Local(3, "Hund");
  ASSERT_TRUE(f_.repo().SetRemoteSearchLabelInfo(f_.ctx(), "5002", unused));
  // Equal in text to a label that carries another id: takes the pulled one.
  const db::SearchLabel renumbered = Local(1, "Wien");
  ASSERT_TRUE(f_.repo().SetRemoteSearchLabelInfo(f_.ctx(), "5003", renumbered));
  // Deleted here after the service's record was written and not yet pushed: it takes the
  // pulled id and stays deleted, for the push to delete it on the service.
  const db::SearchLabel revived = Local(1, "Graz");
  f_.library().clock().Advance(base::minutes(1));
  ASSERT_TRUE(f_.repo().MarkSearchLabelForDeletion(f_.ctx(), revived.id));

  f_.fake().With([&](FakeState& s) {
    for (const auto& [id, message] : {std::pair{5001, LabelMessage(3, "Katze", 1)},
                                      std::pair{5002, LabelMessage(3, "Hund", 1)}}) {
      api::SearchLabel record = OtherDevice().Label(message, api::ID(id));
      record.default_fields.status = api::SearchLabelStatus::kDeleted;
      s.labels.Put(std::move(record), s.now);
    }
  });
  const api::ID wien = Remote(LabelMessage(1, "Wien", 1));
  const api::ID graz = Remote(LabelMessage(1, "Graz", 1));
  ASSERT_TRUE(Pull());

  EXPECT_TRUE(ByRemoteId(api::ID(5001)));
  EXPECT_FALSE(ByText(3, "Hund"));
  EXPECT_EQ(ByText(1, "Wien")->remote_id, wien.String());
  const auto graz_row = ByText(1, "Graz");
  EXPECT_EQ(graz_row->id, revived.id);
  EXPECT_EQ(graz_row->remote_id, graz.String());
  EXPECT_EQ(graz_row->state, 1);
  EXPECT_EQ(graz_row->dirty, 1);
}

TEST_F(LabelPullTest, AKnownLabelTakesTheServicesOrderAndVisibilityUnlessItsOwnChangeIsLater) {
  PulledBefore();
  // Sent and clean: takes the record.
  const db::SearchLabel clean = Local(1, "Wien");
  ASSERT_TRUE(f_.repo().SetRemoteSearchLabelInfo(f_.ctx(), "5001", clean));
  // Sent, then changed here after the record was written: keeps its change for the push.
  db::SearchLabel changed = Local(1, "Graz");
  ASSERT_TRUE(f_.repo().SetRemoteSearchLabelInfo(f_.ctx(), "5002", changed));
  // Made here, its creation's answer lost: the service holds it under an id this device
  // never heard of, and the other device hid it afterwards.
  const db::SearchLabel unsent = Local(1, "Linz", /*visible=*/true);
  const base::Time written = f_.library().clock().Now().Add(base::minutes(10));
  f_.fake().With([&](FakeState& s) {
    s.now = written;
    for (const auto& [id, message] : {std::pair{5001, LabelMessage(1, "Wien", 1, 7, true)},
                                      std::pair{5002, LabelMessage(1, "Graz", 1, 7, true)},
                                      std::pair{5003, LabelMessage(1, "Linz", 1, 0, false)}}) {
      s.labels.Put(OtherDevice().Label(message, api::ID(id)), s.now);
    }
  });
  f_.library().clock().Advance(base::minutes(20));
  changed.autocomplete_order = 3;
  ASSERT_TRUE(f_.repo().UpdateSearchLabel(f_.ctx(), changed));
  ASSERT_TRUE(Pull());

  const auto wien = ByText(1, "Wien");
  EXPECT_EQ(wien->autocomplete_order, 7);
  EXPECT_TRUE(wien->visible);
  EXPECT_EQ(wien->dirty, 0);
  const auto graz = ByText(1, "Graz");
  EXPECT_EQ(graz->autocomplete_order, 3);
  EXPECT_FALSE(graz->visible);
  EXPECT_EQ(graz->dirty, 1);
  const auto linz = ByText(1, "Linz");
  EXPECT_EQ(linz->id, unsent.id);
  EXPECT_EQ(linz->remote_id, "5003");
  EXPECT_FALSE(linz->visible);
  EXPECT_EQ(linz->dirty, 0);
}

TEST_F(LabelPullTest, ARecordThatDoesNotOpenIsLoggedCountedAndPassedOver) {
  Remote(LabelMessage(1, "Wien", 1));
  const api::ID foreign =
      Remote(LabelMessage(1, "Fremd", 1), api::SearchLabelStatus::kActive, OtherDevice::Stranger());
  const api::ID graz = Remote(LabelMessage(1, "Graz", 1));
  const auto counts = Pull();
  ASSERT_TRUE(counts) << counts.error().Message();
  EXPECT_EQ(counts->unreadable, 1);
  EXPECT_TRUE(ByText(1, "Wien"));
  EXPECT_TRUE(ByRemoteId(graz));
  EXPECT_THAT(f_.log().Text(), HasSubstr("level=ERROR msg=\"could not decrypt search label\" "
                                         "\"remote id\"=" +
                                         foreign.String()));
  // The cursor moved past it: the next pull does not meet it again.
  f_.ClearRequests();
  ASSERT_EQ(Pull()->records, 0);
}

TEST_F(LabelPullTest, WithoutALabelKeyThePullFailsBeforeAskingForAPage) {
  Remote(LabelMessage(1, "Wien", 1));
  ASSERT_TRUE(f_.repo().SetSetting(f_.ctx(), db::setting::kLabelKey, ""));
  const auto counts = Pull();
  ASSERT_FALSE(counts);
  EXPECT_THAT(counts.error().Message(), HasSubstr("could not sync search labels: "));
  EXPECT_TRUE(f_.Requests().empty());
  EXPECT_FALSE(f_.repo().GetSetting(f_.ctx(), kRemoteSearchLabelCursor));
}

TEST_F(LabelPullTest, AFailedPageKeepsTheCursorOfTheLastPageApplied) {
  Remote(LabelMessage(1, "Wien", 1));
  Remote(LabelMessage(1, "Graz", 1));
  f_.fake().With([](FakeState& s) {
    s.page_cap = 1;
    s.faults.Add("GET", "/api/v1/sync/search-label", 2, {.status = 502});
  });
  const auto counts = Pull();
  ASSERT_FALSE(counts);
  EXPECT_THAT(counts.error().Message(), HasSubstr("could not sync search labels: "));
  EXPECT_TRUE(ByText(1, "Wien"));
  EXPECT_FALSE(ByText(1, "Graz"));
  const std::string cursor = *f_.repo().GetSetting(f_.ctx(), kRemoteSearchLabelCursor);
  EXPECT_FALSE(cursor.empty());

  f_.ClearRequests();
  ASSERT_TRUE(Pull());
  EXPECT_TRUE(ByText(1, "Graz"));
  EXPECT_EQ(f_.Requests()[0], "GET /api/v1/sync/search-label?cursor=" + cursor + "&count=2000");
}

}  // namespace
}  // namespace brendolax::sync
