// Distances and point-in-polygon tests on the single-precision coordinates of tiles.
//
// The arithmetic is fixed (float where stated, no fused operations: the package is built
// with -ffp-contract=off) so that a point on or near an edge lands on the same side on
// every machine.
#pragma once

#include <span>

#include "core/geocoding/records.h"

namespace brendolax::geocoding {

// Great-circle distance in kilometres on a sphere of radius 6371 km. Degrees become
// radians in single precision (times 3.1415927, then divided by 180); the formula runs
// in double precision on the single-precision differences.
double Haversine(Point a, Point b);

// Whether the ray from `point` crosses the edge a-b. A point level with an end of the
// edge in longitude is nudged east by one single-precision step first, so that a ray
// through a vertex counts exactly one of its two edges.
bool IntersectsWithRaycast(Point point, Point a, Point b);

// Even-odd test of one closed ring (its last point joins the first); a ring of fewer than
// three points contains nothing.
bool RingContains(std::span<const Point> ring, Point point);

// True when an odd number of the polygon's rings contain the point, so a hole cut into
// the outer ring excludes what it covers.
bool PolygonContains(const Polygon& polygon, Point point);

}  // namespace brendolax::geocoding
