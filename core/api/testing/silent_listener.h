// A service on 127.0.0.1 that takes every connection and never answers: each request
// waits until the client's own time-out ends it. It counts the connections it took.
//
//   SilentListener silent;
//   ApiClient client(silent.BaseUrl(), "agent", logger, std::chrono::milliseconds(200));
//   EXPECT_FALSE(client.AccountInfo(ctx));  // after 200 ms
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/api/testing/loopback_listener.h"

namespace brendolax::api::testing {

class SilentListener {
 public:
  SilentListener();

  // "http://127.0.0.1:<port>", no trailing slash.
  std::string BaseUrl() const;
  // Connections taken so far; a client opens one per request that times out.
  int Connections() const;

 private:
  // Closed when the listener has stopped taking more.
  struct Taken {
    ~Taken();
    mutable std::mutex mu;
    std::vector<int> connections;
  };

  Taken taken_;
  LoopbackListener listener_;
};

}  // namespace brendolax::api::testing
