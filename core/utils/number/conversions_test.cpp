// Numbers as text: coordinates and id lists.
#include <gtest/gtest.h>

#include <string_view>

#include "core/utils/number/coordinates.h"
#include "core/utils/number/id_list.h"

namespace brendolax::utils {
namespace {

// The sign becomes the hemisphere letter and zero counts as N and E. For 48.2082, 0.2082 × 60 =
// 12.492 gives 12 minutes, and 0.492 × 60 = 29.52 seconds.
TEST(FormatLatLongTest, WritesDegreesMinutesSecondsAndHemispheres) {
  const struct {
    double lat, lon;
    const char* text;
  } cases[] = {
      {48.2082, 16.3738, "48°12'29.52\"N16°22'25.68\"E"},
      {-33.8568, -70, "33°51'24.48\"S70°0'0.00\"W"},
      {0, 0, "0°0'0.00\"N0°0'0.00\"E"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatLatLong(c.lat, c.lon), c.text);
}

// A leading sign of either kind is accepted, up to the largest 64-bit value.
TEST(IDListFromStringTest, ReadsCommaSeparatedIds) {
  EXPECT_EQ(IDListFromString("1,2,3").value(), (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(IDListFromString("-7,+8,9223372036854775807").value(),
            (std::vector<int64_t>{-7, 8, INT64_MAX}));
}

// Spaces are not trimmed, and an empty text counts as one empty part, so it is an error and not an
// empty list. One past the 64-bit maximum has its own message.
TEST(IDListFromStringTest, FailsOnTheFirstPartThatIsNoNumber) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"1, 2", "could not parse id  2: parsing \" 2\": invalid syntax"},
      {"", "could not parse id : parsing \"\": invalid syntax"},
      {"1,,2", "could not parse id : parsing \"\": invalid syntax"},
      {"1,x", "could not parse id x: parsing \"x\": invalid syntax"},
      {"+-1", "could not parse id +-1: parsing \"+-1\": invalid syntax"},
      {"9223372036854775808",
       "could not parse id 9223372036854775808: parsing \"9223372036854775808\": value out of "
       "range"},
  };
  for (const auto& c : cases) {
    const auto ids = IDListFromString(c.text);
    // The error may only be read once the result is known to have failed.
    ASSERT_FALSE(ids) << c.text;
    EXPECT_EQ(ids.error().Message(), c.error);
  }
}

// An empty list gives an empty text, and a single part gets no separator.
TEST(JoinTest, PutsTheSeparatorBetweenParts) {
  EXPECT_EQ(Join(std::vector<std::string>{}, "|||"), "");
  EXPECT_EQ(Join(std::vector<std::string>{"a"}, "|||"), "a");
  EXPECT_EQ(Join(std::vector<std::string_view>{"a", "b", "c"}, "|||"), "a|||b|||c");
}

}  // namespace
}  // namespace brendolax::utils
