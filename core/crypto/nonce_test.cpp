/*
 * Checks that nonces differ across pool refills and between a parent and its forked child.
 */
#include "core/crypto/nonce.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <set>

namespace brendolax::crypto {
namespace {

using Nonce = std::array<uint8_t, kNonceSize>;

Nonce Draw() {
  Nonce nonce;
  EXPECT_TRUE(DrawNonce(nonce));
  return nonce;
}

TEST(NonceTest, NeverRepeatsAcrossRefills) {
  std::set<Nonce> seen;
  // 1000 draws at 256 per fill cross at least three refills.
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(seen.insert(Draw()).second) << i;
}

TEST(NonceTest, AForkedChildDoesNotHandOutItsParentsNonces) {
  Draw();  // the pool now holds nonces the child would inherit
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const Nonce nonce = Draw();
    const bool written = write(pipe_fds[1], nonce.data(), nonce.size()) == kNonceSize;
    // _exit leaves without running the exit handlers and stream flushes inherited from the parent.
    _exit(written ? 0 : 1);
  }
  Nonce from_child{};
  ASSERT_EQ(read(pipe_fds[0], from_child.data(), from_child.size()), kNonceSize);
  int status = 0;
  waitpid(child, &status, 0);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  // The parent's next draw takes the very slot the child would have used from an inherited pool.
  EXPECT_NE(Draw(), from_child);
}

}  // namespace
}  // namespace brendolax::crypto
