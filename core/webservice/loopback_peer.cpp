#include "core/webservice/loopback_peer.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>

#include "core/base/format.h"
#include "core/exec/unique_fd.h"

namespace brendolax::webservice {

namespace {

// The bit of a socket's shutdown state that says it receives no more (the kernel's
// RCV_SHUTDOWN, which its public headers do not carry).
constexpr uint8_t kReceiveShutdown = 1;

struct DiagRequest {
  nlmsghdr header;
  inet_diag_req_v2 query;
};

bool Addresses(int fd, sockaddr_in& local, sockaddr_in& remote) {
  socklen_t length = sizeof(local);
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
      local.sin_family != AF_INET) {
    return false;
  }
  length = sizeof(remote);
  return ::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &length) == 0 &&
         remote.sin_family == AF_INET;
}

// The shutdown state in the kernel's description of one socket; none for a socket that
// has left its process (a time-wait one), which receives nothing any more.
uint8_t ShutdownOf(const nlmsghdr& header) {
  const auto* message = static_cast<const inet_diag_msg*>(NLMSG_DATA(&header));
  const auto* attribute = reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(message) +
                                                          NLMSG_ALIGN(sizeof(inet_diag_msg)));
  int left = static_cast<int>(header.nlmsg_len) - NLMSG_LENGTH(sizeof(inet_diag_msg));
  for (; RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
    if (attribute->rta_type == INET_DIAG_SHUTDOWN && RTA_PAYLOAD(attribute) >= 1) {
      return *static_cast<const uint8_t*>(RTA_DATA(attribute));
    }
  }
  return kReceiveShutdown;
}

}  // namespace

base::Result<bool> PeerStillReads(int fd) {
  sockaddr_in local{};
  sockaddr_in remote{};
  if (!Addresses(fd, local, remote)) {
    return base::Errorf("failed to read the addresses of a connection: %s", exec::ErrnoText(errno));
  }
  const exec::UniqueFd diag(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!diag) {
    return base::Errorf("failed to open socket diagnostics: %s", exec::ErrnoText(errno));
  }

  DiagRequest request{};
  request.header.nlmsg_len = sizeof(request);
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.query.sdiag_family = AF_INET;
  request.query.sdiag_protocol = IPPROTO_TCP;
  request.query.idiag_states = ~0u;
  // The far end's socket: its own side is this socket's remote one, and the other way.
  inet_diag_sockid& id = request.query.id;
  id.idiag_sport = remote.sin_port;
  id.idiag_dport = local.sin_port;
  id.idiag_src[0] = remote.sin_addr.s_addr;
  id.idiag_dst[0] = local.sin_addr.s_addr;
  id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(diag.get(), &request, sizeof(request), 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof(kernel)) != static_cast<ssize_t>(sizeof(request))) {
    return base::Errorf("failed to ask for a socket's state: %s", exec::ErrnoText(errno));
  }

  // The kernel answers while the request is sent: waiting is never needed, and the caller
  // (the thread that watches every connection) must not wait.
  alignas(nlmsghdr) char reply[8192];
  const ssize_t n = ::recv(diag.get(), reply, sizeof(reply), MSG_DONTWAIT);
  if (n < 0) return base::Errorf("failed to read a socket's state: %s", exec::ErrnoText(errno));
  const auto* header = reinterpret_cast<const nlmsghdr*>(reply);
  if (!NLMSG_OK(header, static_cast<unsigned>(n))) {
    return base::Error("failed to read a socket's state: a short answer");
  }
  if (header->nlmsg_type == NLMSG_ERROR) {
    const int err = -static_cast<const nlmsgerr*>(NLMSG_DATA(header))->error;
    // No such socket: the far end is gone.
    if (err == ENOENT) return false;
    return base::Errorf("failed to ask for a socket's state: %s", exec::ErrnoText(err));
  }
  if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
      header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
    return base::Error("failed to read a socket's state: an unexpected answer");
  }
  return (ShutdownOf(*header) & kReceiveShutdown) == 0;
}

}  // namespace brendolax::webservice
