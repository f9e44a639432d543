/*
 * Plays the object storage: Grant announces an object and hands out its address, a PUT to that
 * address passes through the optional hold and then Store, and Open decrypts what was kept. The
 * counters, scripted failures and objects share FakeStorage under the fake's lock, while HeldPuts
 * has its own mutex so that waiting happens outside that lock. Grant needs base_url, which is set
 * at the fake's start.
 */
#include "core/api/testing/fake_storage_endpoints.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/api/testing/fake_paging.h"
#include "core/api/testing/stateful_fake.h"
#include "core/base/format.h"
#include "core/crypto/hash.h"
#include "core/crypto/seal.h"

namespace brendolax::api::testing {

namespace {

constexpr std::string_view kStoragePrefix = "/storage/";

// Why a PUT that reached its object cannot be stored; nothing when it can.
std::optional<FakeReply> Refusal(const StoredObject& object, const RecordedRequest& request) {
  if (request.Header("Content-Type") != "application/octet-stream") {
    return ErrorReply(400, "content type must be application/octet-stream");
  }
  const std::string length = request.Header("Content-Length");
  // The header is compared as text with both sizes: for 100 announced bytes, the body must have
  // 100 bytes and the header must read exactly "100".
  if (length != std::to_string(request.body.size()) ||
      length != std::to_string(object.announced_size)) {
    return ErrorReply(400, base::Sprintf("content length %q is not the announced %d", length,
                                         object.announced_size));
  }
  // A body no longer than the overhead would have no content in it, hence the minimum of 29 bytes.
  if (request.body.size() <= crypto::kSealOverhead) return ErrorReply(400, "not a sealed file");
  if (request.HasHeader("Expect")) return ErrorReply(400, "unexpected Expect header");
  if (request.HasHeader("X-Checksum-XXH3") &&
      request.Header("X-Checksum-XXH3") !=
          fmt::format("{:x}", crypto::Xxh3(crypto::AsBytes(request.body)))) {
    return ErrorReply(400, "BadDigest");
  }
  return std::nullopt;
}

FakeReply Store(FakeStorage& storage, const RecordedRequest& request) {
  const std::string key = request.path.substr(kStoragePrefix.size());
  auto it = storage.objects.find(key);
  if (it == storage.objects.end()) return ErrorReply(404, "no such upload");
  StoredObject& object = it->second;
  // A missing "sig" compares unequal to the grant too, so it also gets 403, and neither case
  // counts as a PUT.
  if (request.QueryValue("sig") != object.grant) return ErrorReply(403, "invalid grant");
  ++object.puts;
  // Stalls are used up before refusals and do not count towards them. With one stall and two
  // refusals scripted, the first PUT stalls, the second and third are refused, and the fourth is
  // checked and stored.
  if (storage.stalled_puts < storage.stall_first_puts) {
    ++storage.stalled_puts;
    return FakeReply{.status = 200, .stall = storage.stall};
  }
  if (++storage.puts <= storage.refuse_first_puts) {
    return ErrorReply(storage.refusal_status, "service unavailable, try again");
  }
  if (auto refused = Refusal(object, request)) return *refused;
  // Reached after all the checks, so a refused repeat leaves an earlier stored body in place.
  object.body = request.body;
  object.checksum_header = request.Header("X-Checksum-XXH3");
  return FakeReply{storage.success_status, ""};
}

}  // namespace

void HeldPuts::WaitArrived(int n) {
  std::unique_lock lock(mu_);
  // A PUT that never comes (refused on the way under load) fails the test rather than
  // hanging it.
  if (!cv_.wait_for(lock, std::chrono::minutes(1), [&] { return arrived_ >= n; })) {
    ADD_FAILURE() << "only " << arrived_ << " of " << n << " held PUTs arrived";
  }
}

int HeldPuts::Arrived() {
  std::lock_guard lock(mu_);
  return arrived_;
}

void HeldPuts::Release() {
  std::lock_guard lock(mu_);
  released_ = true;
  cv_.notify_all();
}

// A line that does not match passes without being counted as arrived. Once released, later PUTs
// are still counted but do not wait; when the limit runs out, the PUT simply goes on.
void HeldPuts::Hold(std::string_view line) {
  if (line.find(only_) == std::string_view::npos) return;
  std::unique_lock lock(mu_);
  ++arrived_;
  cv_.notify_all();
  cv_.wait_for(lock, limit_, [&] { return released_; });
}

std::string FakeStorage::Grant(std::string_view key, int64_t size) {
  StoredObject& object = objects[std::string(key)];
  object.announced_size = size;
  // The number is the count of objects, so the first key gets "grant-1-" and its hash. Granting a
  // key again after others were added changes its grant, and the earlier address then answers 403.
  object.grant = fmt::format("grant-{}-{:x}", objects.size(), crypto::Xxh3(crypto::AsBytes(key)));
  return base_url + std::string(kStoragePrefix) + std::string(key) + "?sig=" + object.grant;
}

base::Result<crypto::Bytes> FakeStorage::Open(std::string_view key,
                                              crypto::ByteView medium_key) const {
  auto it = objects.find(key);
  if (it == objects.end() || !it->second.body) return base::Errorf("%s was not stored", key);
  return crypto::Decrypt(crypto::AsBytes(*it->second.body), medium_key);
}

void InstallStorageEndpoints(StatefulFake& fake) {
  fake.AtStart([url = fake.BaseUrl()](FakeState& state) { state.storage.base_url = url; });
  // Not a Route: a held PUT must not hold the fake's lock, which every other request needs.
  fake.service().SetPrefixHandler("PUT", kStoragePrefix, [&fake](const RecordedRequest& request) {
    // Copying the shared pointer keeps the hold alive while a PUT waits, even if the test replaces
    // it in the state.
    const std::shared_ptr<HeldPuts> hold = fake.With([](FakeState& state) {
      state.storage.most_in_flight =
          std::max(state.storage.most_in_flight, ++state.storage.in_flight);
      return state.storage.hold;
    });
    if (hold) hold->Hold(request.Line());
    // The script is read after the wait, so a test can still change refusals or the success status
    // for a PUT it is holding.
    return fake.With([&](FakeState& state) {
      --state.storage.in_flight;
      return Store(state.storage, request);
    });
  });
}

}  // namespace brendolax::api::testing
