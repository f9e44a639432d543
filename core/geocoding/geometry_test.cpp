#include "core/geocoding/geometry.h"

#include <gtest/gtest.h>

namespace brendolax::geocoding {
namespace {

// (lat, lon) corners of the square 0..10 in both.
const Ring kSquare = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};

TEST(GeometryTest, HaversineGivesGreatCircleKilometres) {
  EXPECT_DOUBLE_EQ(Haversine({48.2f, 16.37f}, {48.2f, 16.37f}), 0);
  EXPECT_NEAR(Haversine({0, 0}, {1, 0}), 111.19, 0.01);
  EXPECT_NEAR(Haversine({48.2082f, 16.3738f}, {48.8566f, 2.3522f}), 1034, 2);
}

TEST(GeometryTest, RingContainsByEvenOddCrossings) {
  struct Case {
    const char* what;
    Point p;
    bool inside;
  } cases[] = {
      {"centre", {5, 5}, true},
      {"north of it", {15, 5}, false},
      {"south of it", {-5, 5}, false},
      {"east of it", {5, 15}, false},
      // Level with the west vertices: nudged east, so inside.
      {"on the west edge", {5, 0}, true},
      // Level with the east vertices: nudged east, so outside.
      {"on the east edge", {5, 10}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(RingContains(kSquare, c.p), c.inside) << c.what;
}

TEST(GeometryTest, ARayThroughAVertexLongitudeIsNudgedEast) {
  // The edge runs from longitude 5 to 10; a point at longitude 5 is tested at the next
  // float above 5, which lies within the edge's span.
  EXPECT_TRUE(IntersectsWithRaycast({-1, 5}, {0, 5}, {0, 10}));
  EXPECT_FALSE(IntersectsWithRaycast({-1, 10}, {0, 5}, {0, 10}));
  // The caller's point is not changed, and an endless nudge cannot happen.
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(IntersectsWithRaycast({1, inf}, {0, 0}, {0, inf}));
}

TEST(GeometryTest, ARingOfFewerThanThreePointsContainsNothing) {
  EXPECT_FALSE(RingContains(Ring{{0, 0}, {10, 10}}, {5, 5}));
  EXPECT_FALSE(PolygonContains(Polygon{{{{0, 0}}, {{10, 10}}}}, {5, 5}));
}

TEST(GeometryTest, AHoleIsOutsideItsPolygon) {
  const Ring hole = {{4, 4}, {4, 6}, {6, 6}, {6, 4}};
  const Ring island = {{4.5f, 4.5f}, {4.5f, 5.5f}, {5.5f, 5.5f}, {5.5f, 4.5f}};
  const Polygon with_hole{{kSquare, hole}};
  EXPECT_TRUE(PolygonContains(with_hole, {2, 2}));
  EXPECT_FALSE(PolygonContains(with_hole, {5, 5}));
  EXPECT_TRUE(PolygonContains(Polygon{{kSquare, hole, island}}, {5, 5}));
}

}  // namespace
}  // namespace brendolax::geocoding
