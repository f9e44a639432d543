/*
 * Checks the range guard of the lists and the exact texts of the records. One template runs the
 * same check over the ShellList types; the key/value list is checked by hand, because it returns
 * texts instead of pointers.
 */
#include "core/facade/list_records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace brendolax::facade {
namespace {

using ::testing::EndsWith;
using ::testing::StartsWith;

// T is read from the pointer that Get returns. decltype does not evaluate its operand, so that Get
// is never run.
template <class List>
void ExpectRangeGuard() {
  using T = std::remove_cvref_t<decltype(*List().Get(0))>;
  const List empty;
  EXPECT_EQ(empty.Size(), 0);
  EXPECT_EQ(empty.Get(0), nullptr);
  // One default-made element puts both edges next to the valid index: -1 lies just below 0, and 1
  // equals Size.
  const List one(std::vector<T>(1));
  EXPECT_EQ(one.Size(), 1);
  EXPECT_NE(one.Get(0), nullptr);
  EXPECT_EQ(one.Get(-1), nullptr);
  EXPECT_EQ(one.Get(1), nullptr);
}

TEST(ListRecordsTest, EveryListGivesNoneOutsideItsRange) {
  ExpectRangeGuard<MediaList>();
  ExpectRangeGuard<FilterList>();
  ExpectRangeGuard<CollectionList>();
  ExpectRangeGuard<FolderTreeItemList>();
  ExpectRangeGuard<SearchLabelList>();
  ExpectRangeGuard<ShareList>();
  ExpectRangeGuard<SearchCategoryList>();
  ExpectRangeGuard<SearchSampleList>();
  ExpectRangeGuard<SyncDirectoryList>();
  ExpectRangeGuard<FaceList>();

  const KeyValueList kv(std::vector<KeyValue>{{"env", "PROD"}});
  EXPECT_EQ(kv.GetKey(0), "env");
  EXPECT_EQ(kv.GetValue(0), "PROD");
  for (int64_t outside : {-1, 1}) {
    EXPECT_EQ(kv.GetKey(outside), "");
    EXPECT_EQ(kv.GetValue(outside), "");
  }
}

TEST(ListRecordsTest, TextForms) {
  EXPECT_EQ((MediaInfo{.photos = 3, .videos = 1, .live_photos = 0, .not_uploaded = 2}.String()),
            "Photos: 3, Videos: 1, Live: 0, NotUploaded: 2");
  // The text starts with the version though commit is the first field; four different values make
  // a swapped argument show.
  EXPECT_EQ(
      (VersionInfo{
          .commit = "abc", .build_time = "t", .version = "1.5.1", .toolchain_version = "12.2.0"}
           .String()),
      "Version: 1.5.1, Commit: abc, BuildTime: t, GccVersion: 12.2.0");
  // Zero counts as north and as east. Only the two ends are compared, so the test leaves open what
  // stands between them.
  const std::string origin = GPSCoordinates{}.FormattedString();
  EXPECT_THAT(origin, StartsWith("0°0'0.00\"N"));
  EXPECT_THAT(origin, EndsWith("0°0'0.00\"E"));
  EXPECT_EQ(nlohmann::json(KeyValue{"k", "v"}).dump(), R"({"key":"k","value":"v"})");
}

}  // namespace
}  // namespace brendolax::facade
