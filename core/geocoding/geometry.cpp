/*
 * Measures distances and decides whether a point lies in a polygon by counting crossings.
 * PolygonContains combines the parity of each ring, a ring that of its edges, and the edge test
 * sends a ray north from the point along its meridian.
 */
#include "core/geocoding/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace brendolax::geocoding {

namespace {

constexpr float kPi = 3.1415927f;
constexpr double kEarthRadiusKm = 6371;

float Radians(float degrees) {
  const float turned = degrees * kPi;
  return turned / 180.0f;
}

double SquaredSine(double half_angle) {
  const double s = std::sin(half_angle);
  return s * s;
}

}  // namespace

double Haversine(Point a, Point b) {
  const float lat_a = Radians(a.lat);
  const float lat_b = Radians(b.lat);
  const float d_lat = lat_b - lat_a;
  const float d_lon = Radians(b.lon) - Radians(a.lon);
  const double h = SquaredSine(static_cast<double>(d_lat) / 2) +
                   std::cos(static_cast<double>(lat_a)) * std::cos(static_cast<double>(lat_b)) *
                       SquaredSine(static_cast<double>(d_lon) / 2);
  return kEarthRadiusKm * 2 * std::asin(std::sqrt(h));
}

bool IntersectsWithRaycast(Point point, Point a, Point b) {
  // From here a is the western end, which the span check and the slopes rely on.
  if (b.lon < a.lon) std::swap(a, b);
  // An infinite longitude cannot move on; it matches a vertex only in a broken tile.
  while ((point.lon == a.lon || point.lon == b.lon) && std::isfinite(point.lon)) {
    point.lon = std::nextafter(point.lon, std::numeric_limits<float>::infinity());
  }
  if (point.lon < a.lon || point.lon > b.lon) return false;
  if (point.lat > std::max(a.lat, b.lat)) return false;
  if (point.lat < std::min(a.lat, b.lat)) return true;
  // Both quotients are longitude per latitude. For an edge from (0, 0) to (10, 10), the point (2,
  // 5) gives 1 <= 2.5, so the edge lies north of it; (8, 5) gives 0.625 and no crossing.
  const float edge = (b.lon - a.lon) / (b.lat - a.lat);
  const float to_point = (point.lon - a.lon) / (point.lat - a.lat);
  return edge <= to_point;
}

bool RingContains(std::span<const Point> ring, Point point) {
  const size_t n = ring.size();
  if (n < 3) return false;
  // The closing edge, from last point to first, sets the starting parity.
  bool inside = IntersectsWithRaycast(point, ring[n - 1], ring[0]);
  for (size_t i = 1; i < n; ++i) {
    if (IntersectsWithRaycast(point, ring[i - 1], ring[i])) inside = !inside;
  }
  return inside;
}

bool PolygonContains(const Polygon& polygon, Point point) {
  bool inside = false;
  for (const Ring& ring : polygon.rings) inside ^= RingContains(ring, point);
  return inside;
}

}  // namespace brendolax::geocoding
