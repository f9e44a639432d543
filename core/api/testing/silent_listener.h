// A service on 127.0.0.1 that takes every connection and never answers: each request
// waits until the client's own time-out ends it. It counts the connections it took.
//
//   SilentListener silent;
//   ApiClient client(silent.BaseUrl(), "agent", logger, std::chrono::milliseconds(200));
//   EXPECT_FALSE(client.AccountInfo(ctx));  // after 200 ms
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brendolax::api::testing {

class SilentListener {
 public:
  SilentListener();
  // Closes every connection taken.
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  // "http://127.0.0.1:<port>", no trailing slash.
  std::string BaseUrl() const;
  // Connections taken so far; a client opens one per request that times out.
  int Connections() const;

 private:
  void Accept();

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mu_;
  std::vector<int> connections_;
  std::thread thread_;
};

}  // namespace brendolax::api::testing
