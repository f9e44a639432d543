#include "core/viewmodels/screens/fill_template.h"

#include <gtest/gtest.h>

namespace brendolax::screens {
namespace {

TEST(FillTemplateTest, TakesOnlyTextAndNumberPlaceholdersInOrder) {
  EXPECT_EQ(FillTemplate("%d items waiting – no internet connection", {3}),
            "3 items waiting – no internet connection");
  EXPECT_EQ(FillTemplate("Get %s bonus with code %s: %s", {"1 GB", "ABC", "https://x"}),
            "Get 1 GB bonus with code ABC: https://x");
  EXPECT_EQ(FillTemplate("%s 📁 %s 📷", {"12", int64_t{340}}), "12 📁 340 📷");
  EXPECT_EQ(FillTemplate("%d", {int64_t{-9'000'000'000}}), "-9000000000");
}

// A translation is data: nothing in it may read memory or change what is written beyond
// its own placeholders.
TEST(FillTemplateTest, WritesEverythingElseAsItStands) {
  struct Case {
    const char* text;
    const char* want;
  };
  for (const Case& c : {
           Case{"100% done", "100% done"}, Case{"%n%x%p%%%", "%n%x%p%%%"},
           Case{"%.1f %5s %-d", "%.1f %5s %-d"},
           Case{"%s and %d and %s", "a and 2 and %s"},  // a placeholder left without argument
           Case{"ends with %", "ends with %"},
           Case{"none", "none"},  // arguments beyond the placeholders are dropped
       }) {
    EXPECT_EQ(FillTemplate(c.text, {"a", 2}), c.want) << c.text;
  }
  // An argument's own placeholders are not filled.
  EXPECT_EQ(FillTemplate("%s%s", {"%s", "x"}), "%sx");
}

}  // namespace
}  // namespace brendolax::screens
