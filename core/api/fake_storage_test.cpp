// The object storage of the stateful fake refuses what the service would refuse, so that
// the upload tests that pass against it say something.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "core/api/curl_exchange.h"
#include "core/api/testing/stateful_fake.h"
#include "core/crypto/hash.h"
#include "core/crypto/seal.h"

namespace brendolax::api::testing {
namespace {

TEST(FakeStorageTest, StoresOnlyWhatTheServiceWouldAccept) {
  const crypto::Bytes key(32, 7);
  const std::string sealed =
      crypto::ToString(crypto::Encrypt(crypto::ToBytes("plain bytes"), key).value());
  // Taken over the sealed bytes, which are what is sent, and printed without padding. The
  // leading-zero row writes the same number in other text and is still refused, so the unpadded
  // form matters.
  const std::string checksum = fmt::format("{:x}", crypto::Xxh3(crypto::AsBytes(sealed)));
  const auto size = static_cast<int64_t>(sealed.size());

  struct Case {
    std::string name;
    std::string url_suffix;  // after the granted address
    HttpHeaders headers;
    std::string body;
    int status;
  };
  const HttpHeaders good = {{"Content-Type", "application/octet-stream"},
                            {"X-Checksum-XXH3", checksum}};
  const Case cases[] = {
      {"accepted", "", good, sealed, 200},
      {"without a checksum", "", {{"Content-Type", "application/octet-stream"}}, sealed, 200},
      {"another grant", "x", good, sealed, 403},
      {"another type", "", {{"Content-Type", "application/json"}}, sealed, 400},
      {"another size", "", good, sealed + "!", 400},
      {"a checksum with a leading zero",
       "",
       {{"Content-Type", "application/octet-stream"}, {"X-Checksum-XXH3", "0" + checksum}},
       sealed,
       400},
      {"expecting a continue",
       "",
       {{"Content-Type", "application/octet-stream"}, {"Expect", "100-continue"}},
       sealed,
       400},
  };
  for (const Case& c : cases) {
    // A fresh fake for each row keeps an object stored by one row from being opened in the next.
    // The grant below is for exactly size bytes, so the row with one byte more gets 400.
    StatefulFake fake;
    const std::string url = fake.With([&](FakeState& s) { return s.storage.Grant("a/b", size); });
    HttpRequest put{
        .method = "PUT", .url = url + c.url_suffix, .headers = c.headers, .body = c.body};
    auto reply = PerformExchange(base::Context::Background(), put, std::chrono::seconds(10));
    // A refusal arrives as a reply with its status; a failed exchange is what ends the test here.
    ASSERT_TRUE(reply) << reply.error().Message();
    EXPECT_EQ(reply->status, c.status) << c.name << ": " << reply->body;
    auto opened = fake.With([&](FakeState& s) { return s.storage.Open("a/b", key); });
    // Checks that a refused PUT left nothing to open, not merely that the status was right.
    EXPECT_EQ(opened.has_value(), c.status == 200) << c.name;
    if (opened) {
      EXPECT_EQ(crypto::ToString(*opened), "plain bytes");
    }
  }
}

TEST(FakeStorageTest, RefusesTheFirstPutsAndHoldsThemWhenAsked) {
  StatefulFake fake;
  const std::string sealed(40, 'x');
  // Matches the 40 bytes granted below, so the size is no reason for a refusal.
  auto hold = std::make_shared<HeldPuts>();
  const std::string url = fake.With([&](FakeState& s) {
    s.storage.refuse_first_puts = 1;
    s.storage.success_status = 204;
    s.storage.hold = hold;
    return s.storage.Grant("k", 40);
  });
  const HttpRequest put{.method = "PUT",
                        .url = url,
                        .headers = {{"Content-Type", "application/octet-stream"}},
                        .body = sealed};
  // Written by the sender thread and read after join, so no lock is needed. The lambda refers to
  // first and put, so the thread must be joined before they go out of scope.
  std::optional<base::Result<HttpResponse>> first;
  std::thread sender(
      [&] { first = PerformExchange(base::Context::Background(), put, std::chrono::seconds(10)); });
  // The first PUT is known to have reached the fake before it is let go; the later one finds the
  // hold already released.
  hold->WaitArrived(1);
  hold->Release();
  sender.join();
  EXPECT_EQ((*first)->status, 503);
  EXPECT_EQ(PerformExchange(base::Context::Background(), put, std::chrono::seconds(10))->status,
            204);
  // The refused PUT counts as well as the accepted one.
  EXPECT_EQ(fake.With([](FakeState& s) { return s.storage.objects["k"].puts; }), 2);
}

}  // namespace
}  // namespace brendolax::api::testing
