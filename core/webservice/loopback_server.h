// The HTTP server of the local web service: cpp-httplib parses and answers the requests,
// over connections this class keeps itself.
//
// A connection waits for its request without a thread of its own: one thread polls every
// waiting connection and hands it to the pool of handler threads only once the head of a
// request has arrived, so that connections that send half a request, or nothing, never
// keep a player's request waiting (with a thread per connection, a few hundred of them held
// every thread for the whole read time-out). While a handler runs, the same thread watches
// its connection: when the caller hangs up, the request's own context ends, and with it the
// fetch the handler waits on; a caller that only shuts down its sending side still reads
// its answer (see loopback_peer.h for how the two are told apart).
//
// Every thread holds the server: Release lets threads that outlived a bounded Stop end on
// their own, with what they use.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"

namespace brendolax::webservice {

// The most bytes a request's head may take before its connection is dropped.
inline constexpr size_t kMaxRequestHead = 16 * 1024;

class LoopbackServer final : public httplib::Server,
                             public std::enable_shared_from_this<LoopbackServer> {
 public:
  // `handlers` threads run the handlers; the read time-out set on the server bounds how
  // long a new connection may take to send its request's head.
  LoopbackServer(int handlers, base::Logger logger);
  ~LoopbackServer() override;

  // The context of the request the calling thread is handling: it ends when its caller
  // hangs up or the server stops. Outside a handler, a context that never ends.
  static const base::Context& RequestContext();

  // Starts serving on the socket bound before (bind_to_any_port); at most once.
  void Start();
  // Closes the listener (new connections are refused) and every waiting connection, ends
  // the context of every request under way, and waits until every thread has ended or
  // `ctx` ends; then it fails with the context's error. Any thread may call it, more than
  // once.
  base::Result<> Stop(const base::Context& ctx);
  // Joins the threads once Stop has succeeded; otherwise leaves them to end on their own.
  // The last call on the server.
  void Release();

 private:
  struct Connection;
  class ConnectionStream;
  using ConnectionPtr = std::shared_ptr<Connection>;

  // Called by httplib's accept loop for every connection: handed to the poller at once.
  bool process_and_close_socket(socket_t sock) override;

  void Poll();
  void Handle();
  void Serve(const ConnectionPtr& connection);
  // What reading a waiting connection found after what had arrived: nothing more for
  // now (or a head, and more than a head's room after it), the caller's end of its side,
  // or a failure (a head too long among them).
  enum class Arrival { kMore, kEnded, kBroken };
  static Arrival ReadWaiting(Connection& connection);
  // Under mu_: queues a connection whose head is complete, else keeps it waiting.
  void ParkLocked(const ConnectionPtr& connection);
  void CloseLocked(const ConnectionPtr& connection);
  void WakeLocked();
  void ThreadEnded();

  base::Logger logger_;
  const int handlers_;
  base::CancellableContext requests_;  // the parent of every request's context
  int wake_fd_ = -1;                   // an eventfd that interrupts the poller

  std::mutex mu_;
  std::condition_variable ready_cv_;  // a connection is ready, or the server stops
  std::condition_variable ended_cv_;  // a thread has ended
  bool stopping_ = false;
  bool listener_closed_ = false;
  int running_ = 0;                     // threads not yet ended
  std::list<ConnectionPtr> waiting_;    // for their request, or for the next one
  std::deque<ConnectionPtr> ready_;     // with a request's head, for a handler
  std::list<ConnectionPtr> serving_;    // in a handler's hands
  std::vector<ConnectionPtr> closing_;  // for the poller to close, which alone closes
  std::vector<std::thread> threads_;
};

}  // namespace brendolax::webservice
