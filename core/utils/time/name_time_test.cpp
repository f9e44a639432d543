#include "core/utils/time/name_time.h"

#include <gtest/gtest.h>

namespace brendolax::utils {
namespace {

TEST(ExtractTimeFromNameTest, ReadsTheThreePatterns) {
  const struct {
    const char* name;
    const char* utc;  // nullptr: no time
  } cases[] = {
      // Date and time.
      {"IMG_20210315_142530.jpg", "2021-03-15T14:25:30Z"},
      {"PXL_20230704-081500123.mp4", "2023-07-04T08:15:00Z"},
      {"2019-12-31 235959.png", "2019-12-31T23:59:59Z"},
      {"2019-12-31 23:59:59.png", nullptr},
      {"VID20220101000000", "2022-01-01T00:00:00Z"},
      {"IMG_19000101_000000.jpg", nullptr},  // year out of range, nothing else matches
      {"IMG_20210315_246030.jpg", nullptr},
      // Date before a capital letter or a known extension.
      {"20210315-A.jpg", "2021-03-15T00:00:00Z"},
      {"IMG-20200101-WA0001.jpg", "2020-01-01T00:00:00Z"},
      {"2020_02_29.mov", "2020-02-29T00:00:00Z"},
      {"20210315-a.jpg", nullptr},
      {"20210315.gif", nullptr},
      // Dotted day, month and two-digit year with a dotted time.
      {"Foto 15.03.21 um 14.25", "2021-03-15T14:25:00Z"},
      {"24.12.99 at 18.30.05", "1999-12-24T18:30:05Z"},
      {"WhatsApp Image 01.02.50_10.11.12.jpeg", "1950-02-01T10:11:12Z"},
      {"01.02.49 10.11", "2049-02-01T10:11:00Z"},
      {"Screenshot 2023-12-24 at 18.30.05.png", nullptr},
      {"\xff\xfe IMG_20210315_142530.jpg", "2021-03-15T14:25:30Z"},  // not UTF-8
      {"holiday.jpg", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto t = ExtractTimeFromName(c.name);
    if (!c.utc) {
      EXPECT_FALSE(t) << c.name << " gave " << t->FormatRFC3339();
      continue;
    }
    ASSERT_TRUE(t) << c.name;
    EXPECT_EQ(t->FormatRFC3339(), c.utc) << c.name;
    EXPECT_EQ(t->OffsetSeconds(), 0);
  }
}

TEST(ExtractTimeFromNameTest, AnImpossibleDayIsNoMatchAndTheNextPatternIsTried) {
  const struct {
    const char* name;
    const char* utc;
  } cases[] = {
      {"IMG_20210231_120000.jpg", nullptr},
      {"IMG_20210229_120000.jpg", nullptr},
      {"IMG_20200229_120000.jpg", "2020-02-29T12:00:00Z"},
      {"20210431-A.jpg", nullptr},
      {"31.04.21 um 10.00", nullptr},
      // Pattern 1 reads an impossible date; pattern 3 still finds its own.
      {"20210231_120000 aka 15.03.21 um 14.25", "2021-03-15T14:25:00Z"},
      // Pattern 1 fails on the day; the date alone before "_A" is pattern 2's.
      {"20210230_235959_A 20210301-B", "2021-03-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    const auto t = ExtractTimeFromName(c.name);
    if (!c.utc) {
      EXPECT_FALSE(t) << c.name << " gave " << t->FormatRFC3339();
    } else {
      ASSERT_TRUE(t) << c.name;
      EXPECT_EQ(t->FormatRFC3339(), c.utc) << c.name;
    }
  }
}

}  // namespace
}  // namespace brendolax::utils
