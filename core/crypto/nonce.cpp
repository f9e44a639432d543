/*
 * Serves nonces from a per-thread pool of random bytes, refilled when it is used up or was filled
 * before a fork. A fork handler raises a counter in the child, and each pool remembers the counter
 * value it was filled under.
 */
#include "core/crypto/nonce.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>

#include "core/crypto/random.h"

namespace brendolax::crypto {

namespace {

constexpr size_t kNoncesPerDraw = 256;

// Counts forks, so that a child sees its inherited pool as spent.
std::atomic<uint64_t> fork_generation{0};

[[maybe_unused]] const bool kForkWatched = [] {
  pthread_atfork(nullptr, nullptr, [] { fork_generation.fetch_add(1); });
  return true;
}();

struct NoncePool {
  std::array<uint8_t, kNonceSize * kNoncesPerDraw> bytes;
  // Starts as used up, so a thread's first draw fills the pool.
  size_t used = bytes.size();
  uint64_t generation = 0;
};

thread_local NoncePool pool;

}  // namespace

base::Result<> DrawNonce(std::span<uint8_t, kNonceSize> nonce) {
  const uint64_t generation = fork_generation.load();
  if (pool.used == pool.bytes.size() || pool.generation != generation) {
    // The marks below change only after a successful fill; on failure the pool still counts as
    // spent and the next call tries again.
    BX_TRY(FillRandom(pool.bytes));
    pool.used = 0;
    pool.generation = generation;
  }
  const auto next = pool.bytes.begin() + static_cast<std::ptrdiff_t>(pool.used);
  std::copy_n(next, kNonceSize, nonce.begin());
  std::fill_n(next, kNonceSize, 0);  // handed out once only
  pool.used += kNonceSize;
  return base::Ok();
}

}  // namespace brendolax::crypto
