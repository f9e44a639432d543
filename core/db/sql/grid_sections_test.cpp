#include "core/db/sql/grid_sections.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/db/sql/testing/pinned_zone.h"

namespace brendolax::db {
namespace {

using ::testing::ElementsAre;

const bool kZonePinned = testing::PinZone();

using Medium = std::pair<std::optional<std::string>, int64_t>;  // ts, sort key

std::vector<GridSection> Tallied(std::optional<std::string_view> grouping,
                                 const std::vector<Medium>& media) {
  GridSectionTally tally(grouping);
  for (const auto& [ts, key] : media) tally.Add(ts, key);
  return tally.Sections();
}

// Sections come newest key first, the undated last, each anchored on the time of its
// largest sort key, whichever order the media come in.
TEST(GridSectionsTest, SectionsInEveryOrderOfTheMedia) {
  ASSERT_TRUE(kZonePinned);
  std::vector<Medium> media = {
      {"2024-05-01 10:00:00+09:00", 50},
      {"2024-05-01 09:00:00+09:00", 40},
      {std::nullopt, 45},
      {"not a time", 7},
      {"2024-04-30 23:00:00+09:00", 30},
      {"2024-05-01 00:30:00+09:00", 35},
      {"1500-01-01 00:00:00+00:00", 1},
      {"2024-03-02 12:00:00+00:00", 20},
  };
  const auto want = ElementsAre(
      GridSection{3, "2024-05-01 10:00:00+09:00"}, GridSection{1, "2024-04-30 23:00:00+09:00"},
      GridSection{1, "2024-03-02 12:00:00+00:00"}, GridSection{3, std::nullopt});
  EXPECT_THAT(Tallied("day", media), want);
  std::ranges::sort(media, {}, &Medium::second);
  EXPECT_THAT(Tallied("day", media), want);
  std::ranges::reverse(media);
  EXPECT_THAT(Tallied("day", media), want);
  // One section for all: the newest key's time, whatever it is.
  EXPECT_THAT(Tallied(std::nullopt, media),
              ElementsAre(GridSection{8, "2024-05-01 10:00:00+09:00"}));
}

TEST(GridSectionsTest, EncodedSectionsReadBackAndDamagedOnesFail) {
  const std::vector<GridSection> sections = {
      {3, "2024-05-01 10:00:00+09:00"}, {1, std::string("a\0b", 3)}, {2, std::nullopt}, {1, ""}};
  const std::string bytes = EncodeGridSections(sections);
  EXPECT_EQ(DecodeGridSections(bytes).value(), sections);
  EXPECT_TRUE(DecodeGridSections("").value().empty());
  for (size_t cut = 1; cut < bytes.size(); ++cut) {
    const auto decoded = DecodeGridSections(std::string_view(bytes).substr(0, cut));
    // A cut between two sections leaves whole ones; any other fails.
    if (decoded) {
      EXPECT_LT(decoded->size(), sections.size()) << cut;
    }
  }
  EXPECT_FALSE(DecodeGridSections(std::string(12, '\xfe')));
}

}  // namespace
}  // namespace brendolax::db
