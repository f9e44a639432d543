// The records reverse geocoding works on: decoded tiles, lookup results and place names.
//
// Coordinates are degrees (north and east positive) in single precision, as the tiles
// carry them; distances and containment are computed on these 32-bit values. Decoded
// tiles and name maps are shared read-only by every caller once built.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace brendolax::geocoding {

struct Point {
  float lat = 0;
  float lon = 0;

  friend bool operator==(const Point&, const Point&) = default;
};

// "lat,lon" for log lines.
std::string PointText(Point p);

// Minimum latitude and longitude, maximum latitude and longitude.
struct Rect {
  Point south_west;
  Point north_east;

  friend bool operator==(const Rect&, const Rect&) = default;
};

using Ring = std::vector<Point>;

// One part of a region's outline: its first ring is the outer boundary, further rings
// are holes (or islands in holes); a point is inside when an odd number of rings
// contain it.
struct Polygon {
  std::vector<Ring> rings;

  friend bool operator==(const Polygon&, const Polygon&) = default;
};

struct RegionShape {
  int64_t region_id = 0;
  std::string country_id;  // two-letter code; "" when the tile gives none
  Rect bounding_box;       // around all of its polygons
  std::vector<Polygon> geometry;

  friend bool operator==(const RegionShape&, const RegionShape&) = default;
};

enum class LocationCategory : int { kOther = 0, kCity = 1, kCityDistrict = 2 };

// A city or city district.
struct Location {
  Point center;
  int64_t location_id = 0;
  int64_t region_id = 0;  // 0: in no region
  LocationCategory category = LocationCategory::kOther;

  friend bool operator==(const Location&, const Location&) = default;
};

// The tile of one precision-2 geohash cell.
struct GeoHashData {
  std::vector<RegionShape> region_shapes;
  std::vector<Location> cities;

  friend bool operator==(const GeoHashData&, const GeoHashData&) = default;
};

// The result of one lookup; identifiers are 0 where nothing was found.
struct LocationTag {
  int64_t region_id = 0;
  // Present exactly when the region comes from a found shape (and then possibly "").
  std::optional<std::string> country_id;
  int64_t city_id = 0;
  int64_t city_district_id = 0;
  // The precision-2 cell whose name files hold the names of the found places.
  std::string geohash;

  friend bool operator==(const LocationTag&, const LocationTag&) = default;
};

// The names of one place identifier in one language, in file order.
struct LanguageValue {
  int64_t key = 0;
  std::vector<std::string> values;

  friend bool operator==(const LanguageValue&, const LanguageValue&) = default;
};

using LanguageValues = std::vector<LanguageValue>;
// All languages of a cell's native file, by language code ("" for names without one).
using LanguageValuesByLang = std::unordered_map<std::string, LanguageValues>;
// One language's names, by place identifier: the form names are cached and searched in.
using LanguageValuesMap = std::unordered_map<int64_t, std::vector<std::string>>;
using LanguageValuesMapByLang = std::unordered_map<std::string, LanguageValuesMap>;

// One name handed to callers.
struct NameEntry {
  std::string name;
  std::string language;  // "" for names the native file lists without a language
  bool is_primary_native = false;

  friend bool operator==(const NameEntry&, const NameEntry&) = default;
};

struct CountryDatum {
  std::vector<std::string> langs;  // language codes without region, in table order
  int64_t geonames_id = 0;

  friend bool operator==(const CountryDatum&, const CountryDatum&) = default;
};

// The country table by two-letter code.
using CountryData = std::unordered_map<std::string, CountryDatum>;

}  // namespace brendolax::geocoding
