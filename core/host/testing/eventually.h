// Waiting for what another thread of the core makes true, in the host's tests.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace brendolax::host::testing {

// Polls `done` until it holds or a time no healthy run comes near has passed.
inline bool Eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace brendolax::host::testing
