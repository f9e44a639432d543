/*
 * Starts a program with a library preloaded and steps it from commit to commit through two named
 * pipes: "stops" brings a line for each halt, "go" takes a byte back. Next reads such a line,
 * stops the process and waits until its threads stand still; Continue lifts both holds and has to
 * come before the following Next.
 */
#include "cli/testing/commit_stops.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/base/stop.h"

namespace brendolax::cli::testing {

namespace {

namespace fs = std::filesystem;

// Whether every thread of the process stands still after a SIGSTOP, as /proc tells.
bool AllStopped(pid_t pid) {
  std::error_code ec;
  bool any = false;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream stat(task.path() / "stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The state follows the name, which is in parentheses and may hold blanks.
    const size_t name_end = text.rfind(')');
    // A thread that ended during the listing leaves no text and is skipped. In "4242 (a b) T 1"
    // the last parenthesis is at 9 and the state at 11.
    if (name_end == std::string::npos || name_end + 2 >= text.size()) continue;
    if (text[name_end + 2] != 'T') return false;
    any = true;
  }
  // A process with no readable thread, such as one already gone, does not count as stopped.
  return any;
}

}  // namespace

std::string CommitStop::Name() const {
  return std::string(after ? "after" : "before") + " commit " + std::to_string(commit);
}

CommitStops::CommitStops(const std::string& folder) : folder_(folder) {
  fs::create_directories(folder_);
  const std::string stops = folder_ + "/stops", go = folder_ + "/go";
  // mkfifo fails on a name that exists, so a folder can't be used for a second CommitStops while
  // the old pipes are in it.
  if (::mkfifo(stops.c_str(), 0600) != 0 || ::mkfifo(go.c_str(), 0600) != 0) {
    base::StopProgram("cannot make the stops' pipes");
  }
  // Opened for reading alone, this would block until a writer came, and no run has started yet.
  stops_fd_ = ::open(stops.c_str(), O_RDWR | O_CLOEXEC);
  go_fd_ = ::open(go.c_str(), O_RDWR | O_CLOEXEC);
  if (stops_fd_ < 0 || go_fd_ < 0) base::StopProgram("cannot open the stops' pipes");
}

CommitStops::~CommitStops() {
  Continue();
  ::close(stops_fd_);
  ::close(go_fd_);
}

std::unique_ptr<RunningCli> CommitStops::Start(const std::string& program,
                                               const std::vector<std::string>& args) const {
  // The variables are set only while RunningCli's constructor starts the program, so processes the
  // test starts later don't load the library.
  const ScopedEnvironmentVariable preload("LD_PRELOAD", BX_STOP_AT_COMMITS);
#if defined(__SANITIZE_ADDRESS__)
  // The preloaded library comes before the sanitizer's runtime, which an instrumented
  // program refuses unless told that the order is meant.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const ScopedEnvironmentVariable asan_options(
      "ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");
#endif
  const ScopedEnvironmentVariable stops("BX_COMMIT_STOPS", folder_);
  return std::make_unique<RunningCli>(program, args);
}

std::optional<std::string> CommitStops::ReadLine(const RunningCli& run) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    if (const size_t end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    pollfd p{stops_fd_, POLLIN, 0};
    // The short timeout is there to notice the run's end: this process holds a writing end of the
    // pipe itself, so a read would never report it.
    if (::poll(&p, 1, 20) <= 0) {
      if (run.Ended()) return std::nullopt;
      continue;
    }
    char chunk[256];
    const ssize_t n = ::read(stops_fd_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffered_.append(chunk, static_cast<size_t>(n));
  }
}

std::optional<CommitStop> CommitStops::Next(const RunningCli& run) {
  const std::optional<std::string> line = ReadLine(run);
  if (!line) return std::nullopt;
  std::istringstream words(*line);
  pid_t pid = 0;
  std::string when;
  CommitStop stop;
  words >> pid >> when >> stop.commit;
  // "4242 after 3" gives a stop with three commits in the library, "4242 before 3" one with two.
  stop.after = when == "after";
  // The committing thread waits for the test; the others are stopped with it.
  stopped_ = pid;
  ::kill(pid, SIGSTOP);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  // kill can return before each thread has halted. If the deadline passes, stopped_ stays set, so
  // that Continue can still release the process.
  while (!AllStopped(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return stop;
}

void CommitStops::Continue() {
  // Without this, the destructor's call after an earlier Continue would leave a spare byte in the
  // pipe.
  if (stopped_ == 0) return;
  ::kill(stopped_, SIGCONT);
  stopped_ = 0;
  if (::write(go_fd_, "g", 1) != 1) base::StopProgram("cannot let the run go on");
}

}  // namespace brendolax::cli::testing
