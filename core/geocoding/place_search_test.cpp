/*
 * Checks the three searches with hand-made shapes and places at known distances from a point.
 * Distances are set by moving points along a meridian, and chosen on both sides of the 10, 20 and
 * 2 km limits. Log output serves as evidence of whether FindShape found a containing shape or fell
 * back to the nearest vertex.
 */
#include "core/geocoding/place_search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/testing/log_capture.h"
#include "core/geocoding/geohash.h"
#include "core/geocoding/geometry.h"

namespace brendolax::geocoding {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Degrees of latitude per kilometre, near enough for placing test points.
constexpr float kDegPerKm = 1.0f / 111.19f;

// Moving along a meridian keeps the scale the same at every latitude, which a move east would not;
// 10 km adds about 0.09 degrees.
Point North(Point p, double km) { return {p.lat + static_cast<float>(km) * kDegPerKm, p.lon}; }

TEST(PlaceSearchTest, NeighbourCellsWithinTenKilometresAreAdded) {
  // The cell u2 spans latitudes 45 to 50.625 and longitudes 11.25 to 22.5.
  const std::string n = Neighbour("u2", Direction::kNorth);
  // Mid-cell, over 300 km from the nearest edge, so no probe matches.
  EXPECT_THAT(GeoHashesForPoint({47.8f, 16.9f}, 2), ElementsAre("u2"));
  EXPECT_THAT(GeoHashesForPoint({50.59f, 11.28f}, 2),
              ElementsAre("u2", Neighbour("u2", Direction::kNorthWest),
                          Neighbour("u2", Direction::kWest), n));
  EXPECT_THAT(GeoHashesForPoint({45.03f, 22.46f}, 2),
              ElementsAre("u2", Neighbour("u2", Direction::kSouthEast),
                          Neighbour("u2", Direction::kSouth), Neighbour("u2", Direction::kEast)));
  // About 5 km below the north edge but hundreds from either corner, so the single-edge probe
  // decides.
  EXPECT_THAT(GeoHashesForPoint({50.58f, 16.9f}, 2), ElementsAre("u2", n));
  EXPECT_THAT(GeoHashesForPoint({47.8f, 11.3f}, 2),
              ElementsAre("u2", Neighbour("u2", Direction::kWest)));
}

// The box fits the polygon exactly, and the ring lists four corners without repeating the first.
// Tests change one of the two to tell their effects apart.
RegionShape Square(int64_t id, float lat, float lon, float size) {
  const Ring ring = {{lat, lon}, {lat, lon + size}, {lat + size, lon + size}, {lat + size, lon}};
  return {id, "AT", {{lat, lon}, {lat + size, lon + size}}, {Polygon{{ring}}}};
}

TEST(PlaceSearchTest, TheFirstContainingShapeWinsAndBoxEdgesCount) {
  base::LogCapture log;
  // Shape 1 lies elsewhere, while 2 and 3 both contain the point, so the answer depends on their
  // order.
  const std::vector<RegionShape> shapes = {Square(1, 20, 20, 1), Square(2, 0, 0, 10),
                                           Square(3, 0, 0, 10)};
  EXPECT_EQ(FindShape(log.logger(), {5, 5}, shapes).value()->region_id, 2);

  // The box ends where the polygon has only begun; the point on its corner still passes.
  RegionShape boxed = Square(4, 0, 0, 10);
  boxed.bounding_box = {{0, 0}, {5, 5}};
  EXPECT_EQ(FindShape(log.logger(), {5, 5}, std::vector{boxed}).value()->region_id, 4);
  // The search message is absent, so both matches came from containment and not from the fallback.
  EXPECT_EQ(log.Text().find("searching nearest shape"), std::string::npos);
}

TEST(PlaceSearchTest, ANearbyVertexWithinTwentyKilometresStandsInForContainment) {
  const Point origin{47, 15};
  const auto shape_at = [&](double km) {
    RegionShape shape = Square(9, 0, 0, 0.001f);
    // Only this vertex is moved near the origin; the others stay close to the equator, thousands
    // of kilometres away, so it alone sets the distance.
    shape.geometry[0].rings[0][0] = North(origin, km);
    shape.bounding_box = {{0, 0}, {0, 0}};
    return shape;
  };
  const RegionShape near = shape_at(19.9);
  const RegionShape far = shape_at(20.1);
  // Float rounding and the approximate scale could carry a vertex across the limit, so the setup
  // is checked before the result.
  ASSERT_LT(Haversine(origin, near.geometry[0].rings[0][0]), 20);
  ASSERT_GE(Haversine(origin, far.geometry[0].rings[0][0]), 20);

  base::LogCapture log;
  EXPECT_EQ(FindShape(log.logger(), origin, std::vector{near}).value()->region_id, 9);
  EXPECT_THAT(log.Text(), HasSubstr("Found close shape for point"));
  const auto none = FindShape(log.logger(), origin, std::vector{far});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "no shape found");
  EXPECT_FALSE(FindShape(log.logger(), origin, {}));
}

TEST(PlaceSearchTest, ADistrictFurtherThanTwoKilometresGivesWayToANearerCity) {
  const Point p{47, 15};
  struct Case {
    double district_km;
    double city_km;
    // The first district is within 2 km and stays although the city is nearer. The other two are
    // beyond it, and there the city's distance decides.
    bool district_kept;
  } cases[] = {{1.5, 0.5, true}, {3, 1, false}, {3, 4, true}};
  for (const Case& c : cases) {
    const std::vector<Location> cities = {
        {North(p, c.district_km), 1, 0, LocationCategory::kCityDistrict},
        {North(p, c.city_km), 2, 0, LocationCategory::kCity}};
    const NearestPlaces found = FindCity(p, cities, 0);
    ASSERT_NE(found.city, nullptr);
    EXPECT_EQ(found.city->location_id, 2);
    EXPECT_EQ(found.district != nullptr, c.district_kept) << c.district_km << " " << c.city_km;
  }
}

TEST(PlaceSearchTest, CitiesOfTheRegionAndOfNoRegionAreCandidates) {
  const Point p{47, 15};
  const std::vector<Location> cities = {
      {North(p, 1), 10, 7, LocationCategory::kOther},  // nearest, but another region
      {North(p, 5), 11, 0, LocationCategory::kCity},
      {North(p, 3), 12, 5, LocationCategory::kCity},
  };
  // Region 5 rules out place 10, which leaves 11 at 5 km and 12 at 3 km.
  EXPECT_EQ(FindCity(p, cities, 5).city->location_id, 12);
  // Without the third entry no place belongs to region 5, so the filter is off and place 10 wins
  // at 1 km despite its region 7.
  EXPECT_EQ(FindCity(p, std::span(cities).first(2), 5).city->location_id, 10);  // none of 5
  EXPECT_EQ(FindCity(p, {}, 5).city, nullptr);
}

}  // namespace
}  // namespace brendolax::geocoding
