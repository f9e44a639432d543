/*
 * Keeps each accepted connection open and unanswered by storing its descriptor until destruction.
 */
#include "core/api/testing/silent_listener.h"

#include <unistd.h>

namespace brendolax::api::testing {

// Needs no lock: listener_ is declared after taken_, so it is destroyed first and its thread has
// ended.
SilentListener::Taken::~Taken() {
  for (int conn : connections) ::close(conn);
}

SilentListener::SilentListener()
    : listener_([this](int conn) {
        // Runs on the listener's thread while the test may call Connections.
        std::lock_guard lock(taken_.mu);
        taken_.connections.push_back(conn);
      }) {}

std::string SilentListener::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(listener_.port());
}

int SilentListener::Connections() const {
  std::lock_guard lock(taken_.mu);
  return static_cast<int>(taken_.connections.size());
}

}  // namespace brendolax::api::testing
