/*
 * Accepts loopback connections on a background thread and keeps each descriptor open, unread and
 * unanswered, until destruction, so a client is left waiting instead of seeing a close.
 */
#include "cli/testing/silent_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/base/stop.h"

namespace brendolax::cli::testing {

SilentService::SilentService() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  // The port is still 0 here, so the kernel picks a free one; getsockname then writes it into
  // address for the URL.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    base::StopProgram("the silent service cannot listen");
  }
  base_url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  taker_ = std::thread([this] {
    for (int fd; (fd = ::accept(listener_, nullptr, nullptr)) >= 0;) {
      std::lock_guard lock(mu_);
      taken_.push_back(fd);
    }
  });
}

SilentService::~SilentService() {
  ::shutdown(listener_, SHUT_RDWR);  // ends the accept
  // After the join no accept can still use the listener, and taken_ can be read without the lock.
  taker_.join();
  ::close(listener_);
  for (int fd : taken_) ::close(fd);
}

size_t SilentService::Connections() {
  std::lock_guard lock(mu_);
  return taken_.size();
}

}  // namespace brendolax::cli::testing
