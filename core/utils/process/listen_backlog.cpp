/*
 * Finds the process's listening sockets on a port through /proc/self/fd and calls listen on them
 * again with SOMAXCONN.
 */
#include "core/utils/process/listen_backlog.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <string>

namespace brendolax::utils {

namespace {

bool IsListenerOnPort(int fd, int port) {
  int accepting = 0;
  socklen_t length = sizeof(accepting);
  // Descriptors that are not sockets fail the call and drop out here. Accepted connections share
  // the listener's local port, so the port alone would not tell them apart.
  if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &length) != 0 || !accepting) {
    return false;
  }
  sockaddr_storage address{};
  length = sizeof(address);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port) == port;
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port) == port;
  }
  return false;
}

}  // namespace

bool WidenListenBacklog(int port) {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return false;
  bool widened = false;
  while (const dirent* entry = readdir(fds)) {
    // Skips "." and "..", which atoi would turn into descriptor 0.
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd == dirfd(fds) || !IsListenerOnPort(fd, port)) continue;
    // listen stands first in the "||", so that it runs for each match even after one has
    // succeeded.
    widened = listen(fd, SOMAXCONN) == 0 || widened;
  }
  closedir(fds);
  return widened;
}

}  // namespace brendolax::utils
