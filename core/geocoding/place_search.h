// The searches of one lookup: which cells to read, which region contains a point, and
// the nearest city and city district.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/base/log.h"
#include "core/geocoding/records.h"

namespace brendolax::geocoding {

// Regions, cells and places further than these from a point play no part.
inline constexpr double kNeighbourCellKm = 10;
inline constexpr double kNearestShapeKm = 20;
inline constexpr double kDistrictKm = 2;

// The point's cell first, then the neighbours within 10 km: near a corner its three
// cells (north-west corner: north-west, west, north; north-east: north-east, north,
// east; south-west: south-west, west, south; south-east: south-east, south, east), else
// near an edge the one beyond it (north, south, west, east tested in this order).
std::vector<std::string> GeoHashesForPoint(Point point, size_t precision);

// The first shape whose bounding box (edges included) holds the point and one of whose
// polygons contains it; else the shape with the nearest vertex of a polygon's first
// ring, when that vertex lies within 20 km; else the error "no shape found".
base::Result<const RegionShape*> FindShape(const base::Logger& logger, Point point,
                                           std::span<const RegionShape> shapes);

struct NearestPlaces {
  const Location* city = nullptr;      // categories city and other
  const Location* district = nullptr;  // city districts
};

// The nearest city and district among the cities of `region_id` and of no region (or
// among all, when none belongs to `region_id`). A district further than 2 km is dropped
// when a city is nearer than it. On equal distances the earlier place wins.
NearestPlaces FindCity(Point point, std::span<const Location> cities, int64_t region_id);

}  // namespace brendolax::geocoding
