/*
 * Guards the resolver: a record whose position is absent, or 0 in both coordinates, is refused
 * before any tile is read; other positions are narrowed to float and looked up.
 */
#include "core/geocoding/geo_tagger_service.h"

namespace brendolax::geocoding {

base::Result<LocationTag> GeoTaggerService::Tag(const base::Context& ctx,
                                                const api::MediaMetaData& metadata) const {
  const auto& gps = metadata.gps_coords;
  if (!gps || (gps->latitude == 0 && gps->longitude == 0)) {
    return base::Error("no GPS coordinates for medium");
  }
  return resolver_->Lookup(ctx,
                           {static_cast<float>(gps->latitude), static_cast<float>(gps->longitude)});
}

}  // namespace brendolax::geocoding
