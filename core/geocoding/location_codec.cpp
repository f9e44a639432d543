/*
 * Translates tiles between their protobuf message and the in-memory records. Decoding parses the
 * bytes first, then copies shapes and cities in message order; encoding walks the same structure
 * the other way. The small overloads convert the points, categories and shapes that nest in a
 * tile.
 */
#include "core/geocoding/codecs.h"
#include "core/location.pb.h"
#include "core/protobuf/wire.h"

namespace brendolax::geocoding {

namespace {

// A missing sub-message reads as its defaults (0, 0), as the runtime gives it.
Point FromWire(const ::protobuf::Point& p) { return {p.lat(), p.long_()}; }

void ToWire(Point p, ::protobuf::Point& out) {
  out.set_lat(p.lat);
  // The accessor ends in an underscore because long is a C++ keyword.
  out.set_long_(p.lon);
}

LocationCategory FromWire(int category) {
  switch (category) {
    case ::protobuf::CITY:
      return LocationCategory::kCity;
    case ::protobuf::CITY_DISTRICT:
      return LocationCategory::kCityDistrict;
    // Categories other than the two named here are kept as kOther rather than failing the tile.
    default:
      return LocationCategory::kOther;
  }
}

RegionShape FromWire(const ::protobuf::RegionShape& in) {
  RegionShape shape;
  shape.region_id = in.regionid();
  if (in.has_countryid()) shape.country_id = in.countryid();
  shape.bounding_box = {FromWire(in.boundingbox().southwest()),
                        FromWire(in.boundingbox().northeast())};
  shape.geometry.reserve(in.geometry_size());
  for (const auto& polygon : in.geometry()) {
    // The reference stays valid while the rings are filled, since the next polygon is appended
    // only after this one is finished.
    Polygon& out = shape.geometry.emplace_back();
    out.rings.reserve(polygon.rings_size());
    for (const auto& ring : polygon.rings()) {
      Ring& points = out.rings.emplace_back();
      points.reserve(ring.points_size());
      for (const auto& p : ring.points()) points.push_back(FromWire(p));
    }
  }
  return shape;
}

}  // namespace

base::Result<GeoHashData> LocationCodec::Decode(std::string_view bytes) const {
  const auto message = BX_TRY(protobuf::Decode<::protobuf::GeoHashData>(bytes));
  GeoHashData tile;
  tile.region_shapes.reserve(message.regionshapes_size());
  for (const auto& shape : message.regionshapes()) tile.region_shapes.push_back(FromWire(shape));
  tile.cities.reserve(message.cities_size());
  for (const auto& city : message.cities()) {
    // Filled by position, so the order must match Location: centre, location, region, category.
    tile.cities.push_back({FromWire(city.centerpoint()), city.locationid(), city.regionid(),
                           FromWire(city.category())});
  }
  return tile;
}

base::Result<std::string> LocationCodec::Encode(const GeoHashData& tile) const {
  ::protobuf::GeoHashData message;
  for (const RegionShape& shape : tile.region_shapes) {
    auto& out = *message.add_regionshapes();
    out.set_regionid(shape.region_id);
    // Set even when empty, so a shape read without a country is written with the field present.
    out.set_countryid(shape.country_id);
    // The mutable accessors create the box and its corners, so they are present on the wire even
    // for (0, 0).
    ToWire(shape.bounding_box.south_west, *out.mutable_boundingbox()->mutable_southwest());
    ToWire(shape.bounding_box.north_east, *out.mutable_boundingbox()->mutable_northeast());
    for (const Polygon& polygon : shape.geometry) {
      auto& wire_polygon = *out.add_geometry();
      for (const Ring& ring : polygon.rings) {
        auto& wire_ring = *wire_polygon.add_rings();
        for (Point p : ring) ToWire(p, *wire_ring.add_points());
      }
    }
  }
  for (const Location& city : tile.cities) {
    auto& out = *message.add_cities();
    ToWire(city.center, *out.mutable_centerpoint());
    out.set_locationid(city.location_id);
    out.set_regionid(city.region_id);
    // Only a district keeps its own value; kOther goes out as CITY and is read back as kCity.
    out.set_category(city.category == LocationCategory::kCityDistrict ? ::protobuf::CITY_DISTRICT
                                                                      : ::protobuf::CITY);
  }
  return protobuf::Encode(message);
}

}  // namespace brendolax::geocoding
