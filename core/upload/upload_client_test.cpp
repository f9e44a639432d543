// The upload client's own connections: reused from one transfer to the next, at most 15
// kept idle for a host, never through a proxy; a try that moves no byte ends early.
#include "core/upload/upload_client.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <thread>
#include <vector>

#include "core/api/testing/stateful_fake.h"

namespace brendolax::upload {
namespace {

using api::testing::FakeState;

class UploadClientTest : public ::testing::Test {
 protected:
  base::Result<UploadReply> PutTo(const std::string& key) { return PutTo(client_, key); }
  base::Result<UploadReply> PutTo(const UploadClient& client, const std::string& key) {
    const std::string url = fake_.With([&](FakeState& s) { return s.storage.Grant(key, 40); });
    base::BytesReader body(crypto::AsBytes(body_));
    return client.Put(base::Context::Background(),
                      UploadRequest{url, "application/octet-stream", "", 40, &body});
  }

  const std::string body_ = std::string(40, 's');
  api::testing::StatefulFake fake_;
  UploadClient client_;
};

TEST_F(UploadClientTest, TransfersOneAfterAnotherShareAConnection) {
  for (const char* key : {"r1", "r2", "r3"}) {
    auto reply = PutTo(key);
    ASSERT_TRUE(reply) << reply.error().Message();
    EXPECT_EQ(reply->status, 200);
  }
  const auto requests = fake_.service().Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].remote_port, requests[2].remote_port);
  EXPECT_EQ(client_.IdleFor(fake_.BaseUrl()), 1u);
}

TEST_F(UploadClientTest, AtMostFifteenConnectionsStayIdleForAHost) {
  auto hold = std::make_shared<api::testing::HeldPuts>();
  fake_.With([&](FakeState& s) { s.storage.hold = hold; });
  std::vector<std::thread> senders;
  for (int i = 0; i < 20; ++i) {
    senders.emplace_back([this, i] {
      auto reply = PutTo("c" + std::to_string(i));
      EXPECT_TRUE(reply) << reply.error().Message();
    });
  }
  hold->WaitArrived(20);
  hold->Release();
  for (std::thread& sender : senders) sender.join();
  EXPECT_EQ(client_.IdleFor(fake_.BaseUrl()), UploadClient::kMaxIdlePerHost);
}

TEST_F(UploadClientTest, NoProxyIsUsedWhateverTheEnvironmentSays) {
  for (const char* name : {"http_proxy", "HTTPS_PROXY", "ALL_PROXY"}) {
    setenv(name, "http://127.0.0.1:1", 1);
  }
  auto reply = PutTo("p");
  for (const char* name : {"http_proxy", "HTTPS_PROXY", "ALL_PROXY"}) unsetenv(name);
  ASSERT_TRUE(reply) << reply.error().Message();
  EXPECT_EQ(reply->status, 200);
}

// A host that answers its status line and then stalls holds the try only for the stall
// limit, not the whole time-out; the client's next try goes through.
TEST_F(UploadClientTest, ATryThatMovesNoByteEndsAtTheStallLimit) {
  fake_.With([](FakeState& s) { s.storage.stall_first_puts = 1; });
  const UploadClient client(std::chrono::seconds(20), std::chrono::seconds(1));
  auto stalled = PutTo(client, "s");
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error().Message(),
            "context deadline exceeded (no byte moved for 1s: the host stalled)");
  auto next = PutTo(client, "s");
  ASSERT_TRUE(next) << next.error().Message();
  EXPECT_EQ(next->status, 200);
}

}  // namespace
}  // namespace brendolax::upload
