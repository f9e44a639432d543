// The geotagger the location indexer calls: a medium's GPS position, resolved offline.
#pragma once

#include <memory>

#include "core/api/media_metadata.h"
#include "core/geocoding/geo_resolver.h"

namespace brendolax::geocoding {

class GeoTagger {
 public:
  virtual ~GeoTagger() = default;
  // Fails for a record without a position ("no GPS coordinates for medium") and when a
  // tile cannot be had; a tag always has a geohash, and 0 identifiers mean "not found".
  virtual base::Result<LocationTag> Tag(const base::Context& ctx,
                                        const api::MediaMetaData& metadata) const = 0;
};

class GeoTaggerService final : public GeoTagger {
 public:
  explicit GeoTaggerService(std::shared_ptr<const GeoResolver> resolver)
      : resolver_(std::move(resolver)) {}

  // A position of exactly (0, 0) counts as none; one with only one coordinate 0 is
  // looked up. Coordinates are rounded to single precision.
  base::Result<LocationTag> Tag(const base::Context& ctx,
                                const api::MediaMetaData& metadata) const override;

 private:
  std::shared_ptr<const GeoResolver> resolver_;
};

}  // namespace brendolax::geocoding
