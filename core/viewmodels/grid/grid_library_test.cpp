// The grid over the library's own repository: paged section by section, its entries are
// exactly those the store numbers itself, in every grouping, around daylight-saving
// changes, year ends and local midnights, for the timeline, a view and an album.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <time.h>

#include "core/db/repo/testing/repo_fixture.h"
#include "core/utils/number/sort_order.h"
#include "core/viewmodels/grid/grid_reader.h"
#include "core/viewmodels/grid/grid_view_model.h"
#include "core/viewmodels/grid/repo_grid_repository.h"
#include "core/viewmodels/testing/test_zone.h"

namespace brendolax::viewmodels {
namespace {

// One context for all calls, made on first use.
const base::Context& Ctx() {
  static const base::Context ctx = base::Context::Background();
  return ctx;
}

// A wall time of the pinned zone; in the hour repeated in autumn, the earlier one.
base::Time LocalTime(int y, int mo, int d, int h, int mi) {
  // Years count from 1900 and months from 0 in struct tm. Fields not set here stay zero.
  struct tm local {};
  local.tm_year = y - 1900;
  local.tm_mon = mo - 1;
  local.tm_mday = d;
  local.tm_hour = h;
  local.tm_min = mi;
  // Leaves it to mktime to find out whether daylight-saving time holds; a fixed value would shift
  // times in the other half of the year by an hour.
  local.tm_isdst = -1;
  const int64_t seconds = mktime(&local);
  // The offset is looked up for the resulting instant, so a winter time gets 3600 and a summer
  // time 7200.
  return base::Time::FromUnix(seconds, 0, base::LocalOffsetAt(seconds));
}

// Local times (CET/CEST) and the offset they are stored in.
struct Shot {
  int y, mo, d, h, mi;
  // Seconds east of UTC. It may differ from the zone's own offset at that moment, so that grouping
  // by local day and by stored offset would give different results.
  int stored_offset;
  bool liked;
};

class GridLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shots sit on both sides of midnights, month ends and clock changes, where a section
    // boundary that is off by an hour moves a medium. The one in Tokyo's offset was taken at 16:00
    // on 30 March, which is 00:00 on 31 March at +9, so the two ways of reading its day disagree.
    const std::vector<Shot> shots = {
        // Year end: ISO week 1 of 2025 begins on Monday 30 December 2024.
        {2025, 1, 2, 9, 0, 3600, false},
        {2025, 1, 1, 0, 10, 3600, true},
        {2024, 12, 31, 23, 50, 3600, false},
        {2024, 12, 30, 0, 5, 3600, false},
        {2024, 12, 29, 23, 55, 3600, true},
        {2024, 12, 29, 12, 0, 0, false},
        // Autumn change: 27 October lasts 25 hours.
        {2024, 10, 28, 0, 30, 3600, false},
        {2024, 10, 27, 23, 30, 3600, true},
        {2024, 10, 27, 2, 30, 3600, false},
        {2024, 10, 27, 2, 45, 7200, false},
        {2024, 10, 26, 23, 59, 7200, false},
        // Spring change: 31 March lasts 23 hours; one photo kept in Tokyo's offset.
        {2024, 4, 1, 0, 0, 7200, false},
        {2024, 3, 31, 23, 59, 7200, true},
        {2024, 3, 31, 3, 30, 7200, false},
        {2024, 3, 31, 1, 30, 3600, false},
        {2024, 3, 30, 23, 30, 3600, false},
        {2024, 3, 30, 16, 0, 32400, true},
        {2024, 3, 1, 0, 0, 3600, false},
        {2024, 2, 29, 23, 59, 3600, false},
    };
    for (const Shot& s : shots) {
      db::Medium m;
      // Ids count from 1 in the order of the list, so the dated media are 1..19 and the two
      // undated ones 20 and 21.
      m.id = ++next_id_;
      // The local wall time, shown in the offset the medium was stored with.
      m.ts = LocalTime(s.y, s.mo, s.d, s.h, s.mi).In(s.stored_offset);
      // The key is computed from the capture time and the id, so ts and id must be set before it.
      m.sort_order = utils::CalculateOrder(*m.ts, m.id);
      m.type = 0;
      m.state = db::kUploadStateUploaded;
      m.liked = s.liked ? 1 : 0;
      m.file_name = "IMG_" + std::to_string(m.id) + ".jpg";
      f_.library().Insert(m);
      ids_.push_back(m.id);
    }
    // Two media without a capture time, one of them with a sort key inside a dated day.
    for (int64_t key :
         {int64_t{5},
          utils::CalculateOrder(base::Time::FromCivil(2024, 12, 31, 12, 0, 0, 0, 3600), 0)}) {
      db::Medium m;
      m.id = ++next_id_;
      // The capture time stays unset, so the key alone orders the medium. The second key falls at
      // noon on 31 December 2024, yet the medium has no day of its own to be grouped under.
      m.sort_order = key;
      m.state = db::kUploadStateUploaded;
      f_.library().Insert(m);
      ids_.push_back(m.id);
    }
    auto album = f_.repo().InsertNewCollection(Ctx(), "Trip", db::Bytes(32, 7), std::nullopt);
    ASSERT_TRUE(album) << album.error().Message();
    album_ = album->id;
    // Takes every second medium, the odd ids 1 to 21. The album thereby holds the undated medium
    // whose key lies inside a dated day, but not the one with key 5.
    for (size_t i = 0; i < ids_.size(); i += 2) {
      ASSERT_TRUE(f_.repo().AddMediaToCollection(Ctx(), album_, ids_[i]));
    }
  }

  // "h<index>" or "<index>:<id>".
  static std::vector<std::string> Describe(const std::vector<db::GridEntryRow>& rows) {
    // Reduces rows to their kind, position and medium, so that a failed comparison prints a
    // readable list. A tile without its medium shows as -1 and cannot match a real id.
    std::vector<std::string> out;
    for (const auto& row : rows) {
      out.push_back(row.is_header ? "h" + std::to_string(row.index)
                                  : std::to_string(row.index) + ":" +
                                        std::to_string(row.medium ? row.medium->id : -1));
    }
    return out;
  }

  // The order of these members matters: the reader is built from the repository, the translations
  // and the log above it, and is destroyed before them.
  db::testing::RepoFixture f_;
  RepoGridRepository repo_{f_.repo()};
  std::unique_ptr<i18n::Translations> translations_ = i18n::NewTranslations();
  base::LogCapture log_;
  GridReader reader_{repo_, *translations_, log_.logger(), base::SystemClock()};
  std::vector<int64_t> ids_;
  int64_t next_id_ = 0;
  int64_t album_ = 0;
};

TEST_F(GridLibraryTest, SectionPagesMatchTheStoresOwnNumbering) {
  for (const db::GridContext& grid :
       {db::GridContext{"", 0}, db::GridContext{std::string(db::kGridQueryLiked), 0},
        db::GridContext{"", album_}}) {
    for (const char* grouping : {"day", "week", "month"}) {
      auto structure = reader_.LoadStructure(Ctx(), grid, grouping);
      ASSERT_TRUE(structure) << structure.error().Message();
      ASSERT_GT(structure->total, 0);
      // Pages of 1, 3 and 7 begin and end at varying places within sections. 21 media have at most
      // 21 headers, so a page of 50 takes the whole grid at once.
      for (int64_t count : {1, 3, 7, 50}) {
        // The last page may ask for more than is left, so short pages are compared too.
        for (int64_t start = 0; start < structure->total; start += count) {
          // This side finds its rows from the anchors loaded once above, while the repository call
          // below numbers the whole grid by itself; the two must agree row for row.
          auto ours = reader_.EntriesPage(Ctx(), grid, grouping, structure->anchors,
                                          structure->total, start, count);
          auto theirs = f_.repo().GetGridEntriesPage(Ctx(), grid, grouping, start, count);
          ASSERT_TRUE(ours) << ours.error().Message();
          ASSERT_TRUE(theirs) << theirs.error().Message();
          ASSERT_EQ(Describe(*ours), Describe(*theirs))
              << "'" << grid.query << "' album " << grid.collection_id << " by " << grouping
              << " from " << start << " for " << count;
        }
      }
    }
  }
}

TEST_F(GridLibraryTest, SectionSelectionFindsTheSectionsMedia) {
  auto structure = reader_.LoadStructure(Ctx(), {}, "week");
  ASSERT_TRUE(structure);
  for (size_t section = 0; section < structure->anchors.size(); ++section) {
    const int64_t start = structure->anchors[section].index;
    // A section runs from its header to the next section's header, and the last one to the total.
    const int64_t end = section + 1 < structure->anchors.size()
                            ? structure->anchors[section + 1].index
                            : structure->total;
    auto by_section =
        reader_.MediaIDsInSection(Ctx(), {}, "week", structure->anchors, structure->total, section);
    // The range starts at the header, which adds no medium, so both ways must give the same ids in
    // the same order.
    auto by_range = reader_.MediaIDsInVisualRange(Ctx(), {}, "week", start, end);
    ASSERT_TRUE(by_section && by_range);
    EXPECT_EQ(*by_section, *by_range) << "section " << section;
  }
}

TEST_F(GridLibraryTest, AMediumsPlaceFromItsSectionIsTheStoresOwn) {
  // A medium of the library that no grid below shows.
  db::Medium trashed{.id = ++next_id_, .state = db::kUploadStateTrashed};
  // Noon on a day that other media share, so its section exists in the timeline and the lookup
  // cannot rely on a missing section to report the medium as absent.
  trashed.ts = LocalTime(2024, 12, 31, 12, 0);
  trashed.sort_order = utils::CalculateOrder(*trashed.ts, trashed.id);
  f_.library().Insert(trashed);
  std::vector<int64_t> ids = ids_;
  ids.push_back(trashed.id);
  for (const db::GridContext& grid :
       {db::GridContext{"", 0}, db::GridContext{std::string(db::kGridQueryLiked), 0},
        db::GridContext{"", album_}, db::GridContext{std::string(db::kGridQueryLargest), 0}}) {
    for (const char* grouping : {"day", "week", "month"}) {
      auto structure = reader_.LoadStructure(Ctx(), grid, grouping);
      ASSERT_TRUE(structure) << structure.error().Message();
      for (int64_t id : ids) {
        // Asked for every medium in every grid, including those it leaves out, such as media not
        // liked in the liked view; these must give no index, not a neighbour's.
        auto ours = reader_.MediaVisualIndex(Ctx(), grid, grouping, structure->anchors,
                                             structure->total, id);
        auto theirs = f_.repo().GetGridMediaVisualIndex(Ctx(), grid, grouping, id);
        ASSERT_TRUE(ours && theirs);
        // The store reports a flag and an index; the index counts only when the flag is set.
        const std::optional<int64_t> expected =
            theirs->found ? std::optional<int64_t>(theirs->index) : std::nullopt;
        EXPECT_EQ(*ours, expected) << "'" << grid.query << "' album " << grid.collection_id
                                   << " by " << grouping << " medium " << id;
      }
    }
  }
}

TEST_F(GridLibraryTest, TheGridShowsTheLibraryInGerman) {
  // Austrian German has its own month names, "Jänner" and "Feber", so the labels below also show
  // that the region of the locale is respected.
  translations_->SetLocale("de_AT");
  GridViewModel grid(repo_, *translations_, log_.logger());
  std::vector<std::string> headers;
  grid.SetHandler([&](const GridViewSnapshot& state) {
    // Each state replaces the list, so the check sees the headers of the latest state only.
    headers.clear();
    for (const GridEntry& e : state.entries()) {
      if (e.has_header()) headers.push_back(e.header().label());
    }
  });
  // The last section holds the media without a capture time.
  EXPECT_THAT(headers,
              ::testing::ElementsAre("Jänner 2025", "Dezember 2024", "Oktober 2024", "April 2024",
                                     "März 2024", "Feber 2024", ::testing::_));
}

}  // namespace
}  // namespace brendolax::viewmodels
