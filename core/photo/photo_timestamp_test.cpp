/*
 * Checks the accepted forms of ParsePhotoTimestamp and the source order of PhotoTimestamp with
 * tables of cases. Both tests pass a fallback zone one hour east of UTC, so a text without a zone
 * must come out one hour earlier in UTC, and a mix-up of given and fallback zone shows.
 */
#include "core/photo/photo_timestamp.h"

#include <gtest/gtest.h>

#include <string>

namespace brendolax::photo {
namespace {

constexpr int kPlusOneHour = 3600;

// The expected times are built at offset 0, so the tables show each result in UTC.
base::Time Utc(int y, int mo, int d, int h, int mi, int s = 0, int nanos = 0) {
  return base::Time::FromCivil(y, mo, d, h, mi, s, nanos, 0);
}

// "10:00:00-03:30" must become 13:30 UTC, and 01:00 on 1 January 1900 in the fallback zone is
// midnight UTC, still in 1900. The empty results cover a year too early, 29 February outside a
// leap year, hour 24, missing seconds, a space before the zone, and dashes combined with a space
// instead of "T".
TEST(ParsePhotoTimestampTest, ReadsTheFourFormsInTheirZoneOrTheGivenOne) {
  const struct {
    std::string text;
    base::Time want;  // the zero time for none
  } cases[] = {
      {"2021-06-01T10:00:00Z", Utc(2021, 6, 1, 10, 0)},
      {"2021-06-01T10:00:00.5+02:00", Utc(2021, 6, 1, 8, 0, 0, 500'000'000)},
      {"2021-06-01T10:00:00", Utc(2021, 6, 1, 9, 0)},
      {"2021:06:01 10:00:00-03:30", Utc(2021, 6, 1, 13, 30)},
      {"2021:06:01 10:00:00", Utc(2021, 6, 1, 9, 0)},
      {"2021:06:01 10:00:00.123", Utc(2021, 6, 1, 9, 0, 0, 123'000'000)},
      {"1900:01:01 01:00:00", Utc(1900, 1, 1, 0, 0)},
      {"1899:12:31 23:59:59+00:00", {}},
      {"2021:02:29 10:00:00", {}},
      {"2021:06:01 24:00:00", {}},
      {"0000:00:00 00:00:00", {}},
      {"    :  :     :  :  ", {}},
      {"2021:06:01 10:00", {}},
      {"2021:06:01 10:00:00 +02:00", {}},
      {"2021-06-01 10:00:00", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    const base::Time got = ParsePhotoTimestamp(c.text, kPlusOneHour);
    // The input and the time it gave are printed, since the cases have no names.
    EXPECT_EQ(got, c.want) << c.text << " gave " << got.FormatRFC3339();
  }
}

// Files text tags through TagMaps::Add, so a name repeated within one source would keep its last
// value.
TagMaps Texts(
    std::initializer_list<std::pair<TagSource, std::pair<const char*, const char*>>> tags) {
  TagMaps maps;
  for (const auto& [source, tag] : tags) {
    maps.Add({.source = source, .name = tag.first, .value = std::string(tag.second)});
  }
  return maps;
}

// Beyond the order of sources, this pins that EXIF times are compared after their offsets are
// applied, that an unreadable XMP original does not block the creation date, and that an IPTC date
// needs its time. 05:04:03+01:00 must give 04:04:03 UTC.
TEST(PhotoTimestampTest, TakesTheFirstSourceWithAUsableTime) {
  using enum TagSource;
  const struct {
    const char* name;
    TagMaps tags;
    base::Time want;
  } cases[] = {
      {"original with its offset",
       Texts({{kExif, {"DateTimeOriginal", "2021:06:01 10:00:00"}},
              {kExif, {"OffsetTimeOriginal", "+02:00"}}}),
       Utc(2021, 6, 1, 8, 0)},
      {"original without offset, in the device's zone",
       Texts({{kExif, {"DateTimeOriginal", "2021:06:01 10:00:00"}}}), Utc(2021, 6, 1, 9, 0)},
      {"a modification before the original wins",
       Texts({{kExif, {"DateTimeOriginal", "2021:06:01 10:00:00"}},
              {kExif, {"ModifyDate", "2020:01:01 10:00:00"}},
              {kExif, {"OffsetTime", "Z"}}}),
       Utc(2020, 1, 1, 10, 0)},
      {"a modification after the original loses",
       Texts({{kExif, {"DateTimeOriginal", "2021:06:01 10:00:00"}},
              {kExif, {"ModifyDate", "2022:01:01 10:00:00"}}}),
       Utc(2021, 6, 1, 9, 0)},
      {"a date before 1900 gives way to the XMP creation date",
       Texts({{kExif, {"DateTimeOriginal", "1899:06:01 10:00:00"}},
              {kXmp, {"DateTimeOriginal", "garbage"}},
              {kXmp, {"CreateDate", "2019-05-04T03:02:01Z"}}}),
       Utc(2019, 5, 4, 3, 2, 1)},
      {"IPTC date and time",
       Texts({{kIptc, {"DateCreated", "2018:07:06"}}, {kIptc, {"TimeCreated", "05:04:03+01:00"}}}),
       Utc(2018, 7, 6, 4, 4, 3)},
      {"IPTC date without time", Texts({{kIptc, {"DateCreated", "2018:07:06"}}}), {}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) {
    // 60 is in minutes here, while ParsePhotoTimestamp takes seconds.
    EXPECT_EQ(PhotoTimestamp(c.tags, 60), c.want) << c.name;
  }
}

}  // namespace
}  // namespace brendolax::photo
