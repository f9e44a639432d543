#include "core/api/testing/silent_listener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace brendolax::api::testing {

SilentListener::SilentListener() {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 64) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ADD_FAILURE() << "cannot listen";
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Accept(); });
}

SilentListener::~SilentListener() {
  stopping_ = true;
  thread_.join();
  for (int conn : connections_) ::close(conn);
  ::close(fd_);
}

std::string SilentListener::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

int SilentListener::Connections() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(connections_.size());
}

void SilentListener::Accept() {
  // Polled, so that the destructor's stop is seen between connections.
  while (!stopping_) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    const int conn = ::accept(fd_, nullptr, nullptr);
    if (conn < 0) continue;
    std::lock_guard lock(mu_);
    connections_.push_back(conn);
  }
}

}  // namespace brendolax::api::testing
