// A listening socket on 127.0.0.1 at a free port, whose connections a thread of its own
// accepts and hands over one by one, for the hand-made servers of the tests.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace brendolax::api::testing {

class LoopbackListener {
 public:
  // `on_connection` owns each accepted connection (its file descriptor); it runs on the
  // listener's thread, so the next connection waits until it returns.
  explicit LoopbackListener(std::function<void(int conn)> on_connection);
  // Stops accepting, waits for the thread and closes the socket.
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int port() const { return port_; }

 private:
  void Accept();

  const std::function<void(int)> on_connection_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace brendolax::api::testing
