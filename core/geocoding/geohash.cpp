/*
 * Converts between positions and geohash cells by halving: each bit of a geohash picks the upper
 * or lower half of the longitude or latitude range, in turn. Encoding and decoding share that bit
 * order and the same halving, so a cell's box contains the positions encoded into it. A neighbour
 * is found by decoding a cell, stepping its centre one cell over and encoding the result.
 */
#include "core/geocoding/geohash.h"

#include <algorithm>

namespace brendolax::geocoding {

namespace {

int AlphabetIndex(char c) {
  const size_t i = kGeohashAlphabet.find(c);
  return i == std::string_view::npos ? -1 : static_cast<int>(i);
}

}  // namespace

bool IsGeohash(std::string_view text) {
  return !text.empty() && text.size() <= kMaxGeohashLength &&
         std::ranges::all_of(text, [](char c) { return AlphabetIndex(c) >= 0; });
}

std::string EncodeGeohash(double lat, double lon, size_t precision) {
  lat = std::clamp(lat, -90.0, 90.0);
  lon = std::clamp(lon, -180.0, 180.0);
  double lat_range[2] = {-90, 90};
  double lon_range[2] = {-180, 180};
  std::string out;
  out.reserve(precision);
  bool even = true;  // bits alternate, longitude first
  for (size_t c = 0; c < precision; ++c) {
    int index = 0;
    // Five bits make a character; as five is odd, `even` carries on across characters and the next
    // one starts with the other axis. For (48.2, 16.4) the first five bits are 11010, index 26,
    // which is u.
    for (int bit = 0; bit < 5; ++bit, even = !even) {
      double* range = even ? lon_range : lat_range;
      const double value = even ? lon : lat;
      const double mid = (range[0] + range[1]) / 2;
      index <<= 1;
      // A value exactly on the dividing line goes to the upper half.
      if (value >= mid) {
        index |= 1;
        range[0] = mid;
      } else {
        range[1] = mid;
      }
    }
    out.push_back(kGeohashAlphabet[index]);
  }
  return out;
}

GeohashBox DecodeGeohashBox(std::string_view geohash) {
  GeohashBox box{-90, 90, -180, 180};
  bool even = true;
  for (char c : geohash) {
    const int index = AlphabetIndex(c);
    for (int bit = 4; bit >= 0; --bit, even = !even) {
      double& low = even ? box.min_lon : box.min_lat;
      double& high = even ? box.max_lon : box.max_lat;
      const double mid = (low + high) / 2;
      if ((index >> bit) & 1) {
        low = mid;
      } else {
        high = mid;
      }
    }
  }
  return box;
}

std::string Neighbour(std::string_view geohash, Direction direction) {
  // Cells north and east of the centre, in the order of Direction.
  static constexpr int kSteps[8][2] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                                       {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  const auto [north, east] = kSteps[static_cast<int>(direction)];
  const GeohashBox box = DecodeGeohashBox(geohash);
  const double lat = (box.min_lat + box.max_lat) / 2 + north * (box.max_lat - box.min_lat);
  double lon = (box.min_lon + box.max_lon) / 2 + east * (box.max_lon - box.min_lon);
  // A centre at 174.375 stepped 11.25 east gives 185.625, which becomes -174.375; latitude needs
  // no such step, as encoding clamps it.
  if (lon > 180) lon -= 360;
  if (lon < -180) lon += 360;
  return EncodeGeohash(lat, lon, geohash.size());
}

std::array<std::string, 9> Neighbourhood(std::string_view geohash) {
  std::array<std::string, 9> cells;
  cells[0] = geohash;
  for (int d = 0; d < 8; ++d) cells[d + 1] = Neighbour(geohash, static_cast<Direction>(d));
  return cells;
}

}  // namespace brendolax::geocoding
