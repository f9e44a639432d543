/*
 * Checks the shortening of suggestion texts on its own, then the lists SearchFilters builds from
 * rows in the fixture's repository. The test class logs an account in and gives the fixture's
 * services to one SearchFilters. Its helper stores labels and returns their ids, which the
 * expectations compare with the results. In these tests language 1 goes with English, 2 with
 * German, and 0 marks a label shown in either.
 */
#include "core/library/search_filters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/library/suggestion_text.h"
#include "core/library/testing/library_fixture.h"

namespace brendolax::library {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const base::Context kFilterCtx = base::Context::Background();

// For "ber" the search looks for " ber" in the lower-cased text with a blank put in front. It is
// found at position 14, which is where "Berlin" starts in the text itself, and 16 characters from
// there give "Berlin am Brande".
TEST(FormatDescriptionTest, LongTextsShowAWindowFromTheTypedWord) {
  const std::string sentence = "Willkommen in Berlin am Brandenburger Tor";
  // The rows cover both sides of the limit: 20 characters stay whole, 21 are cut to 16. An empty
  // input searches for a single blank, which matches at position 0, so the window opens at the
  // start of the text.
  const struct {
    std::string_view typed, text, shown;
  } cases[] = {
      {"ber", sentence, "Berlin am Brande"},
      {"BER", sentence, "Berlin am Brande"},
      // Only word starts match.
      {"lin", sentence, "Willkommen in Be"},
      {"xyz", sentence, "Willkommen in Be"},
      {"will", sentence, "Willkommen in Be"},
      {"x", "exactly twenty bytes", "exactly twenty bytes"},
      {"x", "twenty-one characters", "twenty-one chara"},
      {"x", "short\nwith a break", "short\nwith a break"},
      // Characters, not bytes: 20 umlauts are 40 bytes and stand whole.
      {"x", "ääääääääääääääääääää", "ääääääääääääääääääää"},
      {"öl", "Straße zum Ölberg und weiter", "Ölberg und weite"},
      {"", sentence, "Willkommen in Be"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(FormatDescription(c.typed, c.text), c.shown) << c.typed << " / " << c.text;
  }
}

class SearchFiltersTest : public ::testing::Test {
 protected:
  SearchFiltersTest() { f_.LogIn(); }

  // Stores a label and ties it to the medium. The returned id also ends the "builtin:labelid:"
  // query of the label's suggestion.
  int64_t Label(int64_t medium, int64_t language, int64_t type, std::string_view text) {
    auto label = f_.repo().InsertSearchLabel(kFilterCtx, language, type, text, 0, true);
    EXPECT_TRUE(f_.repo().InsertSearchLabelMedia(kFilterCtx, label->id, medium));
    return label->id;
  }

  // Must stay above filters_, whose initializer calls f_.parts(): members are built in the order
  // they are declared.
  testing::LibraryFixture f_;
  SearchFilters filters_{f_.parts()};
};

TEST_F(SearchFiltersTest, ElevenQuickFiltersInTheCurrentLanguage) {
  auto english = filters_.GetSearchFilter();
  ASSERT_EQ(english.size(), 11u);
  EXPECT_EQ(english[0], (Filter{"on_this_day", "On this day", "builtin:query_on_this_day"}));
  EXPECT_EQ(english[6], (Filter{"largest", "Largest files", "builtin:largest"}));
  EXPECT_EQ(english[10], (Filter{"not_uploaded", "Not uploaded", "builtin:not_uploaded"}));
  // The same SearchFilters object has to follow the switch, and a regional locale has to find the
  // German texts.
  f_.translations().SetLocale("de_AT");
  auto german = filters_.GetSearchFilter();
  EXPECT_EQ(german[8], (Filter{"trash", "Papierkorb", "builtin:query_trashed"}));
  EXPECT_EQ(german[1].description, "Favoriten");
}

TEST_F(SearchFiltersTest, AMediumsLabelsLeaveOutTimeAndOtherLanguages) {
  const int64_t medium = f_.Add({.state = 1});
  Label(medium, 1, 0, "12.03.2024");
  const int64_t place = Label(medium, 1, 1, "Rome");
  // Language 0 keeps this label in both lists below, while "Rome" appears only in English and
  // "Strand" only in German.
  const int64_t camera = Label(medium, 0, 7, "Canon");
  const int64_t german = Label(medium, 2, 3, "Strand");
  EXPECT_THAT(filters_.GetSearchLabels(medium).value(),
              ElementsAre(SearchLabel{place, 1, "Rome"}, SearchLabel{camera, 7, "Canon"}));
  f_.translations().SetLocale("de");
  EXPECT_THAT(filters_.GetSearchLabels(medium).value(),
              ElementsAre(SearchLabel{camera, 7, "Canon"}, SearchLabel{german, 3, "Strand"}));

  // With language 0 the label fits the current language, so only its time type can remove it. The
  // outcome is an empty list, not an error.
  const int64_t only_time = f_.Add({.state = 1});
  Label(only_time, 0, 0, "2024");
  EXPECT_THAT(filters_.GetSearchLabels(only_time).value(), IsEmpty());
}

TEST_F(SearchFiltersTest, SuggestionsCarryTheirKindAndAShortenedText) {
  const int64_t medium = f_.Add({.state = 1});
  const int64_t text = Label(medium, 1, 2, "Willkommen in Berlin am Brandenburger Tor");
  const int64_t place = Label(medium, 1, 1, "Berlin");
  const int64_t keyword = Label(medium, 0, 6, "berlin trip");
  const auto suggestions = filters_.GetSearchAutocomplete("ber");
  // The order of suggestions is left open. "berlin trip" has 11 characters and so stays whole,
  // while the sentence is cut.
  EXPECT_THAT(suggestions,
              ::testing::UnorderedElementsAre(
                  Filter{"text", "Berlin am Brande", "builtin:labelid:" + std::to_string(text)},
                  Filter{"location", "Berlin", "builtin:labelid:" + std::to_string(place)},
                  Filter{"", "berlin trip", "builtin:labelid:" + std::to_string(keyword)}));
  EXPECT_THAT(filters_.GetSearchAutocomplete(kFilterCtx, "  "), IsEmpty());
}

}  // namespace
}  // namespace brendolax::library
