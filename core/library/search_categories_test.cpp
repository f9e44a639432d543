/*
 * Checks the sample lists of SearchCategories on a fixture library filled with persons, faces and
 * labels, together with the title casing they use. The later tests turn to the caches that keep
 * those lists: an observer registered at the hub turns media changes into invalidations, and the
 * detail screen must then load again. A label's type, language and media decide where it should
 * appear, so the tests add labels that must stay out next to those that must show.
 */
#include "core/library/search_categories.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/library/testing/search_fixture.h"
#include "core/library/title_case.h"
#include "core/search/indexer.h"
#include "core/viewmodels/screens/testing/fake_search_category_detail_delegate.h"

namespace brendolax::library {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const base::Context kSamplesCtx = base::Context::Background();

std::vector<std::string> Ids(const std::vector<SearchCategory> &categories) {
  std::vector<std::string> ids;
  for (const auto &c : categories) ids.push_back(c.id);
  return ids;
}

std::vector<std::string> Names(const std::vector<SearchSample> &samples) {
  std::vector<std::string> names;
  for (const auto &s : samples) names.push_back(s.name);
  return names;
}

// The address function returns "face:" and the id, so a sample's thumb_file tells which face was
// asked for. The fixture is declared first because the lists are built from its parts.
class SearchCategoriesTest : public ::testing::Test {
 protected:
  testing::SearchFixture s_;
  SearchCategories categories_{s_.parts(),
                               [](int64_t face) { return "face:" + std::to_string(face); }};
};

// A letter after an apostrophe or a hyphen starts a new word, but one after a digit does not: "3d"
// keeps its small d. Letters that are already capital stay so.
TEST(TitleCaseTest, UpperCasesTheFirstLetterOfEveryWord) {
  // The case with a byte that is not valid UTF-8 must come back unchanged. Its literal is split
  // because a, b and c are hex digits and would otherwise be read as part of the escape.
  const struct {
    std::string_view text, want;
  } cases[] = {
      {"new york", "New York"},
      {"rock'n'roll", "Rock'N'Roll"},
      {"über-straße", "Über-Straße"},
      {"3d print", "3d Print"},
      {"ALREADY Up", "ALREADY Up"},
      {"\xff"
       "abc",
       "\xff"
       "abc"},
      {"", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(TitleCase(c.text), c.want) << c.text;
}

TEST_F(SearchCategoriesTest, ListsFailUnwrappedWhenLoggedOut) {
  testing::LibraryFixture logged_out;
  SearchCategories lists(logged_out.parts(), {});
  // The message has no prefix here, unlike the "not logged in: " of the person edits.
  EXPECT_EQ(lists.GetSearchCategories(kSamplesCtx).error().Message(), "requires logged in account");
  EXPECT_EQ(lists.GetSearchSamples(kSamplesCtx, "person").error().Message(),
            "requires logged in account");
}

TEST_F(SearchCategoriesTest, AFreshLibraryHasNoCategoriesAndPersonsFollowTheFlag) {
  // The flag is still off at this point, so not even the persons entry appears.
  EXPECT_THAT(Ids(*categories_.GetSearchCategories(kSamplesCtx)), IsEmpty());
  s_.SetFeature("face_recognition", true);
  auto with_flag = categories_.GetSearchCategories(kSamplesCtx);
  ASSERT_TRUE(with_flag);
  ASSERT_THAT(Ids(*with_flag), ElementsAre("person"));
  EXPECT_EQ((*with_flag)[0].name, "People");
  // With the flag on, the category is listed although the library has no person.
  EXPECT_THAT((*with_flag)[0].samples, IsEmpty());
}

TEST_F(SearchCategoriesTest, OverviewOrdersCategoriesAndTitleCasesOnlyText) {
  s_.SetFeature("face_recognition", true);
  const int64_t a = s_.lib().Add({.state = 1});
  const int64_t b = s_.lib().Add({.state = 1});
  // Person 7 gets face 11 as thumbnail, and person 8 gets none, which is why the address of the
  // second sample is expected empty.
  s_.AddPerson(7, "Anna", 11);
  s_.AddFace(11, a, 7);
  s_.AddFace(12, b, 7);
  s_.AddPerson(8, "Ben");
  s_.AddFace(13, a, 8);
  // The last argument hides the person, who must be missing from the list in spite of having a
  // face.
  s_.AddPerson(9, "Hidden", std::nullopt, 0, true);
  s_.AddFace(14, a, 9);
  const int64_t place =
      s_.AddLabel(search::kLabelTypeLocation, "new york", i18n::kLanguageEnglish, {a});
  // A German place, expected to be missing from the overview, whereas the German text label after
  // it is expected to show.
  s_.AddLabel(search::kLabelTypeLocation, "münchen", i18n::kLanguageGerman, {a});
  s_.AddLabel(search::kLabelTypeText, "hello world", i18n::kLanguageGerman, {b});
  s_.AddLabel(search::kLabelTypeTime, "2019", 0, {a});
  s_.AddLabel(search::kLabelTypeTime, "2023", 0, {b});
  // A time label that is not a plain year; only "2023" and "2019" may be listed.
  s_.AddLabel(search::kLabelTypeTime, "May 2023", 0, {b});

  auto overview = categories_.GetSearchCategories(kSamplesCtx);
  ASSERT_TRUE(overview) << overview.error().Message();
  // No label of the things type was added, so that category is absent.
  ASSERT_THAT(Ids(*overview), ElementsAre("person", "location", "text", "years"));
  const auto &persons = (*overview)[0].samples;
  ASSERT_THAT(Names(persons), ElementsAre("Anna", "Ben"));
  EXPECT_EQ(persons[0], (SearchSample{.id = 7,
                                      .name = "Anna",
                                      .item_count = 2,
                                      .thumb_file = "face:11",
                                      .query = "builtin:person:7"}));
  EXPECT_EQ(persons[1].thumb_file, "");
  const auto &places = (*overview)[1];
  EXPECT_EQ(places.name, "Places");
  ASSERT_THAT(Names(places.samples), ElementsAre("new york"));
  EXPECT_EQ(places.samples[0].query, "builtin:labelid:" + std::to_string(place));
  EXPECT_EQ(places.samples[0].media_id, a);
  EXPECT_EQ((*overview)[2].name, "Text");
  EXPECT_THAT(Names((*overview)[2].samples), ElementsAre("Hello World"));
  // The name is the translation of the key "Years"; the id remains "years".
  EXPECT_EQ((*overview)[3].name, "Time travel");
  EXPECT_THAT(Names((*overview)[3].samples), ElementsAre("2023", "2019"));
}

// The feature flag is never set here, yet the person is listed.
TEST_F(SearchCategoriesTest, DetailListsEveryKnownCategoryWhateverTheFlag) {
  const int64_t a = s_.lib().Add({.state = 1});
  s_.AddPerson(7, "anna");
  s_.AddFace(11, a, 7);
  s_.AddLabel(search::kLabelTypeLocation, "new york", 0, {a});
  s_.AddLabel(search::kLabelTypeThings, "red car", i18n::kLanguageEnglish, {a});
  s_.AddLabel(search::kLabelTypeText, "stop here", i18n::kLanguageGerman, {a});
  s_.AddLabel(search::kLabelTypeTime, "2021", 0, {a});
  // A full date shares the type of the year labels but must not be listed among them.
  s_.AddLabel(search::kLabelTypeTime, "21.05.2021", 0, {a});
  const struct {
    std::string_view id;
    std::vector<std::string> names;
  } cases[] = {
      {"person", {"anna"}},
      {"location", {"New York"}},
      {"things", {"Red Car"}},
      {"text", {"Stop Here"}},
      {"years", {"2021"}},
      {"Person", {}},
      {"year", {}},
      {"", {}},
  };
  // Person names come back as stored ("anna") while the place, thing and text labels are
  // title-cased. The last three ids match no category, since "Person" differs in case and "year"
  // lacks its s, and they succeed with an empty list.
  for (const auto &c : cases) {
    auto samples = categories_.GetSearchSamples(kSamplesCtx, c.id);
    ASSERT_TRUE(samples) << c.id << ": " << samples.error().Message();
    EXPECT_EQ(Names(*samples), c.names) << c.id;
  }
}

TEST_F(SearchCategoriesTest, MediaChangesDropTheSamplesOfBothScreens) {
  // The observer is what links the hub to the caches; without registering it the events below
  // would reach no cache.
  auto observer = std::make_shared<SearchSampleCacheObserver>(s_.caches());
  s_.lib().parts().hub.RegisterGridObserver(observer);
  const int64_t id = s_.lib().Add({.state = -5});
  auto &hub = s_.lib().parts().hub;
  hub.MediaAdded(s_.lib().Stored(id));
  hub.MediaHideChanged(id, true);
  hub.MediaLikeChanged(id, true);
  hub.Uploading(id);
  hub.ItemCached(id, "/tmp/x.jpg");
  hub.ReloadGrid();
  hub.MediaRemoved(id);
  // Seven events leave only four invalidations, so not every event at the hub drops the samples.
  EXPECT_THAT(s_.Invalidations(), ElementsAre("media added", "media hidden changed",
                                              "media state updated", "media removed"));

  // The detail screen fetches a cached category again only once dropped.
  auto delegate = std::make_shared<screens::testing::FakeSearchCategoryDetailDelegate>();
  s_.detail().SetDelegate(delegate);
  // Opens the detail screen as navigation would; the part before the separator is the category id
  // the delegate is asked for.
  const auto show = [&] {
    s_.detail().SyncNavigationRoute(APP_ROUTE_SEARCH_CATEGORY_DETAIL, "person|||People");
  };
  // The first call loads the samples and the second finds them cached. The state update drops
  // them, so the third loads again: two loads for three visits.
  show();
  show();
  hub.MediaStateUpdated(id, 1);
  show();
  EXPECT_THAT(delegate->log.Calls(),
              ElementsAre("LoadSearchSamples(person)", "LoadSearchSamples(person)"));
}

// With no screen attached yet, an invalidation does nothing, and it writes no log line either.
TEST(SearchSampleCachesTest, NothingIsDroppedBeforeTheScreensExist) {
  base::LogCapture log;
  SearchSampleCaches caches(log.logger());
  caches.Invalidate("media added");
  EXPECT_EQ(log.Text(), "");
}

}  // namespace
}  // namespace brendolax::library
