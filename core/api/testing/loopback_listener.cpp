/*
 * Accepts loopback connections on a thread that the constructor starts and the destructor joins,
 * handing each descriptor to the callback.
 */
#include "core/api/testing/loopback_listener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace brendolax::api::testing {

LoopbackListener::LoopbackListener(std::function<void(int conn)> on_connection)
    : on_connection_(std::move(on_connection)) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port was left 0, so bind picks a free one and getsockname writes it back into addr.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 64) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ADD_FAILURE() << "cannot listen";
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Accept(); });
}

LoopbackListener::~LoopbackListener() {
  // Flag, join, close, in this order: the thread uses fd_ until it has ended.
  stopping_ = true;
  thread_.join();
  ::close(fd_);
}

void LoopbackListener::Accept() {
  // Polled, so that the destructor's stop is seen between connections.
  while (!stopping_) {
    pollfd p{fd_, POLLIN, 0};
    // Without a connection the poll ends after 20 ms, which bounds how long a stop goes unnoticed
    // while no callback runs.
    if (::poll(&p, 1, 20) <= 0) continue;
    const int conn = ::accept(fd_, nullptr, nullptr);
    if (conn >= 0) on_connection_(conn);
  }
}

}  // namespace brendolax::api::testing
