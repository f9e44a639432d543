// Lookups on one tile whose region outline has 100,000 vertices: a point inside the
// region (bounding box, then the ray-casting test over every edge) against a point just
// outside it (the nearest-vertex search over every vertex), in one run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "core/base/text_handler.h"
#include "core/geocoding/geo_resolver.h"

namespace brendolax::geocoding {
namespace {

constexpr int kVertices = 100'000;
// A region of about 110 km radius around Vienna, well inside the cell u2.
constexpr Point kCentre{48.2f, 16.4f};
constexpr float kRadiusDeg = 1.0f;

base::Logger Quiet() {
  return base::Logger(std::make_shared<base::TextHandler>(
      [](std::string_view) {}, std::make_shared<base::LevelVar>(base::kLevelError + 1)));
}

// Serves the same shared tile for every cell, as the memory cache does.
class OneTile final : public GeoHashDataRetriever {
 public:
  OneTile() {
    GeoHashData tile;
    Ring ring;
    ring.reserve(kVertices);
    for (int i = 0; i < kVertices; ++i) {
      const double angle = 2 * M_PI * i / kVertices;
      ring.push_back({kCentre.lat + kRadiusDeg * static_cast<float>(std::sin(angle)),
                      kCentre.lon + kRadiusDeg * static_cast<float>(std::cos(angle))});
    }
    tile.region_shapes.push_back({2782113,
                                  "AT",
                                  {{kCentre.lat - kRadiusDeg, kCentre.lon - kRadiusDeg},
                                   {kCentre.lat + kRadiusDeg, kCentre.lon + kRadiusDeg}},
                                  {Polygon{{std::move(ring)}}}});
    for (int i = 0; i < 200; ++i) {
      tile.cities.push_back({{kCentre.lat + 0.01f * (i % 20), kCentre.lon + 0.01f * (i / 20)},
                             i + 1,
                             2782113,
                             LocationCategory::kCity});
    }
    tile_ = std::make_shared<const GeoHashData>(std::move(tile));
  }

  base::Result<TileRef> GetGeoHashData(const base::Context&, std::string_view,
                                       std::span<const std::string>) const override {
    return tile_;
  }

 private:
  TileRef tile_;
};

void Lookups(benchmark::State& state, Point point) {
  const GeoResolver resolver(Quiet(), std::make_shared<OneTile>());
  const base::Context ctx = base::Context::Background();
  if (resolver.Lookup(ctx, point).value().region_id != 2782113) {
    state.SkipWithError("the point did not resolve to the region");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(resolver.Lookup(ctx, point));
  state.SetItemsProcessed(state.iterations());
}

// Inside the outline.
void BM_LookupInsideShape(benchmark::State& state) { Lookups(state, {48.3f, 16.5f}); }
BENCHMARK(BM_LookupInsideShape);

// In the bounding box's corner, outside the outline, within 20 km of it: every vertex
// is measured.
void BM_LookupNearestVertex(benchmark::State& state) {
  Lookups(state, {kCentre.lat + 0.75f, kCentre.lon + 0.75f});
}
BENCHMARK(BM_LookupNearestVertex);

}  // namespace
}  // namespace brendolax::geocoding
