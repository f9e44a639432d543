/*
 * Checks that the compiled-in country table equals its data file, that known rows parse to the
 * expected values, and that malformed rows name their line and fault.
 */
#include "core/geocoding/country_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace brendolax::geocoding {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(CountryTableTest, TheEmbeddedBytesAreThoseOfTheDataFile) {
  // Binary mode keeps line endings untranslated, so the comparison is byte for byte.
  std::ifstream in(BX_COUNTRY_TABLE_FILE, std::ios::binary);
  ASSERT_TRUE(in) << BX_COUNTRY_TABLE_FILE;
  const std::string file{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(EmbeddedCountryTable(), file);
}

TEST(CountryTableTest, RowsGiveLanguagesWithoutRegionsAndIdentifiers) {
  const CountryData table = GetCountryData().value();
  EXPECT_EQ(table.size(), 252u);
  EXPECT_EQ(table.at("AD"), (CountryDatum{{"ca"}, 3041565}));
  EXPECT_EQ(table.at("AT"), (CountryDatum{{"de", "hr", "hu", "sl"}, 2782113}));
  // An empty language field gives a list with one empty code, not an empty list.
  EXPECT_EQ(table.at("AQ"), (CountryDatum{{""}, 6697173}));
  // Equal codes are not merged and keep the order of the row, hence "zh" twice.
  EXPECT_THAT(table.at("HK").langs, ElementsAre("zh", "yue", "zh", "en"));
  EXPECT_EQ(table.at("IN").langs.size(), 26u);
  EXPECT_EQ(table.at("US").geonames_id, 6252001);
}

TEST(CountryTableTest, MalformedRowsAreErrors) {
  // The second case has a good first row, which shows that line numbers count from 1 and that one
  // bad row fails the whole table.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"AT\tde\t1\t2", "record on line 1: wrong number of fields (4, want 3)"},
      {"AD\tca\t3041565\nAT\tde", "record on line 2: wrong number of fields (2, want 3)"},
      {"AT\tde\t27x", "record on line 1: invalid identifier \"27x\""},
      {"AT\tde\t", "record on line 1: invalid identifier \"\""},
  };
  for (const auto& c : cases) {
    const auto table = ParseCountryTable(c.text);
    ASSERT_FALSE(table) << c.text;
    EXPECT_EQ(table.error().Message(), c.error);
  }
  // A repeated code replaces the earlier row.
  EXPECT_EQ(ParseCountryTable("AT\tde\t1\nAT\ten\t2").value().at("AT"), (CountryDatum{{"en"}, 2}));
}

}  // namespace
}  // namespace brendolax::geocoding
