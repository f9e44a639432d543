// A server on 127.0.0.1 that answers each connection with a reply text given in full, byte
// for byte, and then closes it: the framings a server library never sends (a body cut
// short, a reply without any length, chunks without their end).
//
//   CannedServer server({{"/cut", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\ndata"}});
//   DownloadFile(ctx, client, server.BaseUrl() + "/cut");
#pragma once

#include <map>
#include <string>

#include "core/api/testing/loopback_listener.h"

namespace brendolax::api::testing {

class CannedServer {
 public:
  // The reply for each request target (path and query, as sent); any other target gets
  // `otherwise`.
  explicit CannedServer(std::map<std::string, std::string> replies,
                        std::string otherwise = "HTTP/1.1 404 Not Found\r\n\r\n");
  ~CannedServer();
  CannedServer(const CannedServer&) = delete;
  CannedServer& operator=(const CannedServer&) = delete;

  // "http://127.0.0.1:<port>", no trailing slash.
  std::string BaseUrl() const;

 private:
  void Answer(int conn) const;

  const std::map<std::string, std::string> replies_;
  const std::string otherwise_;
  // Last, so that it stops before what its connections read goes.
  LoopbackListener listener_;
};

}  // namespace brendolax::api::testing
