/*
 * Looks the target of a request up in a fixed map and writes the mapped text back unchanged, or
 * `otherwise_` for an unlisted target; the listener's callback then closes the socket.
 */
#include "core/api/testing/canned_server.h"

#include <sys/socket.h>
#include <unistd.h>

namespace brendolax::api::testing {

namespace {

// The request line and headers; the servers here answer GETs without bodies.
std::string ReadHead(int conn) {
  std::string head;
  char buffer[4096];
  // The head can arrive in pieces, so reading goes on until the blank line; a closed or failed
  // connection ends it with whatever came.
  while (head.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = ::recv(conn, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    head.append(buffer, static_cast<size_t>(n));
  }
  return head;
}

// The target of "GET /path?query HTTP/1.1".
std::string TargetOf(const std::string& head) {
  const size_t start = head.find(' ');
  if (start == std::string::npos) return "";
  const size_t end = head.find(' ', start + 1);
  // For "GET /cut HTTP/1.1" the spaces are at 3 and 8, which gives 4 characters from position 4,
  // "/cut".
  return head.substr(start + 1, end == std::string::npos ? end : end - start - 1);
}

}  // namespace

CannedServer::CannedServer(std::map<std::string, std::string> replies, std::string otherwise)
    : replies_(std::move(replies)), otherwise_(std::move(otherwise)), listener_([this](int conn) {
        Answer(conn);
        ::close(conn);
      }) {}

CannedServer::~CannedServer() = default;

std::string CannedServer::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(listener_.port());
}

void CannedServer::Answer(int conn) const {
  const auto reply = replies_.find(TargetOf(ReadHead(conn)));
  const std::string& text = reply == replies_.end() ? otherwise_ : reply->second;
  // A send may take only part of the text. MSG_NOSIGNAL makes a peer that hung up an error return
  // instead of a SIGPIPE.
  for (size_t sent = 0; sent < text.size();) {
    const ssize_t n = ::send(conn, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace brendolax::api::testing
