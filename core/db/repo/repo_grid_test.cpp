/*
 * Checks the repository's timeline grid against real statements run on a small test library. Each
 * test fills a GridLibrary, asks the repository for the structure, entry pages, media pages and
 * indexes of one GridContext, and compares them with a layout written out by hand. The same
 * library is read through several statements on purpose: a page, an index and a section header
 * come from separate queries, and the grid only holds together if they number its entries alike.
 * The later tests share one fixture of seven media, each made to fall into different grids.
 * Calendar expectations need the pinned time zone, set before the tests run.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/db/repo/grid_statements.h"
#include "core/db/repo/repo.h"
#include "core/db/repo/testing/repo_fixture.h"
#include "core/db/sql/testing/pinned_zone.h"
#include "core/utils/number/sort_order.h"

namespace brendolax::db {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// Initialised before main runs the tests, so the zone is pinned before a time is built or grouped;
// the numbering test asserts the result, since its day and month borders depend on it.
const bool kZonePinned = testing::PinZone();

// Built on first use and then shared, so the tests do not depend on the order in which globals are
// initialised.
const base::Context& Ctx() {
  static const base::Context ctx = base::Context::Background();
  return ctx;
}

// A wall-clock time in the pinned zone.
base::Time At(int y, int mo, int d, int h = 12, int mi = 0) {
  // The default hour is noon, which keeps a medium well away from the midnight borders unless a
  // case asks for them.
  return base::Time::FromCivil(y, mo, d, h, mi, 0, 0, testing::kPinnedZoneOffset);
}

// A library behind a repository, filled medium by medium.
class GridLibrary {
 public:
  // Stores `m` taken at `ts` under the next id, with the sort key the library gives it;
  // returns the id.
  int64_t Add(std::optional<base::Time> ts, Medium m = {}) {
    // Ids start at 1 and grow with each call, so a test can tell which of two media was added
    // later by its id.
    m.id = ++last_id_;
    m.ts = ts;
    // A key of 0 counts as not set. An undated medium gets its bare id, and a test that needs
    // another place passes its own non-zero key, which is kept.
    if (m.sort_order == 0) m.sort_order = ts ? utils::CalculateOrder(*ts, m.id) : m.id;
    if (m.file_name.empty()) m.file_name = "IMG_" + std::to_string(m.id) + ".jpg";
    return f_.library().Insert(m);
  }

  // The entries of the grid as "h" (header) and media ids, checking that their indexes
  // run on from `offset`.
  std::vector<std::string> Entries(const GridContext& grid, const GridGrouping& grouping,
                                   int64_t offset, int64_t count) {
    // Failures are reported with EXPECT and an empty list, because gtest's ASSERT macros cannot be
    // used in a function that returns a value.
    auto page = f_.repo().GetGridEntriesPage(Ctx(), grid, grouping, offset, count);
    EXPECT_TRUE(page) << page.error().Message();
    std::vector<std::string> out;
    if (!page) return out;
    for (const GridEntryRow& e : *page) {
      // The list grows by one per entry, so its size before the push is the entry's distance from
      // the offset: the third entry of a page at offset 4 must carry index 6.
      EXPECT_EQ(e.index, offset + static_cast<int64_t>(out.size()));
      EXPECT_EQ(e.is_header, !e.medium.has_value());
      out.push_back(e.is_header ? "h" : std::to_string(e.medium->id));
    }
    return out;
  }

  testing::RepoFixture f_;
  int64_t last_id_ = 0;
};

// gtest builds a new fixture object for each test, so each one starts with an empty library and
// ids from 1.
class GridTest : public ::testing::Test, public GridLibrary {};

// Header and media positions of a grid, each medium named by the letter of its case.
struct NumberingCase {
  const char* name;
  GridGrouping grouping;
  std::vector<base::Time> times;  // media a, b, c, ... in this order
  // Each "h" has to be followed by a letter, because the test takes the header's time from the
  // entry after it.
  const char* layout;             // entries in visual order: "h" or a medium's letter
};

// Splits at whitespace, so "h a b" gives three words, one per grid entry.
std::vector<std::string> Split(const char* layout) {
  std::istringstream in(layout);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// Builds the expected structure, entries and ids from the layout string, then holds each grid
// statement against them. A statement that numbers entries differently from the others fails here.
TEST(GridNumberingTest, HeadersAndMediaOfEveryGrouping) {
  ASSERT_TRUE(kZonePinned);
  // Grouping names are matched exactly and what is not known groups by month, which is why "year"
  // and "Week" expect month sections.
  const NumberingCase cases[] = {
      // 00:30 local on the 5th is still the 4th in UTC.
      {"day",
       "day",
       {At(2024, 3, 5, 10), At(2024, 3, 5, 8), At(2024, 3, 4, 23, 30), At(2024, 3, 5, 0, 30)},
       "h a b d h c"},
      // ISO weeks: 4 Jan 2021 starts 2021-W01, 3 Jan and 28 Dec 2020 are 2020-W53.
      {"week at the end of 2020",
       "week",
       {At(2021, 1, 4), At(2021, 1, 3), At(2020, 12, 28), At(2020, 12, 27)},
       "h a h b c h d"},
      // 31 Dec 2026 and 1 Jan 2027 share 2026-W53.
      {"week across new year",
       "week",
       {At(2027, 1, 4), At(2027, 1, 1), At(2026, 12, 31)},
       "h a h b c"},
      {"month",
       "month",
       {At(2024, 4, 1, 0, 30), At(2024, 3, 31, 23), At(2024, 3, 1, 0), At(2024, 2, 29)},
       "h a h b c h d"},
      {"year is month", "year", {At(2024, 1, 10), At(2023, 12, 20), At(2023, 12, 1)}, "h a h b c"},
      {"Week is month", "Week", {At(2024, 1, 31), At(2024, 1, 2)}, "h a b"},
      {"one medium", "day", {At(2024, 1, 1)}, "h a"},
  };
  for (const NumberingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new library per case, so that media of an earlier case cannot appear in the sections of
    // this one.
    GridLibrary t;
    std::map<std::string, int64_t> ids;
    std::map<std::string, base::Time> times;
    for (size_t i = 0; i < c.times.size(); ++i) {
      // The letter follows the order of adding: index 0 is "a", index 3 is "d". The layout may
      // show them in another order.
      const std::string letter(1, static_cast<char>('a' + i));
      ids[letter] = t.Add(c.times[i]);
      times[letter] = c.times[i];
    }
    const std::vector<std::string> layout = Split(c.layout);
    const int64_t total = static_cast<int64_t>(layout.size());
    std::vector<std::string> want;
    std::vector<GridStructureRow> want_structure;
    std::vector<int64_t> want_ids;
    for (size_t v = 0; v < layout.size(); ++v) {
      if (layout[v] == "h") {
        want.push_back("h");
        // The expected header time is that of the section's first medium, and each row repeats the
        // total. "h a b d h c" gives index 0 with the time of a and index 4 with the time of c,
        // both with total 6.
        want_structure.push_back({static_cast<int64_t>(v), times[layout[v + 1]], total});
      } else {
        want.push_back(std::to_string(ids[layout[v]]));
        want_ids.push_back(ids[layout[v]]);
      }
    }
    const GridContext timeline;
    Repo& repo = t.f_.repo();

    auto structure = repo.GetGridStructure(Ctx(), timeline, c.grouping);
    ASSERT_TRUE(structure) << structure.error().Message();
    EXPECT_EQ(*structure, want_structure);
    // A failed count becomes -1, which no layout has as its size, so the comparison fails without
    // a separate check.
    EXPECT_EQ(repo.CountGridEntries(Ctx(), timeline, c.grouping).value_or(-1), total);
    auto anchors = repo.GetGridSectionAnchors(Ctx(), timeline, c.grouping);
    ASSERT_TRUE(anchors);
    // The sizes must agree before the loop below indexes want_structure by the anchors' positions.
    ASSERT_EQ(anchors->size(), want_structure.size());
    for (size_t k = 0; k < anchors->size(); ++k) {
      EXPECT_EQ((*anchors)[k],
                (GridSectionAnchorRow{want_structure[k].index, want_structure[k].timestamp}));
    }

    // Asks for more than there is: the page has to end with the grid and not fail or pad.
    EXPECT_EQ(t.Entries(timeline, c.grouping, 0, total + 5), want);
    // Pages of three across every section border.
    for (int64_t offset = 0; offset <= total; ++offset) {
      // The end is clamped to the total so that the iterator stays inside `want`. With 6 entries,
      // offset 5 expects one entry and offset 6 expects none.
      const auto end = want.begin() + std::min<int64_t>(offset + 3, total);
      EXPECT_EQ(t.Entries(timeline, c.grouping, offset, 3),
                std::vector<std::string>(want.begin() + offset, end))
          << "offset " << offset;
    }
    // The range is half open, so 0 to total covers the whole grid; headers take up positions in it
    // but give no id.
    auto all_ids = repo.GetGridMediaIDsInVisualRange(Ctx(), timeline, c.grouping, 0, total);
    ASSERT_TRUE(all_ids);
    EXPECT_EQ(*all_ids, want_ids);

    // Each medium's visual index, its media offset (index less the headers up to it) and
    // its place in the media page.
    int64_t sections = 0;
    for (int64_t v = 0; v < total; ++v) {
      if (layout[v] == "h") {
        ++sections;
        // A range that holds just a header is valid and gives an empty list, not an error.
        auto header_only = repo.GetGridMediaIDsInVisualRange(Ctx(), timeline, c.grouping, v, v + 1);
        ASSERT_TRUE(header_only);
        EXPECT_THAT(*header_only, IsEmpty());
        continue;
      }
      const int64_t id = ids[layout[v]];
      auto index = repo.GetGridMediaVisualIndex(Ctx(), timeline, c.grouping, id);
      ASSERT_TRUE(index);
      EXPECT_TRUE(index->found);
      EXPECT_EQ(index->index, v);
      // Media pages do not count headers, so those up to v are taken off. In "h a b d h c" the
      // medium c has visual index 5 with two headers before it, hence media offset 3.
      auto page = repo.GetGridQueryMediaPage(Ctx(), timeline, v - sections, 1);
      ASSERT_TRUE(page);
      ASSERT_EQ(page->size(), 1u);
      EXPECT_EQ(page->front().id, id);
      EXPECT_EQ(page->front().ts, times[layout[v]]);
    }
  }
}

// An empty library gives empty results and not errors. The index of an unknown medium is 0, which
// is also a valid position elsewhere, so callers have to look at `found`.
TEST_F(GridTest, EmptyGrid) {
  const GridContext timeline;
  auto structure = f_.repo().GetGridStructure(Ctx(), timeline, "month");
  ASSERT_TRUE(structure);
  EXPECT_THAT(*structure, IsEmpty());
  EXPECT_EQ(f_.repo().CountGridEntries(Ctx(), timeline, "month").value_or(-1), 0);
  EXPECT_THAT(Entries(timeline, "month", 0, 10), IsEmpty());
  auto index = f_.repo().GetGridMediaVisualIndex(Ctx(), timeline, "month", 1);
  ASSERT_TRUE(index);
  EXPECT_FALSE(index->found);
  EXPECT_EQ(index->index, 0);
}

// The structure reads every medium of the timeline: from an index that holds all it
// takes, in the order it is read, not from the table and a sort.
TEST_F(GridTest, TheTimelineStructureReadsItsOwnIndex) {
  // Builds the source with just the columns the structure reads; a column that the index lacks
  // would force SQLite back to the table and change the plan below.
  const GridSource source = GridSourceQueryColumns({}, kGridStructureColumns, base::Time()).value();
  Rows plan =
      f_.db()
          .QueryContext(Ctx(), "EXPLAIN QUERY PLAN " + GridStructureStatement(source.sql, "'day'"))
          .value();
  std::vector<std::string> steps;
  while (plan.Next().value()) {
    // SQLite's plan rows have four columns: id, parent, an unused one and the text, and only the
    // text is compared.
    int64_t id = 0, parent = 0, unused = 0;
    std::string detail;
    ASSERT_TRUE(plan.Scan(id, parent, unused, detail));
    steps.push_back(detail);
  }
  // Exactly one step is allowed. A sort would add a step for a temporary B-tree, and a read of the
  // table would drop the word COVERING.
  EXPECT_THAT(steps, ElementsAre("SCAN m USING COVERING INDEX idx_media_timeline"));
}

// A medium without a capture time used to fail every numbering statement, blanking the
// whole grid; such media now form the last section, whatever their sort key.
TEST_F(GridTest, MediaWithoutCaptureTimeFormTheLastSection) {
  const int64_t newest = Add(At(2024, 5, 2));
  Medium high_key;
  // Far above the key of the other undated medium, which is its id 4. It must not lift this medium
  // among the dated ones, but it does put it first within the undated section.
  high_key.sort_order = int64_t{1} << 62;
  const int64_t undated = Add(std::nullopt, high_key);
  const int64_t older = Add(At(2024, 4, 30));
  const int64_t undated_too = Add(std::nullopt);
  const GridContext timeline;

  auto structure = f_.repo().GetGridStructure(Ctx(), timeline, "day");
  ASSERT_TRUE(structure) << structure.error().Message();
  // Four media and three headers make 7 entries. The undated section starts at index 4 and has the
  // zero time as its anchor.
  EXPECT_EQ(*structure,
            (std::vector<GridStructureRow>{
                {0, At(2024, 5, 2), 7}, {2, At(2024, 4, 30), 7}, {4, base::Time(), 7}}));
  EXPECT_EQ(Entries(timeline, "day", 0, 10),
            (std::vector<std::string>{"h", std::to_string(newest), "h", std::to_string(older), "h",
                                      std::to_string(undated), std::to_string(undated_too)}));
  auto page = f_.repo().GetGridEntriesPage(Ctx(), timeline, "day", 4, 2);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->size(), 2u);
  // The zero time marks the undated section in the header row, while the medium itself keeps an
  // absent time.
  EXPECT_TRUE((*page)[0].timestamp.IsZero());
  EXPECT_EQ((*page)[1].medium->ts, std::nullopt);

  auto index = f_.repo().GetGridMediaVisualIndex(Ctx(), timeline, "day", undated_too);
  ASSERT_TRUE(index);
  // Counting through the list above: three headers and three media stand before the second undated
  // medium, so it is entry 6.
  EXPECT_EQ(index->index, 6);
  auto media = f_.repo().GetGridQueryMediaPage(Ctx(), timeline, 0, 10);
  ASSERT_TRUE(media);
  EXPECT_THAT(testing::Ids(*media), ElementsAre(newest, older, undated, undated_too));
  // Pages that straddle the last dated medium, or start among the undated.
  for (const auto& [offset, want] : std::vector<std::pair<int64_t, std::vector<int64_t>>>{
           {1, {older, undated}}, {2, {undated, undated_too}}, {3, {undated_too}}, {4, {}}}) {
    // At offset 1 the page takes its first medium from the dated ones and its second from the
    // undated; at offset 4 nothing is left.
    media = f_.repo().GetGridQueryMediaPage(Ctx(), timeline, offset, 2);
    ASSERT_TRUE(media);
    EXPECT_EQ(testing::Ids(*media), want) << offset;
  }
  auto candidates = f_.repo().GetRandomGridQueryMediaCandidates(Ctx(), timeline, 10);
  ASSERT_TRUE(candidates);
  // Undated media can be picked too: the limit of 10 exceeds the four media, so all of them come
  // back.
  EXPECT_EQ(candidates->size(), 4u);
}

// Times the sort key cannot hold (a camera's zero date of 1601, a bogus 9999) and a
// damaged text are shown with the undated media, so that every statement puts them in
// the same place; a fraction of a second before 1900 stays in its own month.
TEST_F(GridTest, EarlyFarAndDamagedTimesPlaceAlikeInStructureAndPages) {
  // Adds a fraction of a second, which At cannot express. The two times made with it lie half a
  // second before and half a second after midnight, one second apart across the border of June and
  // July.
  const auto with_nanos = [](base::Time t, int nanos) { return t.Add(base::nanoseconds(nanos)); };
  const base::Time june_end = with_nanos(At(1850, 6, 30, 23, 59).Add(base::seconds(59)), 5e8);
  const base::Time july_start = with_nanos(At(1850, 7, 1, 0, 0), 5e8);
  const int64_t a = Add(At(2024, 5, 2));
  const int64_t filetime_zero = Add(base::Time::FromCivil(1601, 1, 1, 0, 0, 0, 0, 0));
  const int64_t renaissance = Add(At(1500, 6, 1));
  const int64_t far = Add(At(9999, 12, 31));
  const int64_t damaged = Add(At(2020, 1, 1));
  // Only the text is damaged. The sort key was computed from 2020 when the medium was added and
  // stays, which places it after the year 9999 and before 1500 among the undated.
  f_.Exec("UPDATE media SET ts = 'not a time' WHERE id = " + std::to_string(damaged));
  const int64_t june = Add(june_end);
  const int64_t july = Add(july_start);
  const GridContext timeline;

  const std::vector<int64_t> shown{a, july, june, far, damaged, renaissance, filetime_zero};
  auto structure = f_.repo().GetGridStructure(Ctx(), timeline, "month");
  ASSERT_TRUE(structure) << structure.error().Message();
  // The timeline's anchors are the seconds its sort keys hold.
  const auto second = [](base::Time t) { return base::Time::FromUnix(t.Unix()); };
  // Seven media and four headers make 11 entries. The last section gathers the four media whose
  // times cannot be used, under the zero time.
  EXPECT_EQ(*structure, (std::vector<GridStructureRow>{{0, At(2024, 5, 2), 11},
                                                       {2, second(july_start), 11},
                                                       {4, second(june_end), 11},
                                                       {6, base::Time(), 11}}));
  std::vector<std::string> entries{"h", std::to_string(a),    "h", std::to_string(july),
                                   "h", std::to_string(june), "h"};
  for (int64_t id : {far, damaged, renaissance, filetime_zero}) {
    entries.push_back(std::to_string(id));
  }
  EXPECT_EQ(Entries(timeline, "month", 0, 20), entries);
  // Entry 6 is the header of the undated section, after three sections of one header and one
  // medium each.
  auto header = f_.repo().GetGridEntriesPage(Ctx(), timeline, "month", 6, 1);
  ASSERT_TRUE(header && header->size() == 1);
  EXPECT_TRUE(header->front().timestamp.IsZero());

  // The media pages see the same order, split at the same place between dated and not.
  auto media = f_.repo().GetGridQueryMediaPage(Ctx(), timeline, 0, 20);
  ASSERT_TRUE(media);
  EXPECT_EQ(testing::Ids(*media), shown);
  // Pages of two from each later offset, so that the border between dated and undated falls at a
  // different place in the page; offset 6 leaves a single medium.
  for (int64_t offset = 1; offset < 7; ++offset) {
    media = f_.repo().GetGridQueryMediaPage(Ctx(), timeline, offset, 2);
    ASSERT_TRUE(media);
    EXPECT_EQ(testing::Ids(*media),
              std::vector<int64_t>(shown.begin() + offset,
                                   shown.begin() + std::min<int64_t>(offset + 2, 7)))
        << offset;
  }
  // Each month's sort key range holds that month's medium alone.
  for (const auto& [start, end, id] : {std::tuple{At(1850, 6, 1, 0), At(1850, 7, 1, 0), june},
                                       std::tuple{At(1850, 7, 1, 0), At(1850, 8, 1, 0), july}}) {
    // Library ids start at 1, so a key made with id 0 belongs to no medium and serves as a border.
    // The end of June is the same key as the start of July, and each medium must land on one side
    // only.
    auto ids = f_.repo().GetGridQueryMediaIDsInSortOrderRange(
        Ctx(), timeline, utils::CalculateOrder(start, 0), utils::CalculateOrder(end, 0));
    ASSERT_TRUE(ids);
    EXPECT_THAT(*ids, ElementsAre(id));
  }
}

// The medium of unknown size is left out, so there is one header and two media whatever the
// grouping. The spaces around the query id check that it is trimmed.
TEST_F(GridTest, LargestIsOneSectionInEveryGrouping) {
  Medium small, big, unknown;
  small.local_size = 10;
  big.local_size = 1000;
  const int64_t a = Add(At(2024, 6, 1), small);
  const int64_t b = Add(At(2020, 1, 1), big);
  Add(At(2024, 7, 1), unknown);
  const GridContext largest{" builtin:largest "};
  for (const char* grouping : {"day", "week", "month"}) {
    auto structure = f_.repo().GetGridStructure(Ctx(), largest, grouping);
    ASSERT_TRUE(structure);
    // The newest capture time among the largest media; the header of the page carries
    // the largest medium's.
    EXPECT_EQ(*structure, (std::vector<GridStructureRow>{{0, At(2024, 6, 1), 3}}));
    // Ordered by size and not by time: the medium of 2020 with 1000 comes before the newer one
    // with 10.
    EXPECT_EQ(Entries(largest, grouping, 0, 10),
              (std::vector<std::string>{"h", std::to_string(b), std::to_string(a)}));
  }
  auto page = f_.repo().GetGridEntriesPage(Ctx(), largest, "day", 0, 1);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->front().timestamp, At(2020, 1, 1));
}

// Media of every kind and the grids that show them.
class GridSourcesTest : public GridTest {
 protected:
  // The media run back one day at a time from 10 to 4 January, so the order of adding is also the
  // newest-first order in the expectations. `m` is reset before each one so that no flag carries
  // over.
  void SetUp() override {
    Medium m;
    photo_ = Add(At(2024, 1, 10));
    m = {};
    m.type = kMediaTypeVideo;
    video_ = Add(At(2024, 1, 9), m);
    m = {};
    m.type = kMediaTypeLivePhoto;
    m.state = kUploadStateUploaded;
    m.liked = 1;
    // The only local size in this library, so the largest grid shows this medium alone.
    m.local_size = 500;
    live_ = Add(At(2024, 1, 8), m);
    m = {};
    m.hidden = 1;
    hidden_ = Add(At(2024, 1, 7), m);
    m = {};
    // Both trashed and failed, so that the trash and upload error grids each have a member.
    m.state = kUploadStateTrashed;
    m.error_count = 2;
    trashed_ = Add(At(2024, 1, 6), m);
    m = {};
    // Uploaded like the live photo but from a share: it is expected in no grid below, not even
    // among the uploaded media.
    m.from_share = true;
    m.state = kUploadStateUploaded;
    shared_ = Add(At(2024, 1, 5), m);
    m = {};
    m.local_reference = "content://7";
    m.state = kUploadStatePending;
    // The name holds both "beach" and "5.3", so free text can find this medium without a label.
    m.file_name = "beach 5.3 party.jpg";
    local_ = Add(At(2024, 1, 4), m);

    auto album = f_.repo().InsertNewCollection(Ctx(), "Album", Bytes(32, 1), std::nullopt);
    ASSERT_TRUE(album) << album.error().Message();
    album_ = album->id;
    // The hidden medium separates the two ways of opening an album, and the live photo joins only
    // to be removed again: a former member must not be shown.
    for (int64_t id : {photo_, hidden_, live_}) {
      ASSERT_TRUE(f_.repo().AddMediaToCollection(Ctx(), album_, id));
    }
    ASSERT_TRUE(f_.repo().RemoveMediaFromCollection(Ctx(), album_, live_));
    f_.Exec(
        "INSERT INTO search_label (id, language, label_type, text, autocomplete_order) VALUES "
        "(1, 0, 0, '05.03.2019', 0), (2, 0, 1, 'Beach', 0), (3, 0, 0, '10.01.2020', 0)");
    // The photo's relation to "Beach" has state 1 and must not count, so label 2 finds only the
    // trashed medium. The live photo has two date labels, which checks that a medium is listed
    // once.
    f_.Exec("INSERT INTO search_label_media (media_id, label_id, state) VALUES (" +
            std::to_string(video_) + ", 1, 0), (" + std::to_string(trashed_) + ", 2, 0), (" +
            std::to_string(photo_) + ", 2, 1), (" + std::to_string(live_) + ", 3, 0), (" +
            std::to_string(live_) + ", 1, 0)");
  }

  // A failed read is reported with the query and shown as an empty list; the limit of 100 is far
  // above the seven media.
  std::vector<int64_t> Shown(const GridContext& grid) {
    auto media = f_.repo().GetGridQueryMediaPage(Ctx(), grid, 0, 100);
    EXPECT_TRUE(media) << grid.query << ": " << media.error().Message();
    return media ? testing::Ids(*media) : std::vector<int64_t>{};
  }

  int64_t photo_, video_, live_, hidden_, trashed_, shared_, local_;
  int64_t album_;
};

// Covers how a context is resolved. A collection named in the query wins over collection_id,
// surrounding blanks are ignored, and ids match by case, so "builtin:Videos" finds nothing. The
// text "5.3" reaches the video and the live photo through the label 05.03.2019 and the local
// medium through its file name.
TEST_F(GridSourcesTest, EveryQueryIdShowsItsMedia) {
  const std::string album = std::to_string(album_);
  const struct {
    GridContext grid;
    std::vector<int64_t> want;  // newest first
  } cases[] = {
      {{}, {photo_, video_, live_, local_}},
      {{"", -1}, {photo_, video_, live_, local_}},
      {{"", album_}, {photo_, hidden_}},
      {{"builtin:collection:" + album}, {photo_}},
      {{"builtin:collection:" + album, album_ + 1}, {photo_}},
      {{"builtin:collection:-3"}, {}},
      {{"  builtin:videos\t"}, {video_}},
      {{"builtin:query_photos"}, {photo_, local_}},
      {{"builtin:motion_photos"}, {live_}},
      {{"builtin:largest"}, {live_}},
      {{"builtin:unsorted"}, {video_, live_, local_}},
      {{"builtin:uploaded"}, {live_}},
      {{"builtin:all_local"}, {local_}},
      {{"builtin:query_liked"}, {live_}},
      {{"builtin:not_uploaded"}, {photo_, video_, local_}},
      {{"builtin:query_hidden"}, {hidden_}},
      {{"builtin:query_trashed"}, {trashed_}},
      {{"builtin:query_upload_error"}, {trashed_}},
      {{"builtin:labelid:2"}, {trashed_}},
      {{"builtin:person:4"}, {}},
      // Free text: the file name as typed, labels by the normal form of a date.
      {{"beach"}, {trashed_, local_}},
      {{"5.3"}, {video_, live_, local_}},
      {{"%"}, {}},  // typed wildcards match only themselves
      {{"builtin:Videos"}, {}},
      {{"builtin:nothing"}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shown(c.grid), c.want) << "'" << c.grid.query << "' " << c.grid.collection_id;
  }
}

TEST_F(GridSourcesTest, OnThisDayMatchesTheTimeLabelsOfToday) {
  // Advance takes a distance, so the difference to the present test time is passed. On 5 March
  // 2031 the label 05.03.2019 matches by day and month; 10.01.2020 does not.
  f_.clock().Advance(At(2031, 3, 5, 9).Sub(f_.clock().Now()));
  EXPECT_THAT(Shown({"builtin:query_on_this_day"}), ElementsAre(video_, live_));
}

// A bad number is an error that quotes the query and the reason, unlike an unknown builtin id,
// which gives an empty grid. The structure and the media page must report the same text.
TEST_F(GridSourcesTest, PrefixIdsWithoutANumberFail) {
  const struct {
    const char* query;
    const char* want;
  } cases[] = {
      {"builtin:labelid:", "invalid query: builtin:labelid: parsing \"\": invalid syntax"},
      {"builtin:person:12x", "invalid query: builtin:person:12x parsing \"12x\": invalid syntax"},
      {"builtin:collection:99999999999999999999",
       "invalid query: builtin:collection:99999999999999999999 parsing "
       "\"99999999999999999999\": value out of range"},
  };
  for (const auto& c : cases) {
    const GridContext grid{c.query};
    auto structure = f_.repo().GetGridStructure(Ctx(), grid, "day");
    ASSERT_FALSE(structure) << c.query;
    EXPECT_EQ(structure.error().Message(), c.want);
    EXPECT_EQ(f_.repo().GetGridQueryMediaPage(Ctx(), grid, 0, 10).error().Message(), c.want);
    // Nothing to read: no source is built.
    auto empty = f_.repo().GetGridQueryMediaPage(Ctx(), grid, 0, 0);
    // With a limit of 0 the same bad query succeeds, because the id is not parsed at all.
    ASSERT_TRUE(empty);
    EXPECT_THAT(*empty, IsEmpty());
  }
  // A leading plus sign is accepted. An id with another prefix fails before its number is looked
  // at, so the message has no parsing part.
  EXPECT_EQ(*ParseGridQueryID("builtin:labelid:+7", "builtin:labelid"), 7);
  EXPECT_EQ(ParseGridQueryID("builtin:label:7", "builtin:labelid").error().Message(),
            "invalid query: builtin:label:7");
}

TEST_F(GridSourcesTest, SortKeyRangesOfCollectionsAndViews) {
  // From 7 January 0:00 to 11 January 0:00, which takes in the photo, the video, the live photo
  // and the hidden medium, all at noon, and leaves out the media of 4 to 6 January.
  const int64_t from = utils::CalculateOrder(At(2024, 1, 7, 0), 0);
  const int64_t to = utils::CalculateOrder(At(2024, 1, 11, 0), 0);
  const auto page = [&](const GridContext& grid, int64_t offset, int64_t limit) {
    auto media =
        f_.repo().GetGridQueryMediaPageInSortOrderRange(Ctx(), grid, from, to, offset, limit);
    EXPECT_TRUE(media) << media.error().Message();
    return media ? testing::Ids(*media) : std::vector<int64_t>{};
  };
  const auto ids = [&](const GridContext& grid) {
    auto got = f_.repo().GetGridQueryMediaIDsInSortOrderRange(Ctx(), grid, from, to);
    EXPECT_TRUE(got) << got.error().Message();
    return got.value_or(std::vector<int64_t>{});
  };
  // The plain collection shows its hidden member; the collection id does not.
  EXPECT_THAT(page({"", album_}, 0, 10), ElementsAre(photo_, hidden_));
  // The offset counts media inside the range, so 1 skips the photo and leaves the hidden medium.
  EXPECT_THAT(page({"", album_}, 1, 10), ElementsAre(hidden_));
  EXPECT_THAT(ids({"", album_}), ElementsAre(photo_, hidden_));
  EXPECT_THAT(page({"builtin:collection:" + std::to_string(album_)}, 0, 10), ElementsAre(photo_));
  EXPECT_THAT(page({}, 0, 2), ElementsAre(photo_, video_));
  // Three timeline media lie in the range, so the second page of two is short.
  EXPECT_THAT(page({}, 2, 2), ElementsAre(live_));
  EXPECT_THAT(ids({}), ElementsAre(photo_, video_, live_));
  EXPECT_THAT(ids({"builtin:query_hidden"}), ElementsAre(hidden_));
  // Empty ranges and limits run nothing.
  auto none = f_.repo().GetGridQueryMediaPageInSortOrderRange(Ctx(), {}, to, to, 0, 10);
  ASSERT_TRUE(none);
  EXPECT_THAT(*none, IsEmpty());
  auto zero = f_.repo().GetGridQueryMediaPageInSortOrderRange(Ctx(), {}, from, to, 0, 0);
  ASSERT_TRUE(zero);
  EXPECT_THAT(*zero, IsEmpty());
  // A start after the end is treated as an empty range, not as an error.
  auto reversed = f_.repo().GetGridQueryMediaIDsInSortOrderRange(Ctx(), {}, to, from);
  ASSERT_TRUE(reversed);
  EXPECT_THAT(*reversed, IsEmpty());
}

TEST_F(GridSourcesTest, MediaPagesFillTheirFields) {
  auto media = f_.repo().GetGridQueryMediaPage(Ctx(), {"builtin:motion_photos"}, 0, 5);
  ASSERT_TRUE(media);
  ASSERT_EQ(media->size(), 1u);
  const Medium& m = media->front();
  EXPECT_EQ(m.ts, At(2024, 1, 8));
  EXPECT_EQ(m.type, kMediaTypeLivePhoto);
  EXPECT_EQ(m.state, kUploadStateUploaded);
  EXPECT_EQ(m.liked, 1);
  EXPECT_EQ(m.local_size, 500);
  // Add stored a non-zero key, so 0 here shows that the media page leaves the column out; code
  // that needs the key cannot take it from these rows.
  EXPECT_EQ(m.sort_order, 0);  // not read
  // The timeline has four media, so offset 10 lies past its end and gives an empty page.
  auto past_end = f_.repo().GetGridQueryMediaPage(Ctx(), {}, 10, 5);
  ASSERT_TRUE(past_end);
  EXPECT_THAT(*past_end, IsEmpty());
}

TEST_F(GridSourcesTest, RandomCandidatesArePhotosAndLivePhotosOnce) {
  auto picks = f_.repo().GetRandomGridQueryMediaCandidates(Ctx(), {}, 50);
  ASSERT_TRUE(picks);
  // The limit of 50 would leave room for repeats; the matcher wants exactly these three. The video
  // is the one timeline medium left out.
  EXPECT_THAT(testing::Ids(*picks), UnorderedElementsAreArray({photo_, live_, local_}));
  for (const Medium& m : *picks) {
    // Only the local medium was stored with a reference, and for the others it must come back
    // absent, not as an empty string.
    EXPECT_EQ(m.local_reference.has_value(), m.id == local_);
    EXPECT_TRUE(m.ts.has_value());
  }
  auto one = f_.repo().GetRandomGridQueryMediaCandidates(Ctx(), {}, 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->size(), 1u);
}

TEST_F(GridSourcesTest, VisualIndexOnlyForShownMedia) {
  // The video is on the timeline but not in the album: the index depends on the grid asked about,
  // not on the medium existing.
  auto index = f_.repo().GetGridMediaVisualIndex(Ctx(), {"", album_}, "day", video_);
  ASSERT_TRUE(index);
  EXPECT_FALSE(index->found);
  index = f_.repo().GetGridMediaVisualIndex(Ctx(), {"", album_}, "day", hidden_);
  ASSERT_TRUE(index);
  EXPECT_TRUE(index->found);
  // The entries are header, photo, header, hidden medium, at 0 to 3.
  EXPECT_EQ(index->index, 3);  // its own day, after the photo's
}

// These filters are bare names. An unknown one, also one that differs in case or is a builtin id,
// falls back to the whole timeline, whereas an unknown query id in a GridContext shows nothing.
// The count has to follow the same rule as the page.
TEST_F(GridSourcesTest, FilterNamePagesAndCounts) {
  const struct {
    const char* filter;
    std::vector<int64_t> want;
  } cases[] = {
      {"liked", {live_}},
      {"hidden", {hidden_}},
      {"trashed", {trashed_}},
      {"Liked", {photo_, video_, live_, local_}},
      {"builtin:query_liked", {photo_, video_, live_, local_}},
  };
  for (const auto& c : cases) {
    auto page = f_.repo().GetGridMediaPage(Ctx(), c.filter, 0, 100);
    ASSERT_TRUE(page) << c.filter;
    EXPECT_EQ(testing::Ids(*page), c.want) << c.filter;
    EXPECT_EQ(f_.repo().CountGridMedia(Ctx(), c.filter).value_or(-1),
              static_cast<int64_t>(c.want.size()))
        << c.filter;
  }
  // A limit of -1 means no limit, so this gives all media after the first.
  auto rest = f_.repo().GetGridMediaPage(Ctx(), "", 1, -1);
  ASSERT_TRUE(rest);
  EXPECT_THAT(testing::Ids(*rest), ElementsAre(video_, live_, local_));
}

}  // namespace
}  // namespace brendolax::db
