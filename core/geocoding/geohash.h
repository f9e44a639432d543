// Geohash cells: encoding a position, a cell's bounding box and its neighbours.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace brendolax::geocoding {

inline constexpr std::string_view kGeohashAlphabet = "0123456789bcdefghjkmnpqrstuvwxyz";
inline constexpr size_t kMaxGeohashLength = 12;

// 1 to 12 characters of the geohash alphabet: safe as a file and URL path segment.
bool IsGeohash(std::string_view text);

// The cell of a position at `precision` characters (1 to 12). Latitudes outside
// [-90, 90] and longitudes outside [-180, 180] are clamped.
std::string EncodeGeohash(double lat, double lon, size_t precision);

struct GeohashBox {
  double min_lat = 0;
  double max_lat = 0;
  double min_lon = 0;
  double max_lon = 0;
};

// The bounds of a cell; `geohash` must pass IsGeohash.
GeohashBox DecodeGeohashBox(std::string_view geohash);

enum class Direction {
  kNorth,
  kNorthEast,
  kEast,
  kSouthEast,
  kSouth,
  kSouthWest,
  kWest,
  kNorthWest
};

// The cell whose centre lies one cell height north or south and one cell width east or
// west of this cell's centre, at the same precision. Longitudes wrap around the 180th
// meridian; beyond a pole the polar row is kept, so a polar cell is its own northern
// (or southern) neighbour.
std::string Neighbour(std::string_view geohash, Direction direction);

// The cell, then its neighbours north, north-east, east, south-east, south, south-west,
// west and north-west.
std::array<std::string, 9> Neighbourhood(std::string_view geohash);

}  // namespace brendolax::geocoding
