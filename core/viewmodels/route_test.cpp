/*
 * Checks how routes split into screen and parameter, and which parameter texts are accepted as
 * ids.
 */
#include "core/viewmodels/route.h"

#include <gtest/gtest.h>

namespace brendolax::viewmodels {
namespace {

// The second slash decides: "/maingrid/" has a parameter, though an empty one, while "album/12"
// with its single slash stays whole.
TEST(RouteTest, SplitsScreenAndParameter) {
  struct Case {
    std::string text;
    bool has_param;
    std::string screen;
    std::string param;
  };
  for (const Case& c : std::vector<Case>{
           {"/album/12", true, "/album", "12"},
           {"/maingrid", false, "/maingrid", ""},
           {"/maingrid/", true, "/maingrid", ""},
           {"/a/b/c", true, "/a", "b"},
           {"album/12", false, "album/12", ""},
           {"", false, "", ""},
           {"/maingrid/ liked ", true, "/maingrid", " liked "},
       }) {
    const Route route(c.text);
    EXPECT_EQ(route.HasParam(), c.has_param) << c.text;
    EXPECT_EQ(route.Screen(), c.screen) << c.text;
    EXPECT_EQ(route.Param(), c.param) << c.text;
  }
}

TEST(RouteTest, IdsAreWholeNumbers) {
  EXPECT_EQ(ParseRouteId("12"), 12);
  EXPECT_EQ(ParseRouteId("-5"), -5);
  // from_chars skips no leading blanks and knows no "0x" prefix, so "0x1f" stops after the 0; the
  // long run of nines exceeds int64_t.
  for (const char* bad : {"", "abc", "12abc", " 12", "12 ", "0x1f", "1.5", "99999999999999999999",
                          "12;DROP TABLE media"}) {
    EXPECT_EQ(ParseRouteId(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace brendolax::viewmodels
