/*
 * Runs the bulk trash walk against a fake service and checks which pages it fetched, how many ids
 * each request carried and what count came back. Feed installs a computed media feed, a test runs
 * one operation, and Sent and Cursors then read the requests the fake recorded. Replies queued
 * with EnqueueReply bring about single failures while the feed handler stays installed.
 */
#include "core/library/bulk_trash.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/library/testing/library_fixture.h"

namespace brendolax::library {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const base::Context kTrashCtx = base::Context::Background();

class BulkTrashTest : public ::testing::Test {
 protected:
  // A feed of `count` media, every third of them in the service's trash, in
  // pages of kBulkTrashPageSize whose cursor is the position of the next page.
  void Feed(int count) {
    // The handler works from the cursor alone and keeps no state, so a second walk starts over at
    // position 0.
    f_.service().SetHandler("GET", "/api/v1/sync/media", [count](const auto &request) {
      const int from = std::stoi(
          request.QueryValue("cursor").value_or("0").empty() ? "0" : *request.QueryValue("cursor"));
      api::PageResult<api::MediaWithKey> page;
      for (int i = from; i < std::min(count, from + kBulkTrashPageSize); ++i) {
        api::MediaWithKey item;
        item.media.default_fields.id = api::ID(1000 + i);
        item.media.default_fields.status =
            i % 3 == 0 ? api::MediaStatus::kTrashed : api::MediaStatus::kUploaded;
        page.result.push_back(item);
      }
      // With 2500 media the pages start at 0, 1000 and 2000; at 2000 the sum 3000 is not below
      // 2500, so the last page says that nothing follows.
      page.has_next = from + kBulkTrashPageSize < count;
      page.next_cursor = std::to_string(from + kBulkTrashPageSize);
      return api::testing::FakeReply{200, api::testing::WireJson(page)};
    });
  }
  // The number of ids of each request sent to the path.
  std::vector<size_t> Sent(std::string_view method) {
    std::vector<size_t> sizes;
    for (const auto &r : f_.service().Requests()) {
      // The method is enough to tell requests apart: the feed is read with GET, trashing uses PUT
      // and emptying uses DELETE.
      if (r.method == method) sizes.push_back(nlohmann::json::parse(r.body)["mediaIds"].size());
    }
    return sizes;
  }
  std::vector<std::string> Cursors() {
    std::vector<std::string> cursors;
    for (const auto &r : f_.service().Requests()) {
      if (r.method == "GET") cursors.push_back(r.QueryValue("cursor").value_or(""));
    }
    return cursors;
  }

  testing::LibraryFixture f_;
  // Built from f_.parts(), so it must stay declared after f_.
  BulkTrash trash_{f_.parts()};
};

TEST_F(BulkTrashTest, TrashAllSendsEveryPageOfTheFeed) {
  Feed(2500);
  const BulkTrashResult result = trash_.TrashAll(kTrashCtx);
  ASSERT_TRUE(result.status);
  EXPECT_EQ(result.sent, 2500);
  EXPECT_THAT(Cursors(), ElementsAre("", "1000", "2000"));
  EXPECT_THAT(Sent("PUT"), ElementsAre(1000, 1000, 500));
}

TEST_F(BulkTrashTest, EmptyingTheTrashSendsOnlyWhatTheServiceHasTrashed) {
  Feed(2002);
  const BulkTrashResult result = trash_.EmptyTrashSync(kTrashCtx);
  ASSERT_TRUE(result.status);
  // Positions 0, 3, ... 2001: 334 on the first page, 333 on the second, none on
  // the last.
  EXPECT_EQ(result.sent, 334 + 333 + 1);
  // The last page holds positions 2000 and 2001, and 2001 is a multiple of three, hence its
  // request with one id.
  EXPECT_THAT(Sent("DELETE"), ElementsAre(334, 333, 1));

  // Without this the DELETE requests above would still be counted below.
  f_.service().ClearRequests();
  f_.service().SetHandler("GET", "/api/v1/sync/media", [](const auto &) {
    api::PageResult<api::MediaWithKey> page;
    api::MediaWithKey item;
    item.media.default_fields.id = api::ID(5);
    item.media.default_fields.status = api::MediaStatus::kUploaded;
    page.result.push_back(item);
    return api::testing::FakeReply{200, api::testing::WireJson(page)};
  });
  EXPECT_EQ(trash_.EmptyTrashSync(kTrashCtx).sent, 0);
  EXPECT_THAT(Sent("DELETE"), IsEmpty());
}

TEST_F(BulkTrashTest, AnEmptyFeedSendsNothing) {
  const BulkTrashResult result = trash_.TrashAll(kTrashCtx);
  ASSERT_TRUE(result.status);
  EXPECT_EQ(result.sent, 0);
  // The single request is the feed fetch itself.
  EXPECT_EQ(f_.service().RequestCount(), 1u);
}

TEST_F(BulkTrashTest, AFailedRequestKeepsTheCountOfWhatWasSent) {
  Feed(2500);
  // The first page is accepted and the second refused, so the walk stops before position 2000 is
  // fetched.
  f_.service().EnqueueReply("PUT", "/api/v1/media/trash", {204, ""});
  f_.service().EnqueueReply("PUT", "/api/v1/media/trash", {500, "{}"});
  const BulkTrashResult result = trash_.TrashAll(kTrashCtx);
  ASSERT_FALSE(result.status);
  EXPECT_EQ(result.sent, 1000);
  // The refused request is recorded too, which is why two appear here while sent stays at 1000.
  EXPECT_THAT(Sent("PUT"), ElementsAre(1000, 1000));

  // This walk fails on its first fetch, and its count starts from 0 again.
  f_.service().EnqueueReply("GET", "/api/v1/sync/media", {500, "{}"});
  const BulkTrashResult feed_failed = trash_.TrashAll(kTrashCtx);
  EXPECT_FALSE(feed_failed.status);
  EXPECT_EQ(feed_failed.sent, 0);
}

}  // namespace
}  // namespace brendolax::library
