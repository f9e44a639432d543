// The whole stack over a loopback tile endpoint: what the endpoint learns and what works
// offline.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

#include "core/base/testing/log_capture.h"
#include "core/geocoding/testing/geo_stack.h"
#include "core/geocoding/testing/tile_server.h"

namespace brendolax::geocoding {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using testing::GeoStack;
using ::testing::IsEmpty;
using testing::TileServer;

constexpr int64_t kAustria = 2782113;
constexpr int64_t kVienna = 2761369;

api::MediaMetaData InVienna() {
  api::MediaMetaData metadata;
  metadata.gps_coords = api::GpsCoordinates{48.2082, 16.3738};
  return metadata;
}

void ServeVienna(TileServer& server) {
  const Ring austria = {{46.4f, 9.5f}, {46.4f, 17.2f}, {49.0f, 17.2f}, {49.0f, 9.5f}};
  server.PutTile("u2", {{{kAustria, "AT", {{46.4f, 9.5f}, {49.0f, 17.2f}}, {Polygon{{austria}}}}},
                        {{{48.21f, 16.37f}, kVienna, kAustria, LocationCategory::kCity}}});
  server.PutNative("u2", {{"de", {{kVienna, {"Wien"}}, {kAustria, {"Österreich"}}}}});
  server.PutNames("u2", "en", {{kVienna, {"Vienna"}}, {kAustria, {"Austria"}}});
}

// The cells whose tile was requested, in order.
std::vector<std::string> TileCells(const std::vector<std::string>& paths) {
  std::vector<std::string> cells;
  for (const std::string& path : paths) {
    if (path.ends_with("/location.pb")) cells.push_back(path.substr(12, 2));
  }
  return cells;
}

TEST(OfflineLookupTest, TheFirstLookupHidesItsCellAndLaterOnesAskNothing) {
  TileServer server;
  ServeVienna(server);
  base::LogCapture log;
  GeoStack stack(server.BaseUrl(), log.logger(), "en");

  const LocationTag tag = stack.tagger->Tag({}, InVienna()).value();
  EXPECT_EQ(tag, (LocationTag{kAustria, "AT", kVienna, 0, "u2"}));
  const auto names = stack.privacy->GetNames({}, tag.geohash, "en", tag.city_id, "AT", false);
  EXPECT_THAT(names.value(),
              ElementsAre(NameEntry{"Vienna", "en", false}, NameEntry{"Wien", "de", true}));

  // The real cell was asked for once, inside a batch of at least nine cells, each asked
  // for once (the random block may repeat cells of the first).
  const auto requests = server.Requests();
  const auto cells = TileCells(requests);
  EXPECT_EQ(std::ranges::count(cells, "u2"), 1);
  std::vector<std::string> distinct = cells;
  std::ranges::sort(distinct);
  EXPECT_EQ(std::ranges::unique(distinct).begin(), distinct.end());
  EXPECT_GE(cells.size(), 9u);
  for (const char* file : {"values_native.pb", "values_en.pb"}) {
    EXPECT_EQ(std::ranges::count(requests, TileServer::PathOf("u2", file)), 1) << file;
  }

  // Every later lookup and name request is answered from the caches, decoys included.
  server.ClearRequests();
  ASSERT_TRUE(stack.tagger->Tag({}, InVienna()));
  ASSERT_TRUE(stack.privacy->GetNames({}, "u2", "en", kAustria, "AT", true));
  for (const auto& decoy : cells) {
    // Decoys the endpoint lacks fail, but are not asked for again.
    (void)stack.privacy->GetNames({}, decoy, "en", 1, std::nullopt, false);
  }
  EXPECT_THAT(server.Requests(), IsEmpty());

  // A later run reads the same cache folder without the network.
  server.Stop();
  GeoStack offline(server.BaseUrl(), log.logger(), "en", SecureRandomBelow, stack.cache_dir);
  EXPECT_EQ(offline.tagger->Tag({}, InVienna()).value(), tag);
  EXPECT_TRUE(offline.privacy->GetNames({}, "u2", "en", kVienna, "AT", false));
}

TEST(OfflineLookupTest, AParallelFirstPassOverOneCellAsksForItOnce) {
  TileServer server;
  ServeVienna(server);
  // The real cell's tile comes slowly, so that every worker misses it while the first
  // batch is still under way.
  server.Delay("u2", "location.pb", std::chrono::milliseconds(100));
  base::LogCapture log;
  GeoStack stack(server.BaseUrl(), log.logger(), "en");

  constexpr int kWorkers = 6;
  std::latch start(kWorkers);
  std::atomic<int> named = 0;
  std::vector<std::thread> workers;
  for (int i = 0; i < kWorkers; ++i) {
    workers.emplace_back([&] {
      start.arrive_and_wait();
      const auto tag = stack.tagger->Tag({}, InVienna());
      if (tag && stack.privacy->GetNames({}, tag->geohash, "en", tag->city_id, "AT", false)) {
        ++named;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(named, kWorkers);
  // One batch for the cell: its files were asked for once, among decoys asked for once.
  const auto requests = server.Requests();
  for (const char* file : {"location.pb", "values_native.pb", "values_en.pb"}) {
    EXPECT_EQ(std::ranges::count(requests, TileServer::PathOf("u2", file)), 1) << file;
  }
}

TEST(OfflineLookupTest, ATileThatNeverDecodesIsAskedForOnceInTheRun) {
  TileServer server;
  ServeVienna(server);
  server.Put("u2", "location.pb", "");
  base::LogCapture log;
  GeoStack stack(server.BaseUrl(), log.logger(), "en");
  ASSERT_FALSE(stack.tagger->Tag({}, InVienna()));
  const size_t asked = server.Requests().size();
  EXPECT_GE(asked, 9u);  // inside its batch
  // Every later photo of the cell fails without the endpoint, and without new decoys.
  const auto again = stack.tagger->Tag({}, InVienna());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Message(), "empty tile for geoHash u2");
  EXPECT_EQ(server.Requests().size(), asked);
}

// The first decoy finds the endpoint unreachable: the batch ends there, the real request
// fails at once, and later lookups of any cell fail without a batch of their own.
TEST(OfflineLookupTest, OfflineAnUncachedCellFailsAfterOneDecoyFails) {
  TileServer server;
  server.Stop();
  base::LogCapture log;
  GeoStack stack(server.BaseUrl(), log.logger());
  const auto tag = stack.tagger->Tag({}, InVienna());
  ASSERT_FALSE(tag);
  EXPECT_THAT(tag.error().Message(),
              ::testing::HasSubstr("could not retrieve geohash data for geoHash u2"));
  EXPECT_NE(tag.error().As<EndpointUnreachable>(), nullptr);
  const auto failed_decoys = [&] {
    return std::ranges::count(log.Lines(), true, [](const std::string& line) {
      return line.find("could not get geohash data") != std::string::npos;
    });
  };
  EXPECT_EQ(failed_decoys(), 1);

  api::MediaMetaData in_paris;
  in_paris.gps_coords = api::GpsCoordinates{48.8566, 2.3522};
  const auto other = stack.tagger->Tag({}, in_paris);
  ASSERT_FALSE(other);
  EXPECT_NE(other.error().As<EndpointUnreachable>(), nullptr);
  EXPECT_EQ(failed_decoys(), 1);
}

}  // namespace
}  // namespace brendolax::geocoding
