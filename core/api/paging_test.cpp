/*
 * Tests the query text of a page request and the JSON form of a page in both directions, with ID
 * as the item type. Well-formed pages are decoded through one helper that reports the JSON on
 * failure; the refusal test calls the codec itself, because there a failure is the expected
 * result.
 */
#include "core/api/paging.h"

#include <gtest/gtest.h>

#include "core/api/id.h"
#include "core/api/paging_fields.h"
#include "core/api/wire_codec.h"

namespace brendolax::api {
namespace {

TEST(PageRequestTest, QueryCarriesEveryValueEscaped) {
  struct Case {
    PageRequest request;
    std::string query;
  };
  // An empty value keeps its key, so the query has the same four parameters in every case.
  const Case cases[] = {
      {{"abc", 2000, "updatedAt", "asc"},
       "?cursor=abc&sortField=updatedAt&sortDirection=asc&count=2000"},
      {{"", 2000, "updatedAt", "asc"}, "?cursor=&sortField=updatedAt&sortDirection=asc&count=2000"},
      {{"", 1000, "", ""}, "?cursor=&sortField=&sortDirection=&count=1000"},
      // A cursor is opaque: its "&", "=", "#" and "+" must not change the query.
      {{"a&b=c#d+e/f", 10, "updatedAt", "asc"},
       "?cursor=a%26b%3Dc%23d%2Be%2Ff&sortField=updatedAt&sortDirection=asc&count=10"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.request.ToQuery(), c.query);
}

// One page of identifiers, as the service sends it.
PageResult<ID> DecodePage(std::string_view json) {
  PageResult<ID> page;
  const auto decoded = wire::Decode(json, page);
  EXPECT_TRUE(decoded) << json << ": " << decoded.error().Message();
  return page;
}

TEST(PageResultTest, DecodesKeysWithoutRegardToCase) {
  // Three of the keys differ in case from the field table, and the unknown "extra" is skipped
  // without an error.
  const auto page = DecodePage(R"({
    "NEXTCURSOR": "c2", "hasnext": true, "Result": ["1", "-5"],
    "queryTime": "2024-03-01T12:00:00.5+01:00", "extra": 1
  })");
  EXPECT_EQ(page.next_cursor, "c2");
  EXPECT_TRUE(page.has_next);
  EXPECT_EQ(page.result, (std::vector<ID>{ID(1), ID(-5)}));
  EXPECT_EQ(page.query_time.FormatRFC3339(), "2024-03-01T12:00:00.5+01:00");
}

TEST(PageResultTest, LastPageKeepsItsCursorAndNullLeavesZero) {
  const auto page =
      DecodePage(R"({"nextCursor": "last", "hasNext": false, "result": null, "queryTime": null})");
  EXPECT_EQ(page.next_cursor, "last");
  EXPECT_FALSE(page.has_next);
  EXPECT_TRUE(page.result.empty());
  EXPECT_TRUE(page.query_time.IsZero());
}

TEST(PageResultTest, RefusesBadItemsAndTimes) {
  // In turn an item that is a number and not a string, a text that is no time, and a page that is
  // no object.
  for (const char* json : {R"({"result": [1]})", R"({"queryTime": "yesterday"})", "[]"}) {
    PageResult<ID> page;
    EXPECT_FALSE(wire::Decode(json, page)) << json;
  }
}

TEST(PageResultTest, EncodesWithTheServiceKeys) {
  const PageResult<ID> page{"n", true, {ID(7)}, base::Time::FromUnix(0)};
  wire::EncodeState state;
  // The keys come out in alphabetical order, not in that of the field table.
  EXPECT_EQ(
      wire::Encode(page, state).dump(),
      R"({"hasNext":true,"nextCursor":"n","queryTime":"1970-01-01T00:00:00Z","result":["7"]})");
}

}  // namespace
}  // namespace brendolax::api
