/*
 * Checks TileClient against real local servers: TileServer where the content of the answer
 * matters, EndpointStub where the connection must misbehave. The cases cover a plain download,
 * refused certificates and oversized bodies, a stalled answer, the back-off with its recovery, and
 * a context that has already ended. Limits are cut to a second or less where a test has to wait
 * for them.
 */
#include "core/geocoding/tile_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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
  // Curl would add an Accept header by itself, so its absence shows that the empty "Accept:" entry
  // works.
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
  // 4096 bytes against a cap of 1000. The message is the same whether the announced length or
  // OnBody stops the transfer.
  server.Put("u2", "location.pb", std::string(4096, 'x'));
  const auto response =
      TileClient({.max_body_bytes = 1000}).Get({}, server.BaseUrl() + "/geodata/v1/u2/location.pb");
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error().Message(), HasSubstr("exceeds the limit of 1000 bytes"));
}

TEST(TileClientTest, AStalledAnswerEndsAtTheSpeedFloor) {
  EndpointStub stub;
  stub.HoldAnswers();
  // No byte arrives while the answer is held, so the floor of 1 byte per second is missed and curl
  // gives up after about a second.
  const TileClient client({.low_speed_bytes = 1, .low_speed_time = std::chrono::seconds(1)});
  const auto response = client.Get({}, stub.UrlOf("/geodata/v1/u2/location.pb"));
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error().Message(), HasSubstr("GET http://127.0.0.1:"));
}

// Without network each request would wait for its own time-out: one does, the next ones
// fail at once until the back-off ends, and an answer ends the outage.
TEST(TileClientTest, AnUnreachableEndpointIsNotAskedAgainWithinItsBackOff) {
  EndpointStub stub;
  stub.HoldAnswers();
  const TileClient client({.low_speed_bytes = 1,
                           .low_speed_time = std::chrono::seconds(1),
                           .unreachable_back_off = std::chrono::milliseconds(500)});
  const std::string url = stub.UrlOf("/geodata/v1/u2/location.pb");
  const auto stalled = client.Get({}, url);
  ASSERT_FALSE(stalled);
  // Points into the error held by `stalled`, which must stay alive for the comparison of `since`
  // below.
  const auto* outage = stalled.error().As<EndpointUnreachable>();
  ASSERT_NE(outage, nullptr) << stalled.error().Message();
  EXPECT_TRUE(client.Unreachable());

  const auto started = std::chrono::steady_clock::now();
  const auto again = client.Get({}, url);
  ASSERT_FALSE(again);
  // A request that was really sent would stall for about a second, so finishing within 200 ms
  // shows that the client refused it by itself.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
  ASSERT_NE(again.error().As<EndpointUnreachable>(), nullptr);
  // A refused request does not alter the recorded outage, so both errors carry the same start.
  EXPECT_EQ(again.error().As<EndpointUnreachable>()->since, outage->since);
  EXPECT_EQ(stub.Requests().size(), 1u);

  stub.ReleaseAnswers();
  // The back-off of 500 ms began when the first request failed, before this sleep, so it is over
  // by the end of it.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(client.Unreachable());
  const auto answered = client.Get({}, url);
  ASSERT_TRUE(answered) << answered.error().Message();
  // A 204 without a body is still an answer, and it is enough to end the outage.
  EXPECT_EQ(answered->status, 204);
  EXPECT_EQ(stub.Requests().size(), 2u);
}

TEST(TileClientTest, AnEndedContextSendsNothing) {
  EndpointStub stub;
  auto cancellable = base::WithCancel(base::Context::Background());
  cancellable.cancel();
  const auto response = TileClient().Get(cancellable.ctx, stub.UrlOf("/x"));
  ASSERT_FALSE(response);
  // The error is wrapped with %w, so the cancellation can still be recognised beneath the "GET
  // ..." text.
  EXPECT_TRUE(response.error().Is(base::ErrCanceled()));
  EXPECT_TRUE(stub.Requests().empty());
}

}  // namespace
}  // namespace brendolax::geocoding
