/*
 * Hands out the endpoint address fixed at build time.
 */
#include "core/geocoding/tile_endpoint.h"

namespace brendolax::geocoding {

std::string_view DefaultTileEndpoint() { return BX_GEODATA_BASE_URL; }

}  // namespace brendolax::geocoding
