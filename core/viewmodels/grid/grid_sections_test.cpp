/*
 * Checks the section lookups and the grouping names, the lookups against one fixed grid of three
 * sections. The cases sit on the edges: the header of a section, the position just before it,
 * values outside the grid, and grids without anchors or positions.
 */
#include "core/viewmodels/grid/grid_sections.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brendolax::viewmodels {
namespace {

// Headers at 0, 40 and 70 of 100 positions.
const std::vector<GridSectionAnchor> kSectionAnchors = {
    {.index = 0, .media_offset = 0, .label = "May 2024", .ts = {}},
    {.index = 40, .media_offset = 39, .label = "April 2024", .ts = {}},
    {.index = 70, .media_offset = 68, .label = "March 2024", .ts = {}},
};
// Only this total closes the last section, which therefore covers 70 to 99.
constexpr int64_t kTotal = 100;

TEST(GridSectionsTest, ScrollbarFractionsPointAtPositionsAndTheirSection) {
  struct Case {
    double fraction;
    ScrollbarTarget target;
  };
  // Fractions are scaled by 99, the last position, so a quotient over 99 lands on exactly the
  // index in its numerator. Those beyond 0 and 1 are clamped first.
  for (const Case& c : std::vector<Case>{
           {0.5, {50, "April 2024"}},    // 49.5 rounds away from zero
           {0.495, {49, "April 2024"}},  // 49.005
           {0, {0, "May 2024"}},
           {1, {99, "March 2024"}},
           {7, {99, "March 2024"}},
           {-3, {0, "May 2024"}},
           {40.0 / 99, {40, "April 2024"}},  // the header itself
           {39.0 / 99, {39, "May 2024"}},    // just before it
           {std::nan(""), {0, "May 2024"}},
       }) {
    EXPECT_EQ(ResolveScrollbarTarget(kSectionAnchors, kTotal, c.fraction), c.target) << c.fraction;
  }
  // Lacking either anchors or positions is enough to get the default target.
  EXPECT_EQ(ResolveScrollbarTarget({}, kTotal, 0.5), ScrollbarTarget{});
  EXPECT_EQ(ResolveScrollbarTarget(kSectionAnchors, 0, 0.5), ScrollbarTarget{});
}

TEST(GridSectionsTest, SectionsOfPositions) {
  EXPECT_EQ(SectionPositionForIndex(kSectionAnchors, kTotal, 150), 2u);  // clamped to the last
  EXPECT_EQ(SectionPositionForIndex(kSectionAnchors, kTotal, -4), 0u);
  EXPECT_EQ(SectionPositionForIndex({}, kTotal, 3), std::nullopt);
  EXPECT_EQ(ResolveSectionRange(kSectionAnchors, kTotal, 75), (SectionRange{70, 100}));
  // 39 is the last tile of its section and 40 the next header; together they pin the end as
  // exclusive.
  EXPECT_EQ(ResolveSectionRange(kSectionAnchors, kTotal, 39), (SectionRange{0, 40}));
  EXPECT_EQ(ResolveSectionRange(kSectionAnchors, kTotal, 40), (SectionRange{40, 70}));
  EXPECT_EQ(ResolveSectionRange(kSectionAnchors, 0, 3), std::nullopt);
}

TEST(GridSectionsTest, GroupingNamesMapBothWays) {
  EXPECT_EQ(ToProtoGridGrouping("day"), GRID_GROUPING_DAY);
  EXPECT_EQ(ToProtoGridGrouping("week"), GRID_GROUPING_WEEK);
  // The match is case-sensitive, so this text falls through to the month default.
  EXPECT_EQ(ToProtoGridGrouping("Week"), GRID_GROUPING_MONTH);
  EXPECT_EQ(ToRepoGridGrouping(GRID_GROUPING_DAY), "day");
  EXPECT_EQ(ToRepoGridGrouping(static_cast<::GridGrouping>(9)), "month");
}

}  // namespace
}  // namespace brendolax::viewmodels
