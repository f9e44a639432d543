#include "core/geocoding/geo_resolver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>

#include "core/base/testing/log_capture.h"
#include "core/geocoding/geo_tagger_service.h"
#include "core/geocoding/geohash.h"

namespace brendolax::geocoding {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

struct Read {
  std::string geohash;
  std::vector<std::string> extra;
  friend bool operator==(const Read&, const Read&) = default;
};

// Serves the tiles it holds (an empty tile for any other cell) and records each read.
struct FakeRetriever : GeoHashDataRetriever {
  std::map<std::string, GeoHashData, std::less<>> tiles;
  std::string failing;
  std::set<std::string, std::less<>> missing;  // cells the endpoint lacks (404)
  mutable std::mutex mu;
  mutable std::vector<Read> reads;

  base::Result<TileRef> GetGeoHashData(const base::Context&, std::string_view geohash,
                                       std::span<const std::string> extra) const override {
    std::lock_guard lock(mu);
    reads.push_back({std::string(geohash), {extra.begin(), extra.end()}});
    if (geohash == failing) return base::Error("offline");
    if (missing.contains(geohash)) return ErrTileMissing();
    const auto it = tiles.find(geohash);
    return std::make_shared<const GeoHashData>(it == tiles.end() ? GeoHashData{} : it->second);
  }
};

// A square region of `size` degrees with its south-west corner at (lat, lon).
RegionShape Square(int64_t id, std::string country, float lat, float lon, float size) {
  const Ring ring = {{lat, lon}, {lat, lon + size}, {lat + size, lon + size}, {lat + size, lon}};
  return {id, std::move(country), {{lat, lon}, {lat + size, lon + size}}, {Polygon{{ring}}}};
}

class GeoResolverTest : public ::testing::Test {
 protected:
  base::Result<LocationTag> Tag(std::optional<api::GpsCoordinates> gps) {
    api::MediaMetaData metadata;
    metadata.gps_coords = gps;
    return GeoTaggerService(std::make_shared<GeoResolver>(log_.logger(), retriever_))
        .Tag({}, metadata);
  }

  std::shared_ptr<FakeRetriever> retriever_ = std::make_shared<FakeRetriever>();
  base::LogCapture log_;
};

TEST_F(GeoResolverTest, APositionOfExactlyZeroZeroIsNone) {
  for (const auto& gps :
       {std::optional<api::GpsCoordinates>(), std::optional(api::GpsCoordinates{0, 0})}) {
    EXPECT_EQ(Tag(gps).error().Message(), "no GPS coordinates for medium");
  }
  EXPECT_THAT(retriever_->reads, IsEmpty());
  EXPECT_TRUE(Tag(api::GpsCoordinates{0, 10}));
  EXPECT_FALSE(retriever_->reads.empty());
}

TEST_F(GeoResolverTest, RegionCityAndDistrictOfAPointInsideItsCell) {
  // Vienna, far from the edges of cell u2 (latitudes 45 to 50.625, longitudes 11.25 to 22.5).
  retriever_->tiles["u2"] = {{Square(2761367, "AT", 47.5f, 15.5f, 1.5f)},
                             {{{48.21f, 16.37f}, 2761369, 2761367, LocationCategory::kCity},
                              {{48.2f, 16.38f}, 2775259, 2761367, LocationCategory::kCityDistrict},
                              {{48.3f, 16.4f}, 7, 99, LocationCategory::kCity}}};
  const LocationTag tag = Tag(api::GpsCoordinates{48.2082, 16.3738}).value();
  EXPECT_EQ(tag, (LocationTag{2761367, "AT", 2761369, 2775259, "u2"}));
  EXPECT_THAT(retriever_->reads, ElementsAre(Read{"u2", {}}));
}

TEST_F(GeoResolverTest, APointInAHoleBelongsToTheRegionThatFillsIt) {
  // An enclave: region 1 has a hole that region 2 fills.
  RegionShape outer = Square(1, "AA", 46, 12, 4);
  outer.geometry[0].rings.push_back(
      {{47.5f, 13.5f}, {47.5f, 14.5f}, {48.5f, 14.5f}, {48.5f, 13.5f}});
  const RegionShape enclave = Square(2, "BB", 47.5f, 13.5f, 1);
  retriever_->tiles["u2"] = {{outer, enclave}, {}};
  EXPECT_EQ(Tag(api::GpsCoordinates{48, 14}).value().region_id, 2);
  // Beside the hole, where a line joining the rings into one outline would run.
  EXPECT_EQ(Tag(api::GpsCoordinates{49, 12.5}).value().region_id, 1);
}

TEST_F(GeoResolverTest, NeighbourCellsNearACornerAddCitiesButNoShapes) {
  // 4 km from the north-west corner (50.625, 11.25) of u2.
  const Point point{50.6f, 11.28f};
  const auto cells = Neighbourhood("u2");
  const std::string north_west = cells[8], west = cells[7], north = cells[1];
  retriever_->tiles[north] = {{Square(5, "DE", 50, 11, 2)},
                              {{{50.63f, 11.28f}, 42, 0, LocationCategory::kCity}}};
  retriever_->tiles["u2"] = {{}, {{{50.5f, 11.4f}, 41, 0, LocationCategory::kCity}}};

  GeoResolver resolver(log_.logger(), retriever_);
  const LocationTag tag = resolver.Lookup({}, point).value();
  EXPECT_THAT(retriever_->reads,
              ElementsAre(Read{"u2", {north_west, west, north}}, Read{north_west, {}},
                          Read{west, {}}, Read{north, {}}));
  // The neighbour's shape is not searched; its nearer city is found, and names it.
  EXPECT_EQ(tag, (LocationTag{0, std::nullopt, 42, 0, north}));
  EXPECT_THAT(log_.Text(), HasSubstr("No shape found for point"));
}

TEST_F(GeoResolverTest, ATileWithoutCitiesGivesZeroIdentifiersInThePointsCell) {
  retriever_->tiles["u2"] = {{Square(3, "", 47, 16, 1)}, {}};
  EXPECT_EQ(Tag(api::GpsCoordinates{47.5, 16.5}).value(), (LocationTag{3, "", 0, 0, "u2"}));
}

TEST_F(GeoResolverTest, AnyTileThatCannotBeHadFailsTheLookup) {
  GeoResolver resolver(log_.logger(), retriever_);
  retriever_->failing = "u2";
  EXPECT_EQ(resolver.Lookup({}, {48, 16}).error().Message(), "offline");
  retriever_->failing = Neighbourhood("u2")[1];
  EXPECT_EQ(resolver.Lookup({}, {50.58f, 16.9f}).error().Message(), "offline");

  // Only a neighbour's 404 means no places: the point's own cell must be had.
  retriever_->failing.clear();
  retriever_->missing = {"u2"};
  EXPECT_TRUE(resolver.Lookup({}, {48, 16}).error().Is(ErrTileMissing()));
}

TEST_F(GeoResolverTest, ANeighbourCellTheEndpointLacksAddsNoCities) {
  // 4 km south of the northern border of u2, whose northern neighbour is open sea.
  retriever_->tiles["u2"] = {{Square(3, "DE", 48, 16, 3)},
                             {{{50.5f, 16.9f}, 41, 3, LocationCategory::kCity}}};
  retriever_->missing = {Neighbourhood("u2")[1]};
  EXPECT_EQ(Tag(api::GpsCoordinates{50.58, 16.9}).value(), (LocationTag{3, "DE", 41, 0, "u2"}));
}

}  // namespace
}  // namespace brendolax::geocoding
