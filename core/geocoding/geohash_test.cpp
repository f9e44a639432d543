/*
 * Checks the geohash functions against a known position, the bounds of cell u2 and the places
 * where the grid ends: the 180th meridian, a pole and the longest permitted text.
 */
#include "core/geocoding/geohash.h"

#include <gtest/gtest.h>

namespace brendolax::geocoding {
namespace {

TEST(GeohashTest, EncodesAndBoundsAKnownPosition) {
  EXPECT_EQ(EncodeGeohash(57.64911, 10.40744, 11), "u4pruydqqvj");
  EXPECT_EQ(EncodeGeohash(57.64911, 10.40744, 2), "u4");
  // Ten bits split evenly, so a two-character cell is 360/32 = 11.25 degrees wide and 180/32 =
  // 5.625 high.
  const GeohashBox box = DecodeGeohashBox("u2");
  EXPECT_DOUBLE_EQ(box.min_lat, 45);
  EXPECT_DOUBLE_EQ(box.max_lat, 50.625);
  EXPECT_DOUBLE_EQ(box.min_lon, 11.25);
  EXPECT_DOUBLE_EQ(box.max_lon, 22.5);
  // The extreme corners belong to the outermost cells.
  EXPECT_EQ(EncodeGeohash(90, 180, 2), "zz");
  EXPECT_EQ(EncodeGeohash(-90, -180, 2), "00");
}

TEST(GeohashTest, NeighboursLieOneCellAwayInListOrder) {
  const GeohashBox cell = DecodeGeohashBox("u2");
  const double height = cell.max_lat - cell.min_lat;
  const double width = cell.max_lon - cell.min_lon;
  // Rows follow the order of Neighbourhood, the cell itself first. The plain sums below hold
  // because u2 and its neighbours touch neither the 180th meridian nor a pole.
  const int steps[9][2] = {{0, 0},  {1, 0},   {1, 1},  {0, 1}, {-1, 1},
                           {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  const auto cells = Neighbourhood("u2");
  for (int i = 0; i < 9; ++i) {
    const GeohashBox box = DecodeGeohashBox(cells[i]);
    EXPECT_DOUBLE_EQ(box.min_lat, cell.min_lat + steps[i][0] * height) << cells[i];
    EXPECT_DOUBLE_EQ(box.min_lon, cell.min_lon + steps[i][1] * width) << cells[i];
    EXPECT_EQ(cells[i].size(), 2u);
  }
}

TEST(GeohashTest, NeighboursWrapAtTheDateLineAndStopAtThePoles) {
  const std::string east_edge = EncodeGeohash(0, 179, 2);
  EXPECT_EQ(Neighbour(east_edge, Direction::kEast), EncodeGeohash(0, -179, 2));
  EXPECT_EQ(Neighbour(EncodeGeohash(0, -179, 2), Direction::kWest), east_edge);
  // The centre 87.1875 plus 5.625 is 92.8125, clamped to 90, which encodes into the same top row.
  const std::string polar = EncodeGeohash(89, 0, 2);
  EXPECT_EQ(Neighbour(polar, Direction::kNorth), polar);
}

TEST(GeohashTest, OnlyAlphabetTextOfAtMostTwelveIsAGeohash) {
  for (const char* good : {"u2", "0", "zzzzzzzzzzzz"}) EXPECT_TRUE(IsGeohash(good)) << good;
  // The alphabet has no a and no capitals; the last text has 13 characters.
  for (const char* bad : {"", "a2", "U2", "u2/", "..", "u 2", "zzzzzzzzzzzzz"}) {
    EXPECT_FALSE(IsGeohash(bad)) << bad;
  }
}

}  // namespace
}  // namespace brendolax::geocoding
