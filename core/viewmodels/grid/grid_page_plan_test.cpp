/*
 * Checks the arithmetic between the two ways a grid is counted: by visual index, where section
 * headers take a place, and by media offset, where they don't. All tests share one fixed grid of
 * two sections, given by its anchors alone, so no database or view model is involved. The expected
 * values cover both directions: from a visual range to the media to query, and from the queried
 * media back to rows with their visual indices. The last test covers which queries may be read
 * section by section at all.
 */
#include "core/viewmodels/grid/grid_page_plan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brendolax::viewmodels {
namespace {

// Two sections: header 0 with media offsets 0..9 at 1..10, header 11 with offsets 10..14
// at 12..16; 17 entries.
const std::vector<GridSectionAnchor> kAnchors = {
    {.index = 0, .media_offset = 0, .label = "May", .ts = base::Time::FromUnix(2000)},
    {.index = 11, .media_offset = 10, .label = "April", .ts = base::Time::FromUnix(1000)},
};
// Ten media in the first section and five in the second: the 17 entries less the two headers.
constexpr int64_t kMediaTotal = 15;

// The id gives away the offset a medium was read from: offset 10 has id 110, so "12:110" below
// proves that visual index 12 shows the medium at offset 10.
std::vector<db::Medium> MediaFrom(int64_t offset, int64_t n) {
  std::vector<db::Medium> media;
  for (int64_t i = 0; i < n; ++i) media.push_back({.id = 100 + offset + i});
  return media;
}

// "h<index>" for a header, "<index>:<id>" for a medium.
std::vector<std::string> Describe(const std::vector<db::GridEntryRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) {
    // A header row's medium is not touched; any other row must have one, as it is dereferenced
    // here.
    out.push_back(row.is_header ? "h" + std::to_string(row.index)
                                : std::to_string(row.index) + ":" + std::to_string(row.medium->id));
  }
  return out;
}

TEST(GridPagePlanTest, VisualRangesCoverTheirMedia) {
  struct Case {
    int64_t start, end;
    MediaRange media;
  };
  // Visual ends are exclusive, and the expected pair is media offset and count. For 5..12 the
  // indices 5 to 10 are media at offsets 4 to 9, and index 11 is a header, which leaves six media
  // from offset 4.
  for (const Case& c : std::vector<Case>{
           {0, 17, {0, 15}},
           {11, 13, {10, 1}},
           {11, 12, {10, 0}},  // the header alone
           {0, 1, {0, 0}},
           {5, 12, {4, 6}},
           {12, 17, {10, 5}},
       }) {
    EXPECT_EQ(MediaRangeForVisualRange(kAnchors, c.start, c.end), c.media)
        << c.start << ".." << c.end;
  }
  // An anchor at the asked index itself is not counted: 11 gives 1 although a header stands there,
  // and 12 gives 2.
  EXPECT_EQ(CountAnchorsBeforeVisualIndex(kAnchors, 0), 0);
  EXPECT_EQ(CountAnchorsBeforeVisualIndex(kAnchors, 11), 1);
  EXPECT_EQ(CountAnchorsBeforeVisualIndex(kAnchors, 12), 2);
}

TEST(GridPagePlanTest, RowsInterleaveHeadersAndMedia) {
  EXPECT_THAT(Describe(BuildGridEntryRows(kAnchors, {{0, MediaFrom(0, 15)}}, 0, 17)),
              ::testing::ElementsAre("h0", "1:100", "2:101", "3:102", "4:103", "5:104", "6:105",
                                     "7:106", "8:107", "9:108", "10:109", "h11", "12:110", "13:111",
                                     "14:112", "15:113", "16:114"));
  EXPECT_THAT(Describe(BuildGridEntryRows(kAnchors, {{10, MediaFrom(10, 1)}}, 11, 13)),
              ::testing::ElementsAre("h11", "12:110"));
  EXPECT_THAT(Describe(BuildGridEntryRows(kAnchors, {}, 11, 12)), ::testing::ElementsAre("h11"));
  // Fewer media than asked for: the rows stop early; more: the rest is dropped.
  EXPECT_THAT(Describe(BuildGridEntryRows(kAnchors, {{8, MediaFrom(8, 1)}}, 9, 14)),
              ::testing::ElementsAre("9:108", "h11"));
  EXPECT_THAT(Describe(BuildGridEntryRows(kAnchors, {{8, MediaFrom(8, 5)}}, 9, 12)),
              ::testing::ElementsAre("9:108", "10:109", "h11"));
  // A first section one short: its last place stays empty, the second's media keep theirs.
  EXPECT_THAT(
      Describe(BuildGridEntryRows(kAnchors, {{8, MediaFrom(8, 1)}, {10, MediaFrom(10, 2)}}, 9, 14)),
      ::testing::ElementsAre("9:108", "h11", "12:110", "13:111"));
}

TEST(GridPagePlanTest, MediaRangesSplitAtSectionBoundaries) {
  struct Case {
    int64_t start, end;
    std::vector<std::tuple<int64_t, int64_t, int64_t>> pages;  // section index, offset, limit
  };
  // Ends are exclusive and cut to the media total: 12..40 leaves 15 - 12 = 3 media, and 15..20
  // starts at the total and gives no page. The range 8..13 crosses the boundary at 10, so it
  // becomes two media of the first section and three of the second.
  for (const Case& c : std::vector<Case>{
           {8, 13, {{0, 8, 2}, {11, 10, 3}}},
           {0, 10, {{0, 0, 10}}},
           {10, 15, {{11, 10, 5}}},
           {12, 40, {{11, 12, 3}}},
           {3, 3, {}},
           {15, 20, {}},
       }) {
    std::vector<std::tuple<int64_t, int64_t, int64_t>> pages;
    for (const auto& page :
         GridMediaSectionPagesForMediaRange(kAnchors, kMediaTotal, c.start, c.end)) {
      pages.emplace_back(page.anchor.index, page.media_offset, page.limit);
    }
    EXPECT_EQ(pages, c.pages) << c.start << ".." << c.end;
  }
}

TEST(GridPagePlanTest, OnlyTimeOrderedViewsArePagedBySection) {
  struct Case {
    std::string query;
    int64_t collection;
    bool sections;
  };
  for (const Case& c : std::vector<Case>{
           {"", 0, true},
           {"  builtin:videos ", 0, true},
           {"builtin:query_trashed", 0, true},
           {"builtin:largest", 0, false},
           {"builtin:query_on_this_day", 0, false},
           {"builtin:labelid:4", 0, false},
           {"holiday", 0, false},
           {"", 7, true},
           {"builtin:videos", 7, false},
       }) {
    EXPECT_EQ(SupportsSectionBoundedGridQuery(c.query, c.collection, kAnchors), c.sections)
        << "'" << c.query << "' in " << c.collection;
  }
  // Without anchors there is no section to page by, so even the plain query is refused.
  EXPECT_FALSE(SupportsSectionBoundedGridQuery("", 0, {}));
}

}  // namespace
}  // namespace brendolax::viewmodels
