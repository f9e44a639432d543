#include "core/utils/process/listen_backlog.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace brendolax::utils {
namespace {

// A listener with a queue of one keeps every connection beyond it waiting; once widened,
// twenty connections are all queued before anything is accepted.
TEST(WidenListenBacklogTest, AListenerOnThePortTakesManyPendingConnections) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t length = sizeof(address);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int port = ntohs(address.sin_port);

  EXPECT_FALSE(WidenListenBacklog(port + 1 == 65536 ? 1 : port + 1));
  ASSERT_TRUE(WidenListenBacklog(port));

  std::vector<int> clients;
  for (int i = 0; i < 20; ++i) {
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(client, 0);
    connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    clients.push_back(client);
  }
  // A connection the short queue dropped would only come back with its handshake
  // repeated a second later.
  int accepted = 0;
  pollfd waiting{listener, POLLIN, 0};
  while (accepted < 20 && poll(&waiting, 1, 500) == 1) {
    const int connection = accept(listener, nullptr, nullptr);
    if (connection < 0) break;
    close(connection);
    ++accepted;
  }
  EXPECT_EQ(accepted, 20);
  for (int client : clients) close(client);
  close(listener);
}

}  // namespace
}  // namespace brendolax::utils
