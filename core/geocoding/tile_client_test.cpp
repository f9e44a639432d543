#include "core/geocoding/tile_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/crash/testing/endpoint_stub.h"
#include "core/geocoding/testing/tile_server.h"

namespace brendolax::geocoding {
namespace {

using crash::testing::EndpointStub;
using ::testing::HasSubstr;
using testing::TileServer;

TEST(TileClientTest, GetsTheBodyWithoutHeadersOfItsOwn) {
  TileServer server;
  server.Put("u2", "location.pb", "tile");
  const auto response = TileClient().Get({}, server.BaseUrl() + "/geodata/v1/u2/location.pb");
  ASSERT_TRUE(response) << response.error().Message();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, "tile");
  const auto headers = server.LastHeaders();
  for (const char* absent : {"Accept", "User-Agent", "Authorization", "X-API-KEY", "Cookie"}) {
    EXPECT_EQ(headers.count(absent), 0u) << absent;
  }
}

TEST(TileClientTest, AnUntrustedCertificateIsRefused) {
  EndpointStub stub(EndpointStub::Transport::kSelfSignedTls);
  const auto response = TileClient().Get({}, stub.UrlOf("/geodata/v1/u2/location.pb"));
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error().Message(), HasSubstr("certificate"));
}

TEST(TileClientTest, ABodyAboveTheCapIsRefused) {
  TileServer server;
  server.Put("u2", "location.pb", std::string(4096, 'x'));
  const auto response =
      TileClient({.max_body_bytes = 1000}).Get({}, server.BaseUrl() + "/geodata/v1/u2/location.pb");
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error().Message(), HasSubstr("exceeds the limit of 1000 bytes"));
}

TEST(TileClientTest, AStalledAnswerEndsAtTheSpeedFloor) {
  EndpointStub stub;
  stub.HoldAnswers();
  const TileClient client({.low_speed_bytes = 1, .low_speed_time = std::chrono::seconds(1)});
  const auto response = client.Get({}, stub.UrlOf("/geodata/v1/u2/location.pb"));
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error().Message(), HasSubstr("GET http://127.0.0.1:"));
}

TEST(TileClientTest, AnEndedContextSendsNothing) {
  EndpointStub stub;
  auto cancellable = base::WithCancel(base::Context::Background());
  cancellable.cancel();
  const auto response = TileClient().Get(cancellable.ctx, stub.UrlOf("/x"));
  ASSERT_FALSE(response);
  EXPECT_TRUE(response.error().Is(base::ErrCanceled()));
  EXPECT_TRUE(stub.Requests().empty());
}

}  // namespace
}  // namespace brendolax::geocoding
