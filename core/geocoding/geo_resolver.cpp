#include "core/geocoding/geo_resolver.h"

#include <span>
#include <vector>

#include "core/geocoding/geohash.h"
#include "core/geocoding/place_search.h"

namespace brendolax::geocoding {

namespace {

// Tiles and name files exist per cell of this precision.
constexpr size_t kTilePrecision = 2;

}  // namespace

base::Result<LocationTag> GeoResolver::Lookup(const base::Context& ctx, Point point) const {
  const std::vector<std::string> cells = GeoHashesForPoint(point, kTilePrecision);
  LocationTag tag;
  tag.geohash = cells[0];
  logger_.Debug("Looking up geohash", "geohash", cells[0], "point", PointText(point));

  const std::span<const std::string> neighbours = std::span(cells).subspan(1);
  const TileRef tile = BX_TRY(retriever_->GetGeoHashData(ctx, cells[0], neighbours));
  if (auto shape = FindShape(logger_, point, tile->region_shapes); shape) {
    tag.region_id = (*shape)->region_id;
    tag.country_id = (*shape)->country_id;
  } else {
    logger_.Warn("No shape found for point", "point", PointText(point));
  }

  // Cached tiles are shared: their cities are copied, never appended to.
  std::vector<Location> cities = tile->cities;
  for (const std::string& cell : neighbours) {
    auto more = retriever_->GetGeoHashData(ctx, cell);
    // The endpoint has no tile where there are no places (open sea): none to add.
    if (!more && more.error().Is(ErrTileMissing())) continue;
    if (!more) return more.error();
    cities.insert(cities.end(), (*more)->cities.begin(), (*more)->cities.end());
  }
  const NearestPlaces nearest = FindCity(point, cities, tag.region_id);
  if (nearest.district) tag.city_district_id = nearest.district->location_id;
  if (nearest.city) {
    tag.city_id = nearest.city->location_id;
    tag.geohash = EncodeGeohash(nearest.city->center.lat, nearest.city->center.lon, kTilePrecision);
  }
  return tag;
}

}  // namespace brendolax::geocoding
