/*
 * Compares formatted texts with exact expected strings, mostly in tables whose rows are formatted
 * before the loop checks them. Besides ordinary verbs it covers argument mismatches, numeric
 * extremes, refused widths and the cause that Errorf attaches.
 */
#include "core/base/format.h"

#include <gtest/gtest.h>

#include "core/base/testing/comma_locale.h"

namespace brendolax::base {
namespace {

// Texts of numbers do not change with the locale's decimal sign.
TEST(SprintfTest, FloatsAreWrittenAlikeWhateverTheLocalesDecimalSign) {
  const testing::CommaDecimalLocale comma;
  if (!comma.made()) GTEST_SKIP() << "no locale definitions to make a comma locale from";
  // Reading the trial texts back by the locale would stop at the point, so no precision would
  // match 3.5 and it would come out as "3.500000".
  EXPECT_EQ(Sprintf("%v %v %v", 3.5, 0.1, 1.5e-7), "3.5 0.1 1.5e-07");
}

TEST(SprintfTest, VerbsFlagsAndWidths) {
  const Error err("disk full");
  struct Case {
    std::string got, want;
  };
  // The last two rows hold the ends of the integer range: the largest uint64_t, and INT64_MIN,
  // whose magnitude doesn't fit an int64_t.
  const Case cases[] = {
      {Sprintf("failed to open %s: %v", "a.jpg", err), "failed to open a.jpg: disk full"},
      {Sprintf("%d|%5d|%-5d|%05d|%+d", 42, 42, 42, -42, 7), "42|   42|42   |-0042|+7"},
      {Sprintf("%x %X %#x %o", 255, 255, 255, 8), "ff FF 0xff 10"},
      {Sprintf("%q", "say \"hi\"\n\x01"), "\"say \\\"hi\\\"\\n\\x01\""},
      {Sprintf("%q", "ä\u200b"), "\"ä\\u200b\""},
      {Sprintf("%.2f %f %e", 3.14159, 1.5, 1234.5), "3.14 1.500000 1.234500e+03"},
      {Sprintf("%v %v %v %v", 3.5, 1e6, 1e-5, 100000.0), "3.5 1e+06 1e-05 100000"},
      {Sprintf("%t %v", true, false), "true false"},
      {Sprintf("%s took %v", "sync", Duration(1'500'000'000)), "sync took 1.5s"},
      {Sprintf("%.3s|%6s|%-6s|", "abcdef", "ab", "ab"), "abc|    ab|ab    |"},
      {Sprintf("100%%"), "100%"},
      {Sprintf("%d %d", 1), "1 %!d(MISSING)"},
      {Sprintf("%d", 1, "x"), "1%!(EXTRA string=x)"},
      {Sprintf("%c", 0x263A), "☺"},
      {Sprintf("%x", "hi"), "6869"},
      {Sprintf("%+v", err), "disk full"},
      {Sprintf("%d", uint64_t{18446744073709551615u}), "18446744073709551615"},
      {Sprintf("%d", INT64_MIN), "-9223372036854775808"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(SprintfTest, HugeWidthsAndPrecisionsAreRefusedNotBuilt) {
  struct Case {
    std::string got, want;
  };
  // 4294967297 is 2^32 + 1, so a wrapped 32-bit count would pass as precision 1 and print "1.5".
  // The last row shows that the limit itself is still allowed.
  const Case cases[] = {
      {Sprintf("%999999999s|%d", "a", 1), "%!(BADWIDTH)a|1"},
      {Sprintf("%99999999999999999999d", 7), "%!(BADWIDTH)7"},
      {Sprintf("%.4294967297f", 1.5), "%!(BADPREC)1.500000"},
      {Sprintf("%-5.1000001s|", "abc"), "%!(BADPREC)abc  |"},
      {std::to_string(Sprintf("%1000000d", 1).size()), "1000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(ErrorfTest, FirstWrappedErrorBecomesTheCause) {
  const Error a("a failed"), b("b failed");
  // `b` goes through %v, so its text appears but it doesn't join the chain.
  const Error e = Errorf("x: %w, %v", a, b);
  EXPECT_EQ(e.Message(), "x: a failed, b failed");
  EXPECT_TRUE(e.Is(a));
  EXPECT_FALSE(e.Is(b));
  EXPECT_EQ(Errorf("plain %d", 1).Cause(), nullptr);
}

}  // namespace
}  // namespace brendolax::base
