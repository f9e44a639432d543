/*
 * Runs one thread that polls all of a child's pipes together with an eventfd used for aborting.
 * Start prepares the descriptors and launches Run, which closes each stream as it ends and returns
 * when none is left. Finish joins the thread before it touches the streams or the stored failure,
 * so these need no lock; only abort_fd_ is shared with Abort and guarded by abort_mu_.
 */
#include "core/exec/stream_pump.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "core/base/format.h"
#include "core/exec/sigpipe_guard.h"

namespace brendolax::exec {

namespace {

constexpr size_t kChunk = 64 * 1024;

bool Retry(int err) { return err == EINTR || err == EAGAIN; }

}  // namespace

base::Result<std::unique_ptr<StreamPump>> StreamPump::Start(std::vector<Stream> streams) {
  UniqueFd abort_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!abort_fd) return base::Errorf("failed to create eventfd: %s", ErrnoText(errno));
  for (Stream& s : streams) {
    // A write end must never block the thread, or it would stop collecting output.
    if (!s.output && fcntl(s.fd.get(), F_SETFL, fcntl(s.fd.get(), F_GETFL) | O_NONBLOCK) != 0) {
      return base::Errorf("failed to set up input pipe: %s", ErrnoText(errno));
    }
  }
  std::unique_ptr<StreamPump> pump(new StreamPump(std::move(streams), std::move(abort_fd)));
  // The thread holds a plain pointer to the pump, which stays valid because the destructor joins
  // before the members go.
  pump->thread_ = std::thread([p = pump.get()] { p->Run(); });
  return pump;
}

StreamPump::StreamPump(std::vector<Stream> streams, UniqueFd abort_fd)
    : streams_(std::move(streams)), abort_fd_(std::move(abort_fd)) {}

StreamPump::~StreamPump() {
  Abort();
  if (thread_.joinable()) thread_.join();
}

void StreamPump::Abort() {
  std::lock_guard lock(abort_mu_);
  // Run never reads the eventfd, so it stays readable after the first write and an abort sent
  // before the thread polls is not lost.
  const uint64_t one = 1;
  if (abort_fd_) (void)!write(abort_fd_.get(), &one, sizeof one);
}

base::Result<> StreamPump::Finish() {
  if (thread_.joinable()) thread_.join();
  for (Stream& s : streams_) s.fd.Reset();  // those left open by an abort
  {
    std::lock_guard lock(abort_mu_);
    abort_fd_.Reset();
  }
  if (failure_) return *failure_;
  return base::Ok();
}

void StreamPump::Run() {
  const SigpipeGuard guard;
  std::vector<size_t> written(streams_.size(), 0);
  std::string buf(kChunk, '\0');
  auto fail = [&](Stream& s, const char* what, int err) {
    // Only the first failure is kept. The failed stream is closed and the others carry on.
    if (!failure_) failure_ = base::Errorf("%s child pipe: %s", what, ErrnoText(err));
    s.fd.Reset();
  };
  for (;;) {
    // Slot 0 is the abort eventfd, so fds[k + 1] belongs to streams_[index[k]]. With stream 0
    // closed out of three, index is {1, 2} and fds[1] is stream 1.
    std::vector<pollfd> fds{{abort_fd_.get(), POLLIN, 0}};
    std::vector<size_t> index;
    for (size_t i = 0; i < streams_.size(); ++i) {
      if (!streams_[i].fd) continue;
      fds.push_back(
          {streams_[i].fd.get(), static_cast<short>(streams_[i].output ? POLLIN : POLLOUT), 0});
      index.push_back(i);
    }
    if (index.empty()) return;
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      if (!failure_) failure_ = base::Errorf("failed to poll child pipes: %s", ErrnoText(errno));
      return;
    }
    // An abort is looked at before the streams, so output still waiting in the pipes is not
    // collected.
    if (fds[0].revents != 0) return;
    for (size_t k = 0; k < index.size(); ++k) {
      // Any event counts, not just the requested one: a hang-up or error is also found out by the
      // read or write below.
      if (fds[k + 1].revents == 0) continue;
      Stream& s = streams_[index[k]];
      if (s.output) {
        const ssize_t n = read(s.fd.get(), buf.data(), buf.size());
        if (n > 0) {
          s.output->append(buf.data(), static_cast<size_t>(n));
        } else if (n == 0) {
          s.fd.Reset();
        } else if (!Retry(errno)) {
          fail(s, "read from", errno);
        }
        continue;
      }
      size_t& done = written[index[k]];
      // An input of 100000 bytes is offered as at most 65536 first and the rest later. An empty
      // input skips the write and is closed at once below.
      if (done < s.input.size()) {
        const ssize_t n =
            write(s.fd.get(), s.input.data() + done, std::min(kChunk, s.input.size() - done));
        if (n > 0) {
          done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EPIPE) {
          s.fd.Reset();  // the child stopped reading its input
          continue;
        } else if (n < 0 && !Retry(errno)) {
          fail(s, "write to", errno);
          continue;
        }
      }
      if (done >= s.input.size()) s.fd.Reset();  // end of input for the child
    }
  }
}

}  // namespace brendolax::exec
