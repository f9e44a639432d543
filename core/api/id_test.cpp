/*
 * Pins how an identifier splits into time, node and step, and how it is written and read as text.
 * The first test shifts fields into place and reads them back. The others send values through the
 * unsigned decimal text and the quoted signed JSON form, using both the class's methods and the
 * nlohmann conversions, and then try input the readers must refuse.
 */
#include "core/api/id.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace brendolax::api {
namespace {

TEST(IdTest, BitFields) {
  EXPECT_EQ(ID(0).Time().FormatRFC3339(), "1900-01-01T00:00:00Z");
  EXPECT_EQ(ID(int64_t{1} << 19).Time().FormatRFC3339(), "1900-01-01T00:00:00.001Z");
  // 0xFF << 11 is 522240, just under 1 << 19 (524288), so the eight node bits are full and nothing
  // spills into the time.
  EXPECT_EQ(ID(0xFF << 11).Node(), 255);
  // The step bits change neither the time nor the node.
  const ID with_step((int64_t{5} << 19) | (7 << 11) | 0x7FF);
  EXPECT_EQ(with_step.Time(), ID(int64_t{5} << 19).Time());
  EXPECT_EQ(with_step.Node(), 7);
  // A time field before the epoch keeps its sign.
  EXPECT_EQ(ID(-(int64_t{1} << 19)).Time().FormatRFC3339(), "1899-12-31T23:59:59.999Z");
  // 2024-03-01T12:00:00Z is 3918283200 s after the epoch.
  const ID recent((int64_t{3918283200000} << 19) | (3 << 11) | 9);
  EXPECT_EQ(recent.Time().FormatRFC3339(), "2024-03-01T12:00:00Z");
  EXPECT_EQ(recent.Node(), 3);
}

TEST(IdTest, TextForms) {
  // The two forms part ways for negative values: -5 is 2^64 - 5 in text but stays "-5" in json.
  struct Case {
    int64_t value;
    std::string text, json;
  };
  const Case cases[] = {
      {0, "0", R"("0")"},
      {1234, "1234", R"("1234")"},
      {-5, "18446744073709551611", R"("-5")"},
      {INT64_MAX, "9223372036854775807", R"("9223372036854775807")"},
      {INT64_MIN, "9223372036854775808", R"("-9223372036854775808")"},
  };
  for (const Case& c : cases) {
    const ID id(c.value);
    EXPECT_EQ(id.String(), c.text);
    EXPECT_EQ(id.StringPtr(), c.text);
    EXPECT_EQ(id.MarshalJSON(), c.json);
    EXPECT_EQ(ID::FromString(c.text).value(), id) << c.text;
    // 42 is not among the cases, so a read that succeeded without storing anything would show.
    ID read(42);
    ASSERT_TRUE(read.UnmarshalJSON(c.json)) << c.json;
    EXPECT_EQ(read, id);
    EXPECT_EQ(nlohmann::json(id).dump(), c.json);
    EXPECT_EQ(nlohmann::json::parse(c.json).get<ID>(), id);
  }
}

TEST(IdTest, UnmarshalAcceptsASignAndNothingElse) {
  ID id;
  ASSERT_TRUE(id.UnmarshalJSON(R"("+17")"));
  EXPECT_EQ(id.Value(), 17);
  ASSERT_TRUE(id.UnmarshalJSON(R"("007")"));
  EXPECT_EQ(id.Value(), 7);
}

// The message tells the two failures apart: quoted text that is no number in range is shown
// without its JSON quotes, while input lacking a pair of quotes is shown whole. A lone quote
// character cannot serve as both ends.
TEST(IdTest, UnmarshalRefusesAndKeepsTheValue) {
  const std::pair<std::string, std::string> cases[] = {
      {R"("")", R"(parsing identifier "": invalid syntax)"},
      {R"("12 3")", R"(parsing identifier "12 3": invalid syntax)"},
      {R"(" 1")", R"(parsing identifier " 1": invalid syntax)"},
      {R"("-")", R"(parsing identifier "-": invalid syntax)"},
      {R"("+-1")", R"(parsing identifier "+-1": invalid syntax)"},
      {R"("1e3")", R"(parsing identifier "1e3": invalid syntax)"},
      {R"("9223372036854775808")",
       R"(parsing identifier "9223372036854775808": value out of range)"},
      {R"("-9223372036854775809")",
       R"(parsing identifier "-9223372036854775809": value out of range)"},
      {"1234", R"(invalid identifier "1234": not a quoted decimal number)"},
      {"null", R"(invalid identifier "null": not a quoted decimal number)"},
      {R"(")", R"(invalid identifier "\"": not a quoted decimal number)"},
      {"", R"(invalid identifier "": not a quoted decimal number)"},
  };
  for (const auto& [json, error] : cases) {
    ID id(99);
    const auto read = id.UnmarshalJSON(json);
    ASSERT_FALSE(read) << json;
    EXPECT_EQ(read.error().Message(), error);
    EXPECT_EQ(id.Value(), 99) << json;
  }
}

// The last text is what String writes for ID(-1), yet it exceeds INT64_MAX, so the signed JSON
// form refuses it.
TEST(IdTest, JsonDecodingRefusesNumbersNullAndBadText) {
  for (const char* json : {"1234", "null", R"("12a")", R"("18446744073709551615")"}) {
    EXPECT_THROW(nlohmann::json::parse(json).get<ID>(), nlohmann::json::type_error) << json;
  }
}

// 18446744073709551616 is 2^64, one past the largest unsigned value.
TEST(IdTest, FromStringRefusesWhatStringNeverWrites) {
  for (const char* text : {"", "-1", "+1", "1 ", "18446744073709551616", "0x10"}) {
    EXPECT_FALSE(ID::FromString(text)) << text;
  }
}

}  // namespace
}  // namespace brendolax::api
