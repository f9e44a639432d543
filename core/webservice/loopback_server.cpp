#include "core/webservice/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/utils/run/recover.h"
#include "core/webservice/loopback_peer.h"

namespace brendolax::webservice {

namespace {

using Clock = std::chrono::steady_clock;

// How often Stop looks again while it waits: httplib drops a stop that comes before its
// accept loop runs, so the listener is closed only once that loop is seen running.
constexpr auto kStopRecheck = std::chrono::milliseconds(10);

thread_local const base::Context* current_request = nullptr;

// Runs each connection's task at once on the accept loop's thread, which only hands the
// connection over.
class HandOver final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

bool HeadComplete(std::string_view bytes) {
  return bytes.find("\r\n\r\n") != std::string_view::npos ||
         bytes.find("\n\n") != std::string_view::npos;
}

std::chrono::milliseconds Millis(time_t sec, time_t usec) {
  return std::chrono::seconds(sec) +
         std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(usec));
}

// Waits for `events` on `fd` at most `wait`; false on a time-out or a failure.
bool WaitFor(int fd, short events, std::chrono::milliseconds wait) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, static_cast<int>(wait.count()));
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

// Whether a caller whose end of stream, or failure, came while its request is served can
// still read the answer. When the kernel cannot tell, it is taken for hung up.
bool CallerStillReads(const pollfd& polled, const base::Logger& logger) {
  if (polled.revents & (POLLHUP | POLLERR)) return false;
  const base::Result<bool> reads = PeerStillReads(polled.fd);
  if (!reads) logger.Debug(reads.error().Message());
  return reads && *reads;
}

void AddressOf(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof(address);
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  if ((peer ? ::getpeername(fd, raw, &length) : ::getsockname(fd, raw, &length)) != 0 ||
      address.ss_family != AF_INET) {
    return;
  }
  const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
  char text[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text)) != nullptr) ip = text;
  port = ntohs(in->sin_port);
}

}  // namespace

struct LoopbackServer::Connection {
  explicit Connection(int fd) : fd(fd) {}
  const int fd;
  // Read and not yet handed to httplib: the waiting request's head, or what a caller
  // sent after the request being handled. The poller's while waiting, the handler's
  // while serving.
  std::string buffer;
  size_t offset = 0;
  int served = 0;
  Clock::time_point deadline;  // while waiting
  // Guarded by mu_ while serving.
  base::CancelFunc cancel;
  // The caller has ended its sending side, or hung up: it is watched no more, and its
  // connection closes once its answer is written.
  bool sending_ended = false;
};

// The connection as httplib reads and writes it: the bytes already read first, then the
// socket, each wait bounded by the server's time-outs.
class LoopbackServer::ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(Connection& connection, std::chrono::milliseconds read_timeout,
                   std::chrono::milliseconds write_timeout)
      : c_(connection), read_timeout_(read_timeout), write_timeout_(write_timeout) {}

  bool is_readable() const override {
    return c_.offset < c_.buffer.size() || WaitFor(c_.fd, POLLIN, read_timeout_);
  }
  bool is_writable() const override { return WaitFor(c_.fd, POLLOUT, write_timeout_); }

  ssize_t read(char* ptr, size_t size) override {
    if (c_.offset < c_.buffer.size()) {
      const size_t n = std::min(size, c_.buffer.size() - c_.offset);
      std::memcpy(ptr, c_.buffer.data() + c_.offset, n);
      c_.offset += n;
      if (c_.offset == c_.buffer.size()) {
        c_.buffer.clear();
        c_.offset = 0;
      }
      return static_cast<ssize_t>(n);
    }
    if (!WaitFor(c_.fd, POLLIN, read_timeout_)) return -1;
    // httplib reads a head byte by byte: a read takes what has arrived.
    char chunk[4096];
    const ssize_t n = ::recv(c_.fd, chunk, sizeof(chunk), 0);
    if (n <= 0) return n;
    const size_t taken = std::min(size, static_cast<size_t>(n));
    std::memcpy(ptr, chunk, taken);
    c_.buffer.assign(chunk + taken, static_cast<size_t>(n) - taken);
    c_.offset = 0;
    return static_cast<ssize_t>(taken);
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    return ::send(c_.fd, ptr, size, MSG_NOSIGNAL);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    AddressOf(c_.fd, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    AddressOf(c_.fd, false, ip, port);
  }
  socket_t socket() const override { return c_.fd; }

 private:
  Connection& c_;
  const std::chrono::milliseconds read_timeout_;
  const std::chrono::milliseconds write_timeout_;
};

LoopbackServer::LoopbackServer(int handlers, base::Logger logger)
    : logger_(std::move(logger)),
      handlers_(handlers),
      requests_(base::WithCancel(base::Context::Background())),
      wake_fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  new_task_queue = [] { return new HandOver; };
}

LoopbackServer::~LoopbackServer() {
  // Only joined or detached threads are left; the connections still kept are closed.
  for (const auto* list : {&waiting_, &serving_}) {
    for (const ConnectionPtr& c : *list) ::close(c->fd);
  }
  for (const ConnectionPtr& c : ready_) ::close(c->fd);
  for (const ConnectionPtr& c : closing_) ::close(c->fd);
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

const base::Context& LoopbackServer::RequestContext() {
  static const base::Context never = base::Context::Background();
  return current_request ? *current_request : never;
}

void LoopbackServer::Start() {
  std::lock_guard lock(mu_);
  if (!threads_.empty() || stopping_) return;
  const std::shared_ptr<LoopbackServer> self = shared_from_this();
  running_ = handlers_ + 2;
  threads_.emplace_back([self] {
    if (!self->listen_after_bind()) self->logger_.Error("the local web service stopped serving");
    self->ThreadEnded();
  });
  threads_.emplace_back([self] {
    utils::RecoverFunction([&] { self->Poll(); });
    self->ThreadEnded();
  });
  for (int i = 0; i < handlers_; ++i) {
    threads_.emplace_back([self] {
      self->Handle();
      self->ThreadEnded();
    });
  }
}

void LoopbackServer::ThreadEnded() {
  std::lock_guard lock(mu_);
  --running_;
  ended_cv_.notify_all();
}

bool LoopbackServer::process_and_close_socket(socket_t sock) {
  auto connection = std::make_shared<Connection>(sock);
  connection->deadline = Clock::now() + Millis(read_timeout_sec_, read_timeout_usec_);
  std::lock_guard lock(mu_);
  if (stopping_) {
    ::close(sock);
    return false;
  }
  waiting_.push_back(std::move(connection));
  WakeLocked();
  return true;
}

void LoopbackServer::WakeLocked() {
  const uint64_t one = 1;
  (void)!::write(wake_fd_, &one, sizeof(one));
}

void LoopbackServer::CloseLocked(const ConnectionPtr& connection) {
  closing_.push_back(connection);
  WakeLocked();
}

void LoopbackServer::ParkLocked(const ConnectionPtr& connection) {
  if (HeadComplete(std::string_view(connection->buffer).substr(connection->offset))) {
    ready_.push_back(connection);
    ready_cv_.notify_one();
    return;
  }
  waiting_.push_back(connection);
  WakeLocked();
}

LoopbackServer::Arrival LoopbackServer::ReadWaiting(Connection& connection) {
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::recv(connection.fd, chunk, sizeof(chunk), MSG_DONTWAIT);
    if (n > 0) {
      connection.buffer.append(chunk, static_cast<size_t>(n));
      const std::string_view unread = std::string_view(connection.buffer).substr(connection.offset);
      // Beyond a head's room: the rest (a body, say) is the handler's to read.
      if (unread.size() > kMaxRequestHead) {
        return HeadComplete(unread.substr(0, kMaxRequestHead)) ? Arrival::kMore : Arrival::kBroken;
      }
      continue;
    }
    if (n == 0) return Arrival::kEnded;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? Arrival::kMore : Arrival::kBroken;
  }
}

void LoopbackServer::Poll() {
  std::vector<pollfd> fds;
  std::vector<ConnectionPtr> polled;
  std::unique_lock lock(mu_);
  for (;;) {
    // Closed here only, while no poll names them: a number closed under a poll could be
    // reused by a new connection before the poll returns.
    for (const ConnectionPtr& c : closing_) ::close(c->fd);
    closing_.clear();
    if (stopping_) {
      for (const ConnectionPtr& c : waiting_) ::close(c->fd);
      waiting_.clear();
      // The handlers' connections are closed as their answers end.
      if (serving_.empty() && ready_.empty()) return;
    }

    const Clock::time_point now = Clock::now();
    auto soonest = Clock::time_point::max();
    fds.assign(1, pollfd{wake_fd_, POLLIN, 0});
    polled.assign(1, nullptr);
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      if ((*it)->deadline <= now) {
        ::close((*it)->fd);
        it = waiting_.erase(it);
        continue;
      }
      soonest = std::min(soonest, (*it)->deadline);
      fds.push_back(pollfd{(*it)->fd, POLLIN, 0});
      polled.push_back(*it);
      ++it;
    }
    for (const ConnectionPtr& c : serving_) {
      if (c->sending_ended) continue;
      fds.push_back(pollfd{c->fd, POLLRDHUP, 0});
      polled.push_back(c);
    }
    int timeout = -1;
    if (soonest != Clock::time_point::max()) {
      timeout =
          static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(soonest - now).count());
    }

    lock.unlock();
    const int n = ::poll(fds.data(), fds.size(), timeout);
    uint64_t wakes = 0;
    if (fds[0].revents & POLLIN) (void)!::read(wake_fd_, &wakes, sizeof(wakes));
    // Reading needs no lock: a waiting connection is the poller's alone, and a served one
    // is closed only by the poller.
    std::vector<Arrival> arrived(fds.size(), Arrival::kMore);
    std::vector<bool> still_reads(fds.size(), false);
    for (size_t i = 1; n > 0 && i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].events & POLLIN) {
        arrived[i] = ReadWaiting(*polled[i]);
      } else {
        still_reads[i] = CallerStillReads(fds[i], logger_);
      }
    }
    std::vector<base::CancelFunc> hung_up;
    lock.lock();

    for (size_t i = 1; n > 0 && i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      const ConnectionPtr& c = polled[i];
      if (fds[i].events & POLLRDHUP) {
        // The caller has ended its side while its request is handled: a caller that only
        // ended its sending side reads its answer, one that hung up ends its fetch.
        c->sending_ended = true;
        if (!still_reads[i] && c->cancel) hung_up.push_back(c->cancel);
        continue;
      }
      const auto at = std::find(waiting_.begin(), waiting_.end(), c);
      if (at == waiting_.end()) continue;
      const bool head = HeadComplete(std::string_view(c->buffer).substr(c->offset));
      if (arrived[i] == Arrival::kBroken || (arrived[i] == Arrival::kEnded && !head)) {
        ::close(c->fd);
        waiting_.erase(at);
      } else if (head) {
        // A caller that closed its side after its request still reads the answer.
        if (arrived[i] == Arrival::kEnded) c->sending_ended = true;
        waiting_.erase(at);
        ready_.push_back(c);
        ready_cv_.notify_one();
      }
    }
    if (!hung_up.empty()) {
      // Outside the lock: a cancellation runs what the request registered.
      lock.unlock();
      for (const base::CancelFunc& cancel : hung_up) cancel();
      lock.lock();
    }
  }
}

void LoopbackServer::Handle() {
  for (;;) {
    ConnectionPtr connection;
    {
      std::unique_lock lock(mu_);
      ready_cv_.wait(lock, [&] { return !ready_.empty() || stopping_; });
      if (stopping_) {
        // A request not yet begun is not begun any more.
        for (const ConnectionPtr& c : ready_) CloseLocked(c);
        ready_.clear();
        return;
      }
      connection = std::move(ready_.front());
      ready_.pop_front();
    }
    utils::RecoverFunction([&] { Serve(connection); });
  }
}

void LoopbackServer::Serve(const ConnectionPtr& connection) {
  base::CancellableContext request = base::WithCancel(requests_.ctx);
  {
    std::lock_guard lock(mu_);
    connection->cancel = request.cancel;
    serving_.push_back(connection);
    WakeLocked();  // watched for a hang-up from now on
  }
  const bool last = connection->served + 1 >= static_cast<int>(keep_alive_max_count_);
  bool closed_by_request = false;
  ConnectionStream stream(*connection, Millis(read_timeout_sec_, read_timeout_usec_),
                          Millis(write_timeout_sec_, write_timeout_usec_));
  current_request = &request.ctx;
  const bool answered = process_request(stream, last, closed_by_request, nullptr);
  current_request = nullptr;
  request.cancel();
  ++connection->served;

  std::lock_guard lock(mu_);
  serving_.remove(connection);
  connection->cancel = nullptr;
  if (!answered || last || closed_by_request || connection->sending_ended || stopping_) {
    return CloseLocked(connection);
  }
  connection->deadline = Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
  ParkLocked(connection);
}

base::Result<> LoopbackServer::Stop(const base::Context& ctx) {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    ready_cv_.notify_all();
    WakeLocked();
  }
  // Outside the lock: a cancellation runs what the requests registered.
  requests_.cancel();
  const base::Context::Registration wake = ctx.OnDone([self = weak_from_this()] {
    if (auto server = self.lock()) {
      { std::lock_guard lock(server->mu_); }
      server->ended_cv_.notify_all();
    }
  });
  std::unique_lock lock(mu_);
  while (running_ > 0) {
    if (auto err = ctx.Err()) return *err;
    if (!listener_closed_ && is_running()) {
      stop();
      listener_closed_ = true;
    }
    ended_cv_.wait_for(lock, kStopRecheck);
  }
  return base::Ok();
}

void LoopbackServer::Release() {
  std::vector<std::thread> threads;
  bool ended = false;
  {
    std::lock_guard lock(mu_);
    threads.swap(threads_);
    ended = running_ == 0;
  }
  for (std::thread& t : threads) {
    if (ended) {
      t.join();
    } else {
      t.detach();
    }
  }
}

}  // namespace brendolax::webservice
