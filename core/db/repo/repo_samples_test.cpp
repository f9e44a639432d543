/*
 * Checks label samples at three levels: the picking of one medium per label on plain candidate
 * lists, the SQL text that builds the candidate table, and the repository calls on a real
 * database. The database tests create labels first, then attach media to them through AddMedium,
 * whose rising sort order makes the latest medium the newest. The expected rows rely on that order
 * and on media ids counting up from 1 in a new library.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/db/repo/label_samples.h"
#include "core/db/repo/repo.h"
#include "core/db/repo/testing/repo_fixture.h"

namespace brendolax::db {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int64_t kTime = 0, kLocation = 1, kText = 2, kThings = 3;
constexpr int64_t kPhoto = 0, kVideo = 1, kLive = 2;

// Builds an expected row in the order label id, text, count, sample medium.
GetSearchLabelSamplesRow Sample(int64_t id, std::string text, int64_t count, int64_t media) {
  return {.id = id, .text = std::move(text), .count = count, .sample_media_id = media};
}

TEST(SelectDiversifiedSearchLabelSamplesTest, PrefersMediaNoEarlierLabelShows) {
  struct Case {
    const char* name;
    std::vector<SearchLabelSampleCandidate> rows;
    std::vector<int64_t> want;  // the sample of each label, in order
  };
  // Arguments are label, medium, media type. Rows of one label stand together, in the order the
  // selection is to consider them.
  auto c = [](int64_t label, int64_t media, int64_t type) {
    return SearchLabelSampleCandidate{.id = label, .sample_media_id = media, .media_type = type};
  };
  // With two photos for three labels, label 1 takes 7, label 2 finds 7 used and takes 8, and label
  // 3 finds both used and falls back to its first, 7. In the last case label 1 skips video 7 for
  // photo 8, and label 2 then takes 7, the one still unused.
  const std::vector<Case> cases{
      {"nothing", {}, {}},
      {"one photo shared by two labels", {c(1, 7, kPhoto), c(2, 7, kPhoto)}, {7, 7}},
      {"two photos shared by three labels",
       {c(1, 7, kPhoto), c(1, 8, kPhoto), c(2, 7, kPhoto), c(2, 8, kPhoto), c(3, 7, kPhoto),
        c(3, 8, kPhoto)},
       {7, 8, 7}},
      {"an unused video before a used photo",
       {c(1, 7, kPhoto), c(2, 7, kPhoto), c(2, 9, kVideo)},
       {7, 9}},
      {"live photos count as photos", {c(1, 9, kVideo), c(1, 8, kLive)}, {8}},
      {"all used: the best photo",
       {c(1, 7, kVideo), c(1, 8, kPhoto), c(2, 7, kVideo), c(2, 8, kPhoto)},
       {8, 7}},
  };
  for (const Case& tc : cases) {
    std::vector<int64_t> got;
    for (const auto& row : SelectDiversifiedSearchLabelSamples(tc.rows)) {
      // Dereferenced without a check, as each label in these cases has at least one candidate and
      // so must get a sample.
      got.push_back(*row.sample_media_id);
    }
    EXPECT_EQ(got, tc.want) << tc.name;
  }
}

// The four types must give four placeholders and four arguments in the same order, so the last
// argument is 0. The closing filter keeps the rows numbered up to 8.
TEST(CreateLabelSampleMediaTempTableQueryTest, OnePlaceholderPerType) {
  const std::vector<int64_t> types{1, 2, 3, 0};
  const TempTableStatement statement = CreateLabelSampleMediaTempTableQuery(types);
  EXPECT_THAT(statement.sql, ::testing::HasSubstr("WHERE sl.label_type IN (?, ?, ?, ?)\n"));
  EXPECT_THAT(statement.sql, ::testing::EndsWith("WHERE rn <= 8;"));
  ASSERT_EQ(statement.args.size(), 4u);
  EXPECT_EQ(std::get<int64_t>(statement.args[3].value()), 0);
}

class RepoSamplesTest : public ::testing::Test {
 protected:
  Repo& repo() { return f_.repo(); }

  // A failed insert marks the test as failed but does not stop it; the 0 returned then stands for
  // no label.
  int64_t Label(int64_t type, std::string_view text, int64_t language = 1) {
    auto label = repo().InsertSearchLabel(ctx_, language, type, text, 1, true);
    EXPECT_TRUE(label);
    return label ? label->id : 0;
  }
  // A medium related to every label in `labels`; later media sort first.
  int64_t AddMedium(std::initializer_list<int64_t> labels, int64_t type = kPhoto, int64_t state = 1,
                    int64_t hidden = 0) {
    // Raised before the insert, so the first medium gets 1. As each call adds one row, sort_ also
    // equals the id of the latest medium, which the tests below use.
    ++sort_;
    const int64_t id = f_.library().Insert(Medium{
        .type = type, .state = state, .file_name = "m", .sort_order = sort_, .hidden = hidden});
    for (int64_t label : labels) EXPECT_TRUE(repo().InsertSearchLabelMedia(ctx_, label, id));
    return id;
  }

  base::Context ctx_;
  testing::RepoFixture f_;
  int64_t sort_ = 0;
};

// Media 1 and 2 belong to Gone, 3 to Wien and Bern, 4 to 23 to Rome, 24 is the shared video, 25 is
// Oslo's photo and 26 Lima's. Gone has no visible medium and must not appear at all.
TEST_F(RepoSamplesTest, LabelsComeByCountWithTheirNewestPhoto) {
  const int64_t rome = Label(kLocation, "Rome");
  const int64_t oslo = Label(kLocation, "Oslo");
  const int64_t lima = Label(kLocation, "Lima");
  // Language 0 is expected in a query for language 1, whereas Wien with language 2 is not.
  const int64_t neutral = Label(kLocation, "Bern", 0);
  const int64_t german = Label(kLocation, "Wien", 2);
  const int64_t gone = Label(kLocation, "Gone");
  AddMedium({gone}, kPhoto, 2);     // trashed
  AddMedium({gone}, kPhoto, 1, 1);  // hidden
  AddMedium({german, neutral});
  int64_t newest_rome = 0;
  for (int i = 0; i < 20; ++i) newest_rome = AddMedium({rome});
  // The newest medium Rome has, yet its sample must stay photo 23, since photos go before videos.
  // It still counts: 20 photos and this video make 21, well above the 8 candidates kept.
  AddMedium({rome, oslo, lima}, kVideo);
  const int64_t oslo_photo = AddMedium({oslo});
  AddMedium({lima});

  auto samples = repo().GetSearchLabelSamples(ctx_, 1, kLocation, 10);
  ASSERT_TRUE(samples) << samples.error().Message();
  // Oslo and Lima tie on 2: the smaller id first. Lima's photo is newer than the video.
  EXPECT_THAT(*samples, ElementsAre(Sample(rome, "Rome", 21, newest_rome),
                                    Sample(oslo, "Oslo", 2, oslo_photo),
                                    Sample(lima, "Lima", 2, sort_), Sample(neutral, "Bern", 1, 3)));
  // A limit of 0 is a valid request that gives an empty list, not an error.
  EXPECT_THAT(*repo().GetSearchLabelSamples(ctx_, 1, kLocation, 0), IsEmpty());
  auto all = repo().GetSearchLabelSamplesAllLanguages(ctx_, kLocation, 10);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 5u);  // Wien too
}

// 2024 has one medium and 1999 has two, yet 2024 comes first. "20245" and "20a4" have a medium as
// well but are left out, as they are not four digits.
TEST_F(RepoSamplesTest, YearsComeNewestFirstWhateverTheirCount) {
  const int64_t y1999 = Label(kTime, "1999");
  const int64_t y2024 = Label(kTime, "2024");
  const int64_t five = Label(kTime, "20245");
  const int64_t letters = Label(kTime, "20a4");
  AddMedium({y1999, five, letters});
  AddMedium({y1999});
  const int64_t m3 = AddMedium({y2024});
  auto years = repo().GetYearSearchLabelSamples(ctx_, kTime, 10);
  ASSERT_TRUE(years) << years.error().Message();
  // Medium 2 is the newer of the two that carry 1999.
  EXPECT_THAT(*years, ElementsAre(Sample(y2024, "2024", 1, m3), Sample(y1999, "1999", 2, 2)));
}

// One medium carries all four labels, and each category must still show it. If used media were
// remembered across categories, this would only hold by the fallback.
TEST_F(RepoSamplesTest, TheOverviewDiversifiesEachCategoryByItself) {
  const int64_t rome = Label(kLocation, "Rome");
  const int64_t year = Label(kTime, "2020");
  // Stored under language 2 while the request asks for 1, so it is found only if text ignores the
  // language.
  const int64_t sign = Label(kText, "STOP", 2);
  const int64_t cat = Label(kThings, "cat");
  const int64_t m = AddMedium({rome, year, sign, cat});
  auto result = repo().GetAllSearchCategorySamples(ctx_, {.language = 1,
                                                          .limit = 25,
                                                          .location_type = kLocation,
                                                          .text_type = kText,
                                                          .things_type = kThings,
                                                          .year_type = kTime});
  ASSERT_TRUE(result) << result.error().Message();
  EXPECT_THAT(result->location, ElementsAre(Sample(rome, "Rome", 1, m)));
  EXPECT_THAT(result->text, ElementsAre(Sample(sign, "STOP", 1, m)));  // every language
  EXPECT_THAT(result->things, ElementsAre(Sample(cat, "cat", 1, m)));
  EXPECT_THAT(result->years, ElementsAre(Sample(year, "2020", 1, m)));

  // The label types keep their default values here; with a limit of 0 the call must succeed with
  // four empty lists.
  auto none = repo().GetAllSearchCategorySamples(ctx_, {.language = 1, .limit = 0});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->location.empty() && none->text.empty() && none->things.empty() &&
              none->years.empty());
}

}  // namespace
}  // namespace brendolax::db
