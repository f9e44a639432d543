// The address of the tile endpoint this build talks to (build setting BX_GEODATA_BASE_URL).
#pragma once

#include <string_view>

namespace brendolax::geocoding {

// Scheme and host without a trailing "/", e.g. "https://geodata.brendolax.com".
std::string_view DefaultTileEndpoint();

}  // namespace brendolax::geocoding
