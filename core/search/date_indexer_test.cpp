/*
 * Runs DateIndexer through a real IndexService and reads the labels back from the search library.
 * The expectations therefore cover what the store keeps, including the merging of equal labels,
 * and not just what the indexer returns.
 */
#include "core/search/date_indexer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/testing/log_capture.h"
#include "core/search/index_service.h"
#include "core/search/testing/search_library.h"

namespace brendolax::search {
namespace {

using ::testing::ElementsAre;
using testing::LabelRow;
using ::testing::UnorderedElementsAreArray;

// Sunday, 5 March 2023, 23:30 in UTC+1: the labels follow the stored zone's calendar.
const base::Time kSunday = base::Time::FromCivil(2023, 3, 5, 23, 30, 0, 0, 3600);

class DateIndexerTest : public ::testing::Test {
 protected:
  // Indexes the media in the language of `locale` and returns the first one's labels.
  std::vector<LabelRow> LabelsIn(const char* locale, std::vector<db::Medium> media) {
    translations_.SetLocale(locale);
    // The service gets the repository, not the media: the list only tells which medium's labels to
    // return. The locale must be set before the run, because the indexer asks translations_ for
    // its language and month names while labelling.
    IndexService service(lib_.repo(), log_.logger(), translations_,
                         {std::make_shared<DateIndexer>()}, 2);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this helper returns
    // one.
    EXPECT_TRUE(service.IndexMediaItems(base::Context(), nullptr));
    return lib_.Labels(media.front().id);
  }

  testing::SearchLibrary lib_;
  i18n::Translations translations_;
  base::LogCapture log_;
};

// Each case expects five rows from six labels, since both date labels have the same text and order
// here. The order of a month with its year is year times 12 plus month: 2023 * 12 + 3 = 24279 for
// March and 24277 for January.
TEST_F(DateIndexerTest, TheDateLabelsOfOneMediumInEachLanguage) {
  const int64_t unix = kSunday.Unix();
  const struct {
    const char* locale;
    std::vector<LabelRow> want;
  } cases[] = {
      {"en_US",
       {{1, 0, "March", 3, false},
        {1, 0, "2023", 2023, true},
        {1, 0, "Sunday", 0, false},
        {1, 0, "March 2023", 24279, true},
        {1, 0, "05.03.2023", unix, false}}},
      {"de_DE",
       {{2, 0, "März", 3, false},
        {2, 0, "2023", 2023, true},
        {2, 0, "Sonntag", 0, false},
        {2, 0, "März 2023", 24279, true},
        {2, 0, "05.03.2023", unix, false}}},
      {"de_AT",
       {{2, 0, "Jänner", 1, false},
        {2, 0, "2023", 2023, true},
        {2, 0, "Sonntag", 0, false},
        {2, 0, "Jänner 2023", 24277, true},
        {2, 0, "29.01.2023", base::Time::FromCivil(2023, 1, 29, 8, 0, 0, 0, 0).Unix(), false}}},
  };
  for (const auto& c : cases) {
    // The Austrian case needs a January date, as its month name is what differs from de_DE; 29
    // January 2023 is a Sunday too.
    const base::Time when = std::string_view(c.locale) == "de_AT"
                                ? base::Time::FromCivil(2023, 1, 29, 8, 0, 0, 0, 0)
                                : kSunday;
    EXPECT_THAT(LabelsIn(c.locale, {lib_.AddMedium({.ts = when})}),
                UnorderedElementsAreArray(c.want))
        << c.locale;
  }
}

TEST_F(DateIndexerTest, MediaOfOneMonthShareItsLabelsAndMediaWithoutTimeGetThePlaceholder) {
  const db::Medium first = lib_.AddMedium({.ts = kSunday});
  // Three days later is 8 March, still the same month, so both media need the label "March": one
  // row, two links.
  const db::Medium second = lib_.AddMedium({.ts = kSunday.Add(base::hours(24 * 3))});
  const db::Medium timeless = lib_.AddMedium();
  LabelsIn("en", {first, second, timeless});
  EXPECT_EQ(lib_.fixture().Count("SELECT COUNT(*) FROM search_label WHERE text = 'March'"), 1);
  EXPECT_EQ(lib_.fixture().Count("SELECT COUNT(*) FROM search_label_media slm JOIN search_label"
                                 " sl ON sl.id = slm.label_id WHERE sl.text = 'March'"),
            2);
  // The indexer returns nothing for this medium, yet one invisible row of order 99999 is linked to
  // it.
  EXPECT_THAT(lib_.Labels(timeless.id), ElementsAre(LabelRow{1, 0, "", 99999, false}));
}

}  // namespace
}  // namespace brendolax::search
