/*
 * Runs each pairing rule on its own, and then all of them together, over one table of name pairs.
 * A rule that grows looser or stricter therefore shows up even where another rule still accepts
 * the pair.
 */
#include "core/takeout/matchers.h"

#include <gtest/gtest.h>

#include <string>

namespace brendolax::takeout {
namespace {

// `n` counts copies of the text, not bytes: 46 times "é" is 92 bytes. Zero or less gives an empty
// text.
std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(MatchersTest, EachRulePairsTheNamesItWasMadeFor) {
  struct Case {
    std::string sidecar;
    std::string medium;
    // The flags stand in the order of kMatchers. A row may set several, since the rules overlap:
    // an exact pair also satisfies the prefix test for edited names.
    bool fast_track, normal, edited_name, forgotten_duplicate;
  };
  // Several rows sit on a limit. IMG_1234_12345678 is 17 characters, just under 8 + 10, while one
  // more digit makes 18 and fails. 42 "A" with ".jpg" make exactly 46 bytes, and 48 make 52.
  const Case cases[] = {
      {"IMG_1234.JPG.json", "IMG_1234.JPG", true, false, true, false},
      {"Trip/IMG_1234.JPG.json", "Trip/IMG_1234.JPG", true, false, true, false},
      {"IMG_1234.JPG.json", "IMG_1234-edited.JPG", false, false, true, false},
      {"IMG_1234.JPG.json", "IMG_1234-bearbeitet.JPG", false, false, true, false},
      {"IMG_1234.JPG(1).json", "IMG_1234(1).JPG", false, false, true, false},
      {"IMG_1234.JPG(1).json", "IMG_1234(2).JPG", false, false, false, false},
      {"IMG_1234.json", "IMG_1234(1).JPG", false, false, false, true},
      {"IMG_1234.json", "IMG_1234_12345678.JPG", false, false, true, true},
      {"IMG_1234.json", "IMG_1234_123456789.JPG", false, false, true, false},
      {"clip.mp4.jpg.json", "clip-edited.mp4", false, false, true, false},
      // Cut to the first 46 characters of the medium's name.
      {Repeat("A", 46) + ".json", Repeat("A", 48) + ".jpg", false, true, true, true},
      // 46 characters, not 46 bytes: each "é" is two.
      {Repeat("é", 46) + ".json", Repeat("é", 48) + ".jpg", false, true, true, true},
      {Repeat("é", 23) + ".json", Repeat("é", 48) + ".jpg", false, false, true, false},
      // More than 46 bytes but not more than 46 characters: one character less.
      {Repeat("é", 23) + ".json", Repeat("é", 24) + ".jpg", false, true, true, true},
      // A name of exactly 46 bytes never reaches the rules for cut names.
      {Repeat("A", 41) + ".json", Repeat("A", 42) + ".jpg", false, false, true, true},
      {"other.json", "IMG_1.JPG", false, false, false, false},
  };
  for (const Case& c : cases) {
    // Names the pair in a failure message, as the expectations below are the same for every row.
    SCOPED_TRACE(c.sidecar + " / " + c.medium);
    EXPECT_EQ(MatchFastTrack(c.sidecar, c.medium), c.fast_track);
    EXPECT_EQ(MatchNormal(c.sidecar, c.medium), c.normal);
    EXPECT_EQ(MatchEditedName(c.sidecar, c.medium), c.edited_name);
    EXPECT_EQ(MatchForgottenDuplicates(c.sidecar, c.medium), c.forgotten_duplicate);
    // The expected value is derived from the row's flags, so a new row needs no column for the
    // combination.
    EXPECT_EQ(AnyMatcher(c.sidecar, c.medium),
              c.fast_track || c.normal || c.edited_name || c.forgotten_duplicate);
  }
}

}  // namespace
}  // namespace brendolax::takeout
