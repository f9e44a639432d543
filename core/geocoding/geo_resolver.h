// Reverse geocoding of one point: the region (with its country) whose outline contains
// it, the nearest city and the nearest city district, from the tiles of the point's cell
// and of the neighbour cells within 10 km. Offline once those tiles are cached.
#pragma once

#include <memory>

#include "core/base/log.h"
#include "core/geocoding/retrievers.h"

namespace brendolax::geocoding {

class GeoResolver {
 public:
  GeoResolver(base::Logger logger, std::shared_ptr<const GeoHashDataRetriever> retriever)
      : logger_(std::move(logger)), retriever_(std::move(retriever)) {}

  // Fails only when a tile cannot be had; a neighbour cell the endpoint lacks (404) adds
  // no cities. Regions come from the point's own cell, cities from every cell read; the
  // tag's geohash is the cell of the city found, else the point's cell. Safe to call
  // from several threads.
  base::Result<LocationTag> Lookup(const base::Context& ctx, Point point) const;

 private:
  base::Logger logger_;
  std::shared_ptr<const GeoHashDataRetriever> retriever_;
};

}  // namespace brendolax::geocoding
