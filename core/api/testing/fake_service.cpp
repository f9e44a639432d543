/*
 * Runs a real HTTP server on the loopback address that records each request it routes and answers
 * it from tables the test fills. A connection stays with one worker thread, which reads and writes
 * through ConnectionStream; httplib parses the request, and Handle turns it into a
 * RecordedRequest, picks the reply and hands its body back to httplib. Raw headers and the orders
 * to drop or stall a connection pass between these layers in thread-local variables, so they rely
 * on one request being handled on one thread. The stopping flag must be set before the server
 * stops, because waiting connections and delayed replies end by it.
 */
#include "core/api/testing/fake_service.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "core/base/stop.h"
#include "core/utils/process/listen_backlog.h"

namespace brendolax::api::testing {

namespace {

// The longest a waiting connection sleeps before it looks at the stopping flag again, and so
// roughly how long an idle one can hold up the shutdown.
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// Set by a reply that drops its connection: only its status line is written, and the
// connection closes once the request is done.
thread_local bool t_drop_connection = false;
// How long such a connection stays silent after its status line before it closes.
thread_local base::Duration t_stall{};

// A socket stream that gives up as soon as the server stops, so that connections the
// client keeps open in its pool never hold the server's shutdown.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}

  // Waits until bytes arrive (true) or the peer or the server ends (false).
  bool WaitForData() {
    // Bytes left from an earlier receive, such as the start of a following request, are already
    // out of the socket, so poll would not report them.
    if (pos_ < end_) return true;
    while (!stopping_) {
      pollfd p{fd_, POLLIN, 0};
      const int r = ::poll(&p, 1, static_cast<int>(kPollInterval.count()));
      if (r > 0) return Fill() > 0;
      // A timeout (0) and an interrupted call both go round again; other errors end the
      // connection.
      if (r < 0 && errno != EINTR) return false;
    }
    return false;
  }

  bool is_readable() const override { return pos_ < end_; }
  bool is_writable() const override { return !stopping_; }

  ssize_t read(char* ptr, size_t size) override {
    // Returns at most what is buffered: with 100 bytes left, a read of 4096 gives 100 and the
    // caller has to ask again. The end of the connection is reported as -1, like an error.
    if (pos_ == end_ && !WaitForData()) return -1;
    const size_t n = std::min(size, end_ - pos_);
    std::memcpy(ptr, buffer_ + pos_, n);
    // The transcript keeps the bytes exactly as sent, which is what ParseHeaderBlock needs to find
    // headers with empty values.
    transcript_.append(ptr, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }

  // The bytes read since the last call.
  std::string TakeTranscript() { return std::exchange(transcript_, {}); }

  ssize_t write(const char* ptr, size_t size) override {
    if (t_drop_connection) {
      // The status line goes out first: a client retries a request whose connection
      // closed before a whole line came back, and the fault must reach it.
      if (!dropped_) {
        // For a first write that starts "HTTP/1.1 200 OK" and a line break, the break is found at
        // 15 and 17 bytes go out.
        const size_t line_end = std::string_view(ptr, size).find("\r\n");
        ::send(fd_, ptr, line_end == std::string_view::npos ? size : line_end + 2, MSG_NOSIGNAL);
        StaySilent(std::exchange(t_stall, {}));
      }
      dropped_ = true;
      // Reports the bytes as written although they are discarded, so that httplib finishes the
      // request normally and the connection loop does the closing.
      return static_cast<ssize_t>(size);
    }
    return ::send(fd_, ptr, size, MSG_NOSIGNAL);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    Address(::getpeername, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    Address(::getsockname, ip, port);
  }
  socket_t socket() const override { return fd_; }

 private:
  // Overwrites the buffer from its start, so it may run only when all earlier bytes have been
  // read. After a close or an error the buffer counts as empty.
  ssize_t Fill() {
    const ssize_t n = ::recv(fd_, buffer_, sizeof buffer_, 0);
    pos_ = 0;
    end_ = n > 0 ? static_cast<size_t>(n) : 0;
    return n;
  }

  template <class F>
  void Address(F get, std::string& ip, int& port) const {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    // On failure the caller's address and port stay as they were.
    if (get(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    ip = text;
    port = ntohs(addr.sin_port);
  }

  // Sends nothing for `d`, or until the server stops.
  void StaySilent(base::Duration d) const {
    // Sleeps in short steps instead of once for the whole time, so that a long stall cannot hold
    // up the server's shutdown. A zero duration returns at once.
    for (const auto end = std::chrono::steady_clock::now() + d;
         !stopping_ && std::chrono::steady_clock::now() < end;) {
      std::this_thread::sleep_for(kPollInterval);
    }
  }

  int fd_;
  const std::atomic<bool>& stopping_;
  char buffer_[16384];
  size_t pos_ = 0;
  size_t end_ = 0;
  std::string transcript_;
  bool dropped_ = false;
};

// The header lines of a request as sent, empty values included (httplib drops those,
// and a header sent empty is what some calls must send).
HttpHeaders ParseHeaderBlock(std::string_view raw) {
  HttpHeaders headers;
  // Cuts before the blank line, so the last header has no line break after it. Its search for an
  // end then gives npos, which substr clips to the rest of the text and which ends the loop.
  raw = raw.substr(0, raw.find("\r\n\r\n"));
  size_t start = raw.find("\r\n");  // after the request line
  while (start != std::string_view::npos) {
    start += 2;
    const size_t end = raw.find("\r\n", start);
    const std::string_view line = raw.substr(start, end - start);
    if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    start = end;
  }
  return headers;
}

// The headers of the request that the current worker thread is handling.
thread_local HttpHeaders t_request_headers;

// httplib reads no body of a GET; the service client sends one (the JSON text
// "null"), so this server reads it itself before routing, over its own stream.
class Server : public httplib::Server {
 public:
  // `stopping` is the owner's, set before the server stops.
  explicit Server(const std::atomic<bool>& stopping) : stopping_(stopping) {}

 private:
  // Serves one connection for its whole life: each turn of the loop is one request, and the wait
  // between turns ends when the client closes or the server stops. The worker owns the socket and
  // closes it here.
  bool process_and_close_socket(socket_t sock) override {
    // Headers and body leave in separate writes; without this each reply waits for
    // the client's delayed acknowledgement.
    const int on = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ConnectionStream stream(sock, stopping_);
    while (stream.WaitForData()) {
      bool closed = false;
      // Throws away what the previous request left in the transcript, such as its body, so that
      // the next header block begins at its own request line.
      stream.TakeTranscript();
      const bool ok =
          process_request(stream, /*close_connection=*/false, closed, [&](httplib::Request& req) {
            // httplib calls this hook once the headers are read and before it routes the request,
            // so the transcript holds the request line and headers. Reading the body has to come
            // second, or its bytes would join them.
            t_request_headers = ParseHeaderBlock(stream.TakeTranscript());
            ReadBodyOfGet(stream, req);
          });
      if (!ok || closed || std::exchange(t_drop_connection, false)) break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
  }

  // Without this the body would stay in the stream and be taken for the start of the next request:
  // four bytes "null" would stand before its request line. If the connection ends early, the part
  // that arrived is kept.
  static void ReadBodyOfGet(httplib::Stream& stream, httplib::Request& req) {
    if (req.method != "GET" || !req.has_header("Content-Length")) return;
    size_t left = std::stoul(req.get_header_value("Content-Length"));
    char chunk[4096];
    while (left > 0) {
      const ssize_t n = stream.read(chunk, std::min(left, sizeof chunk));
      if (n <= 0) return;
      req.body.append(chunk, static_cast<size_t>(n));
      left -= static_cast<size_t>(n);
    }
  }

  const std::atomic<bool>& stopping_;
};

// Gives keys such as "GET /api/v1/share". As the method is part of the key, a prefix registered
// for GET cannot match a POST.
std::string RouteKey(std::string_view method, std::string_view path) {
  return std::string(method) + " " + std::string(path);
}

constexpr std::string_view kEmptyPage =
    R"({"nextCursor":"","hasNext":false,"result":[],"queryTime":"2026-01-01T00:00:00Z"})";

}  // namespace

// Built on the first call and shared afterwards. Each FakeService copies the entries into its
// standing replies, so a test need only set the endpoints it cares about.
const std::vector<DefaultEndpoint>& DefaultEndpoints() {
  static const std::vector<DefaultEndpoint> endpoints = {
      {"POST", "/api/v1/account/kdf", 200, R"({"algorithm":"PBKDF2-SHA512","iterations":1})"},
      {"POST", "/api/v1/account/login", 200, "{}"},
      {"GET", "/api/v1/account/login", 200, "{}"},
      {"GET", "/api/v1/account", 200, "{}"},
      {"GET", "/api/v1/account/referrals", 200, "{}"},
      {"PUT", "/api/v1/account/feature-settings", 204, ""},
      {"POST", "/api/v1/account/logout", 204, ""},
      {"PUT", "/api/v1/account/reset", 204, ""},
      {"GET", "/api/v1/version", 200, R"({"version":"fake"})"},
      {"POST", "/api/v1/media", 200, "{}"},
      {"POST", "/api/v1/media/video", 200, "{}"},
      {"PUT", "/api/v1/media/confirm-upload", 200, "{}"},
      {"GET", "/api/v1/sync/media", 200, kEmptyPage},
      {"GET", "/api/v1/sync/media/anonymous-uploads", 200, kEmptyPage},
      {"POST", "/api/v1/media/default-key", 204, ""},
      {"PUT", "/api/v1/media/trash", 204, ""},
      {"DELETE", "/api/v1/media", 204, ""},
      {"PUT", "/api/v1/media/push", 200, "[]"},
      {"GET", "/api/v1/hls/rep", 200, "#EXTM3U\n"},
      {"POST", "/api/v1/collection", 200, "{}"},
      {"PUT", "/api/v1/collection", 200, "{}"},
      {"DELETE", "/api/v1/collection", 204, ""},
      {"POST", "/api/v1/collection/media", 204, ""},
      {"DELETE", "/api/v1/collection/media", 204, ""},
      {"GET", "/api/v1/sync/collection", 200, kEmptyPage},
      {"GET", "/api/v1/sync/collection/media", 200, kEmptyPage},
      {"POST", "/api/v1/share/adhoc", 200, "{}"},
      {"POST", "/api/v1/share", 200, "{}"},
      {"GET", "/api/v1/share/kdf", 200, R"({"algorithm":"PBKDF2-SHA512","iterations":1})"},
      {"GET", "/api/v1/share", 200, "{}"},
      {"PUT", "/api/v1/share", 204, ""},
      {"DELETE", "/api/v1/share", 204, ""},
      {"GET", "/api/v1/share/created", 200, "[]"},
      {"POST", "/api/v1/share/receive", 204, ""},
      {"GET", "/api/v1/sync/share/received", 200, kEmptyPage},
      {"GET", "/api/v1/sync/share/media", 200, kEmptyPage},
      {"POST", "/api/v1/search-label", 200, "[]"},
      {"PATCH", "/api/v1/search-label", 204, ""},
      {"DELETE", "/api/v1/search-label", 204, ""},
      {"DELETE", "/api/v1/search-label/purge", 204, ""},
      {"GET", "/api/v1/sync/search-label", 200, kEmptyPage},
  };
  return endpoints;
}

std::optional<std::string> RecordedRequest::QueryValue(std::string_view name) const {
  // The bound includes the size itself so that an empty last parameter is still looked at; the
  // step past the end then stops the loop.
  for (size_t start = 0; start <= query.size();) {
    size_t amp = query.find('&', start);
    if (amp == std::string::npos) amp = query.size();
    const std::string_view param = std::string_view(query).substr(start, amp - start);
    const size_t eq = param.find('=');
    // The name is compared as sent and only the value is decoded, with "+" read as a space. In
    // "a=1&b", b gives an empty string and c gives nothing; the first of several equal names wins.
    if (param.substr(0, eq) == name) {
      return eq == std::string_view::npos
                 ? std::string()
                 : httplib::detail::decode_url(std::string(param.substr(eq + 1)), true);
    }
    start = amp + 1;
  }
  return std::nullopt;
}

std::string RecordedRequest::Line() const {
  return method + " " + path + (query.empty() ? "" : "?" + query);
}

// The mutex guards the request list and the reply tables, which test threads and workers use at
// the same time. The stopping flag is atomic because the connection streams read it without the
// lock.
struct FakeService::Impl {
  // Declared before the server, which holds a reference to it, so that it is destroyed after the
  // server.
  std::atomic<bool> stopping{false};
  // The server of this file, which reads the body of a GET itself.
  std::unique_ptr<httplib::Server> server = std::make_unique<Server>(stopping);
  std::thread thread;
  int port = 0;

  mutable std::mutex mu;
  std::condition_variable stop_cv;
  std::vector<RecordedRequest> requests;
  std::map<std::string, FakeReply> standing;
  std::map<std::string, Handler> handlers;
  std::map<std::string, std::deque<FakeReply>> queued;
  std::vector<std::pair<std::string, Handler>> prefix_handlers;  // keyed by method and prefix

  // Looks for a reply in a fixed order: the queue, an exact handler, a standing reply, a prefix
  // handler, then 404. The request is recorded first, so one that is answered 404 or still waiting
  // for its reply is listed too.
  FakeReply ReplyFor(const RecordedRequest& request) {
    const std::string key = RouteKey(request.method, request.path);
    Handler handler;
    {
      std::lock_guard lock(mu);
      requests.push_back(request);
      if (auto it = queued.find(key); it != queued.end() && !it->second.empty()) {
        FakeReply reply = std::move(it->second.front());
        // A queued reply serves one request; once the queue is empty the key falls back to its
        // handler or standing reply.
        it->second.pop_front();
        return reply;
      }
      if (auto it = handlers.find(key); it != handlers.end()) handler = it->second;
      if (!handler) {
        // Standing replies come before prefixes, and the default endpoints are standing replies. A
        // prefix handler for "/api/v1/share" therefore gets no GET of "/api/v1/share/created"
        // unless an exact handler is absent and that default is too.
        if (auto it = standing.find(key); it != standing.end()) return it->second;
        for (const auto& [prefix, prefix_handler] : prefix_handlers) {
          // The search goes on after a match, so of several matching prefixes the one installed
          // last answers.
          if (key.starts_with(prefix)) handler = prefix_handler;
        }
      }
      if (!handler) return FakeReply{404, R"({"error":"not found"})"};
    }
    // Called on a copy and without the lock, so a handler may itself call the service, for
    // instance to queue a reply, without a deadlock. Handlers can run on several workers at once.
    return handler(request);
  }

  void Handle(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest request;
    request.method = req.method;
    // Splits the target as sent, so path and query keep their percent-encoding: "/a?id=7" gives
    // "/a" and "id=7". QueryValue decodes later.
    const size_t question = req.target.find('?');
    request.path = req.target.substr(0, question);
    request.query = question == std::string::npos ? "" : req.target.substr(question + 1);
    // Moved out, so that no headers stay behind for the next request on this thread.
    request.headers = std::exchange(t_request_headers, {});
    request.body = req.body;
    request.remote_port = req.remote_port;

    const FakeReply reply = ReplyFor(request);
    if (reply.delay > base::Duration::zero()) {
      std::unique_lock lock(mu);
      // The wait releases the lock, so other requests are answered meanwhile, and the destructor
      // can cut it short.
      stop_cv.wait_for(lock, reply.delay, [&] { return stopping.load(); });
    }
    // A stall implies a drop even when the reply does not ask for one. The reply is written after
    // this method returns, on the same thread, where ConnectionStream::write reads both values.
    t_drop_connection = reply.drop_connection || reply.stall > base::Duration::zero();
    t_stall = reply.stall;
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    SetBody(reply, res);
  }

  // httplib pulls streamed bodies after Handle has returned and its reply is gone, so the
  // providers capture a shared pointer that keeps the bytes alive. A plain body is copied into one
  // only for a chunked reply; a shared body takes precedence over a plain one.
  static void SetBody(const FakeReply& reply, httplib::Response& res) {
    std::shared_ptr<const std::string> body = reply.shared_body;
    if (!body && reply.chunked) body = std::make_shared<const std::string>(reply.body);
    if (!body) {
      if (!reply.body.empty()) res.set_content(reply.body, reply.content_type);
      return;
    }
    // A chunked body of 150,000 bytes goes out in pieces of 65,536, 65,536 and 18,928, and the
    // call after that ends it.
    constexpr size_t kPiece = 64 << 10;
    if (reply.chunked) {
      res.set_chunked_content_provider(
          reply.content_type, [body, kPiece](size_t offset, httplib::DataSink& sink) {
            if (offset < body->size()) {
              return sink.write(body->data() + offset, std::min(kPiece, body->size() - offset));
            }
            sink.done();
            return true;
          });
      return;
    }
    // The size is known here, so the reply carries a Content-Length; `length` is what remains to
    // be sent and bounds the last piece.
    res.set_content_provider(body->size(), reply.content_type,
                             [body, kPiece](size_t offset, size_t length, httplib::DataSink& sink) {
                               return sink.write(body->data() + offset, std::min(kPiece, length));
                             });
  }
};

// The order matters: the tables and routes are filled before the port is bound, and the port is
// known before the thread starts. When the constructor returns, the server accepts requests at
// BaseUrl.
FakeService::FakeService(int port) : impl_(std::make_unique<Impl>()) {
  for (const DefaultEndpoint& e : DefaultEndpoints()) {
    impl_->standing[RouteKey(e.method, e.path)] = FakeReply{e.status, std::string(e.body)};
  }
  httplib::Server& server = *impl_->server;
  // Every connection the client keeps open holds one worker.
  server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  const auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    impl_->Handle(req, res);
  };
  // The patterns match any path, so the choice of a reply, including the 404, lies with ReplyFor
  // and not with httplib's routing.
  server.Get(".*", handle);
  server.Options(".*", handle);
  // The Handler type selects the overload for which httplib reads the body into the request before
  // the call.
  server.Post(".*", httplib::Server::Handler(handle));
  server.Put(".*", httplib::Server::Handler(handle));
  server.Patch(".*", httplib::Server::Handler(handle));
  server.Delete(".*", httplib::Server::Handler(handle));
  // Port 0 takes any free port, which lets several fakes run side by side; a given port must be
  // free, or the program stops.
  if (port == 0) {
    impl_->port = server.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) base::StopProgram("the fake service found no free port");
  } else {
    if (!server.bind_to_port("127.0.0.1", port)) {
      base::StopProgram("the fake service cannot listen at its port");
    }
    impl_->port = port;
  }
  // Tests open many connections at once.
  utils::WidenListenBacklog(impl_->port);
  impl_->thread = std::thread([&server] { server.listen_after_bind(); });
  // A stop before the accept loop runs would be lost and leave it waiting for ever.
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeService::~FakeService() {
  {
    std::lock_guard lock(impl_->mu);
    // Set under the lock so that a delayed reply cannot check the flag, miss the notification and
    // then sleep out its full delay.
    impl_->stopping = true;
  }
  impl_->stop_cv.notify_all();
  impl_->server->stop();
  // The thread uses the server inside impl_, so it has to end before the members are destroyed.
  impl_->thread.join();
}

std::string FakeService::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port);
}

int FakeService::port() const { return impl_->port; }

void FakeService::SetReply(std::string_view method, std::string_view path, FakeReply reply) {
  std::lock_guard lock(impl_->mu);
  const std::string key = RouteKey(method, path);
  // A handler would win over the standing reply, so it is removed and the latest call decides.
  // Replies already queued for the key still go first.
  impl_->handlers.erase(key);
  impl_->standing[key] = std::move(reply);
}

void FakeService::SetHandler(std::string_view method, std::string_view path, Handler handler) {
  std::lock_guard lock(impl_->mu);
  // Hides the standing reply of the key without removing it; a later SetReply replaces both.
  impl_->handlers[RouteKey(method, path)] = std::move(handler);
}

void FakeService::SetPrefixHandler(std::string_view method, std::string_view prefix,
                                   Handler handler) {
  std::lock_guard lock(impl_->mu);
  impl_->prefix_handlers.emplace_back(RouteKey(method, prefix), std::move(handler));
}

void FakeService::EnqueueReply(std::string_view method, std::string_view path, FakeReply reply) {
  std::lock_guard lock(impl_->mu);
  // Replies queued for one key are used in the order they were added, one per request.
  impl_->queued[RouteKey(method, path)].push_back(std::move(reply));
}

std::vector<RecordedRequest> FakeService::Requests() const {
  std::lock_guard lock(impl_->mu);
  // Returns a copy, which later requests do not change.
  return impl_->requests;
}

std::vector<std::string> FakeService::RequestLines() const {
  std::lock_guard lock(impl_->mu);
  std::vector<std::string> lines;
  for (const RecordedRequest& r : impl_->requests) lines.push_back(r.Line());
  return lines;
}

std::optional<RecordedRequest> FakeService::LastRequest() const {
  std::lock_guard lock(impl_->mu);
  if (impl_->requests.empty()) return std::nullopt;
  return impl_->requests.back();
}

size_t FakeService::RequestCount() const {
  std::lock_guard lock(impl_->mu);
  return impl_->requests.size();
}

void FakeService::ClearRequests() {
  std::lock_guard lock(impl_->mu);
  // Forgets only the recorded requests; handlers, standing replies and queued replies stay.
  impl_->requests.clear();
}

}  // namespace brendolax::api::testing
