/*
 * Works out for one point which geohash cells to read, which region shape it belongs to, and which
 * city and district are nearest. The functions keep no state and compare Haversine distances in
 * kilometres. FindShape and FindCity return pointers into the caller's spans, so that data must
 * outlive the results.
 */
#include "core/geocoding/place_search.h"

#include <algorithm>
#include <limits>

#include "core/geocoding/geohash.h"
#include "core/geocoding/geometry.h"

namespace brendolax::geocoding {

namespace {

// Larger than any real distance, so the first candidate always beats it. A distance still at this
// value means that nothing was found.
constexpr double kFar = std::numeric_limits<double>::max();

bool BoxHolds(const Rect& box, Point p) {
  return box.south_west.lat <= p.lat && p.lat <= box.north_east.lat &&
         box.south_west.lon <= p.lon && p.lon <= box.north_east.lon;
}

}  // namespace

std::vector<std::string> GeoHashesForPoint(Point point, size_t precision) {
  const std::string cell = EncodeGeohash(point.lat, point.lon, precision);
  const GeohashBox box = DecodeGeohashBox(cell);
  const float min_lat = static_cast<float>(box.min_lat);
  const float max_lat = static_cast<float>(box.max_lat);
  const float min_lon = static_cast<float>(box.min_lon);
  const float max_lon = static_cast<float>(box.max_lon);
  using enum Direction;
  struct Test {
    Point probe;
    // Entries of `neighbours` past this count are zero-filled, not chosen, so the loop must stop
    // here.
    int count;
    Direction neighbours[3];
  };
  // Corners stand before edges because the loop stops at the first hit: near a corner an edge
  // probe could match too and would add one cell in place of three. In u2, with its north-west
  // corner at 50.625, 11.25, the point 50.59, 11.28 lies under 5 km from it and gets three
  // neighbours.
  const Test tests[] = {
      {{max_lat, min_lon}, 3, {kNorthWest, kWest, kNorth}},
      {{max_lat, max_lon}, 3, {kNorthEast, kNorth, kEast}},
      {{min_lat, min_lon}, 3, {kSouthWest, kWest, kSouth}},
      {{min_lat, max_lon}, 3, {kSouthEast, kSouth, kEast}},
      {{max_lat, point.lon}, 1, {kNorth}},
      {{min_lat, point.lon}, 1, {kSouth}},
      {{point.lat, min_lon}, 1, {kWest}},
      {{point.lat, max_lon}, 1, {kEast}},
  };
  std::vector<std::string> cells{cell};
  for (const Test& test : tests) {
    if (Haversine(point, test.probe) < kNeighbourCellKm) {
      for (int i = 0; i < test.count; ++i) cells.push_back(Neighbour(cell, test.neighbours[i]));
      break;
    }
  }
  return cells;
}

base::Result<const RegionShape*> FindShape(const base::Logger& logger, Point point,
                                           std::span<const RegionShape> shapes) {
  for (const RegionShape& shape : shapes) {
    if (!BoxHolds(shape.bounding_box, point)) continue;
    for (const Polygon& polygon : shape.geometry) {
      if (PolygonContains(polygon, point)) return &shape;
    }
  }

  logger.Info("No shape found for point, searching nearest shape...", "point", PointText(point));
  const RegionShape* nearest = nullptr;
  double nearest_km = kFar;
  for (const RegionShape& shape : shapes) {
    for (const Polygon& polygon : shape.geometry) {
      // front() must not be called on an empty list of rings.
      if (polygon.rings.empty()) continue;
      // Distances go to the vertices, not to the sides between them, so a point beside a long side
      // may still find no shape.
      for (Point vertex : polygon.rings.front()) {
        const double km = Haversine(point, vertex);
        if (km < nearest_km) {
          nearest_km = km;
          nearest = &shape;
        }
      }
    }
  }
  if (nearest && nearest_km < kNearestShapeKm) {
    logger.Info("Found close shape for point", "point", PointText(point), "shape",
                nearest->region_id, "distance", nearest_km);
    return nearest;
  }
  return base::Error("no shape found");
}

NearestPlaces FindCity(Point point, std::span<const Location> cities, int64_t region_id) {
  const bool in_region =
      std::ranges::any_of(cities, [&](const Location& c) { return c.region_id == region_id; });
  NearestPlaces nearest;
  double city_km = kFar;
  double district_km = kFar;
  for (const Location& candidate : cities) {
    if (in_region && candidate.region_id != region_id && candidate.region_id != 0) continue;
    const double km = Haversine(point, candidate.center);
    if (candidate.category == LocationCategory::kCityDistrict) {
      if (km < district_km) {
        district_km = km;
        nearest.district = &candidate;
      }
    } else if (km < city_km) {
      city_km = km;
      nearest.city = &candidate;
    }
  }
  // A district at 3 km is dropped for a city at 1 km but kept when the city is at 4 km; one at 1.5
  // km stays in either case. Without any city, city_km is still kFar and the district stays.
  if (district_km > kDistrictKm && city_km < district_km) nearest.district = nullptr;
  return nearest;
}

}  // namespace brendolax::geocoding
