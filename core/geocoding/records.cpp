/*
 * Writes points as text, in the shortest digits that round-trip.
 */
#include "core/geocoding/records.h"

#include <fmt/format.h>

namespace brendolax::geocoding {

std::string PointText(Point p) { return fmt::format("{},{}", p.lat, p.lon); }

}  // namespace brendolax::geocoding
