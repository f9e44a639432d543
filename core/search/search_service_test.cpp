/*
 * Checks suggestions and search through a real IndexService over a filled library. The constructor
 * gives each label a medium of its own and notes the ids of labels, media and persons by their
 * text, and the expected values are built from these maps. Service() sets up the services anew
 * over the same library, log and translations, so a test can change the locale or the data first.
 */
#include "core/search/search_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/testing/log_capture.h"
#include "core/search/testing/fake_indexer.h"
#include "core/search/testing/search_library.h"

namespace brendolax::search {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr int64_t kNeutral = 0, kEnglish = 1, kGerman = 2;

}  // namespace

// Lets gtest print a suggestion readably when a comparison fails. It sits outside the unnamed
// namespace because gtest finds it by argument-dependent lookup.
void PrintTo(const AutoComplete& a, std::ostream* os) {
  *os << "{" << a.type << ", \"" << a.description << "\", " << a.query << "}";
}

namespace {

class SearchServiceTest : public ::testing::Test {
 protected:
  SearchServiceTest() {
    // The texts are chosen to be confused easily: "March" and "März" differ by language, "100%"
    // and "1000" would both match if a typed "%" were a wildcard, and the two dates share day and
    // month but stand in the table against their order, 30 before 20.
    const struct {
      int64_t language, type;
      const char* text;
      int64_t order;
      bool visible;
    } labels[] = {
        {kEnglish, 0, "March", 3, false},       {kGerman, 0, "März", 3, false},
        {kEnglish, 0, "12.03.2021", 30, false}, {kEnglish, 0, "12.03.2020", 20, false},
        {kNeutral, 7, "Canon", 10, false},      {kEnglish, 0, "", 99999, false},
        {kNeutral, 6, "100%", 0, true},         {kNeutral, 6, "1000", 0, true},
        {kEnglish, 1, "Annaberg", 5, true},
    };
    for (const auto& l : labels) {
      const db::Medium medium = lib_.AddMedium({.file_name = l.text});
      // Keyed by the label's text, which works as long as no text occurs twice in the table.
      media_[l.text] = medium.id;
      const int64_t id =
          lib_.repo().InsertSearchLabel(ctx_, l.language, l.type, l.text, l.order, l.visible)->id;
      label_ids_[l.text] = id;
      EXPECT_TRUE(lib_.repo().InsertSearchLabelMedia(ctx_, id, medium.id));
    }
    persons_["Anna"] = lib_.AddPerson("Anna", 2);
    persons_["Unnamed"] = lib_.AddPerson("Unnamed", 3);
    persons_["Unbenannt"] = lib_.AddPerson("Unbenannt", 1);
  }

  // Each call replaces both services, so a reference from an earlier call is no longer valid. The
  // index service comes first because the search service is built on it. Its indexers have the IDs
  // 0 and 7, so the labels of types 1 and 6 belong to no indexer here.
  SearchService& Service() {
    index_ = std::make_unique<IndexService>(
        lib_.repo(), log_.logger(), translations_,
        std::vector<std::shared_ptr<Indexer>>{std::make_shared<testing::FakeIndexer>(0, "time"),
                                              std::make_shared<testing::FakeIndexer>(7, "camera")},
        2);
    search_ = std::make_unique<SearchService>(lib_.repo(), log_.logger(), *index_);
    return *search_;
  }
  // The lookup inserts 0 for an unknown text, so a mistyped label shows up as a wrong id in the
  // comparison and not as an error here.
  AutoComplete Label(const char* text, int64_t type = 0) {
    return {type, text, "builtin:labelid:" + std::to_string(label_ids_[text])};
  }
  AutoComplete Person(const char* name) {
    return {kLabelTypePerson, name, "builtin:person:" + std::to_string(persons_[name])};
  }

  base::Context ctx_;
  testing::SearchLibrary lib_;
  i18n::Translations translations_;
  base::LogCapture log_;
  std::map<std::string, int64_t> media_, label_ids_, persons_;
  std::unique_ptr<IndexService> index_;
  std::unique_ptr<SearchService> search_;
};

// Typed "mar" finds "March" in English but nothing in German, where "März" needs its umlaut.
// Labels come before persons, as "Ann" shows, and dates follow their order value, 2020 (20) before
// 2021 (30). "%" and "_" count as plain characters: the first finds "100%" and not "1000", the
// second finds nothing.
TEST_F(SearchServiceTest, SuggestionsForTypedText) {
  const struct {
    const char* locale;
    const char* typed;
    std::vector<AutoComplete> want;
  } cases[] = {
      {"en", "mar", {Label("March")}},
      {"en", "  CANON\t", {Label("Canon", 7)}},
      // A typed date reads as its normal form: every 12 March.
      {"en", "12.3", {Label("12.03.2020"), Label("12.03.2021")}},
      {"en", "12.3.2021", {Label("12.03.2021")}},
      {"en", "Ann", {Label("Annaberg", 1), Person("Anna")}},
      // The default name of new persons in the current language is not offered.
      {"en", "Un", {Person("Unbenannt")}},
      {"de", "Un", {Person("Unnamed")}},
      {"de", "mär", {Label("März")}},
      {"de", "mar", {}},
      {"en", "%", {Label("100%", 6)}},
      {"en", "_", {}},
      {"en", "   ", {}},
  };
  for (const auto& c : cases) {
    translations_.SetLocale(c.locale);
    EXPECT_THAT(Service().Autocomplete(ctx_, c.typed), ElementsAreArray(c.want))
        << c.locale << " '" << c.typed << "'";
  }
}

// Six persons match, with 1 to 6 media, and "Pia 1" with the fewest drops out. The lower-case
// query shows that case does not matter for names.
TEST_F(SearchServiceTest, AtMostFivePersonsWithTheMostMediaAfterTheLabels) {
  for (int i = 1; i <= 6; ++i) {
    const std::string name = "Pia " + std::to_string(i);
    persons_[name] = lib_.AddPerson(name, i);
  }
  EXPECT_THAT(Service().Autocomplete(ctx_, "pia"),
              ElementsAre(Person("Pia 6"), Person("Pia 5"), Person("Pia 4"), Person("Pia 3"),
                          Person("Pia 2")));
}

// Asks the index service directly, since Autocomplete() stops an empty text; Service() is called
// just to build it. The labels of type 0 come in rising order, 3, 20, 30 and 99999, then that of
// type 7. "Annaberg" and the type 6 labels are absent because no indexer has their type, and
// "Unnamed" is left out although it has the most media.
TEST_F(SearchServiceTest, WithoutTextTheFirstLabelsOfEachIndexerAndTheTopPersons) {
  Service();
  EXPECT_THAT(index_->GetAutoCompletes(ctx_, "").value(),
              ElementsAre(Label("March"), Label("12.03.2020"), Label("12.03.2021"), Label(""),
                          Label("Canon", 7), Person("Anna"), Person("Unbenannt")));
}

// No locale is set, yet "März" is found, so search is not bound to the current language as
// suggestions are. The comparison ignores the order of the results.
TEST_F(SearchServiceTest, SearchFindsMediaByTheirLabels) {
  const struct {
    const char* typed;
    std::vector<std::string> want;  // by the label each medium carries
  } cases[] = {
      {"12.3.2021", {"12.03.2021"}},
      {" 12.3 ", {"12.03.2021", "12.03.2020"}},
      {"MÄRZ", {}},  // outside ASCII only the exact case matches
      {"März", {"März"}},
      {"%", {"100%"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    std::vector<int64_t> want;
    for (const std::string& label : c.want) want.push_back(media_[label]);
    std::vector<int64_t> got;
    for (const db::Medium& m : Service().Search(ctx_, c.typed)) got.push_back(m.id);
    EXPECT_THAT(got, ::testing::UnorderedElementsAreArray(want)) << "'" << c.typed << "'";
  }
}

// The tables go one after the other and stay gone: the first loss breaks the suggestions, the
// second the search. "mar" would match the label "March", yet the suggestions come back empty, so
// a failed person lookup drops the labels as well.
TEST_F(SearchServiceTest, RepositoryFailuresGiveNothingAndOneErrorLine) {
  SearchService& service = Service();
  lib_.fixture().Exec("DROP TABLE clusters");
  EXPECT_THAT(service.Autocomplete(ctx_, "mar"), IsEmpty());
  lib_.fixture().Exec("DROP TABLE search_label_media");
  EXPECT_THAT(service.Search(ctx_, "mar"), IsEmpty());
  std::vector<std::string> errors;
  for (const std::string& line : log_.Lines()) {
    if (line.find("level=ERROR") != std::string::npos) errors.push_back(line);
  }
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_THAT(errors[0], ::testing::HasSubstr("msg=\"failed to get clusters: "));
  EXPECT_THAT(errors[1], ::testing::HasSubstr("msg=\"failed to search media\" err="));
}

}  // namespace
}  // namespace brendolax::search
