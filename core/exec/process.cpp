/*
 * Starts a child with posix_spawn, waits for it, kills it and turns its wait status into texts and
 * errors. Spawn lets SpawnSetup describe the child's descriptors and signals, then wraps the new
 * pid in a Process. Kill and Wait meet in state_, which is empty until the child is reaped and is
 * read and written under mu_.
 */
#include "core/exec/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "core/base/format.h"
#include "core/exec/unique_fd.h"

namespace brendolax::exec {

namespace {

// The pointers borrow from `texts`, which must stay alive and unchanged while the result is used.
// The extra slot holds the null pointer that ends an argv or envp array.
std::vector<char*> CStrings(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (const std::string& t : texts) out.push_back(const_cast<char*>(t.c_str()));
  out.push_back(nullptr);
  return out;
}

// "killed", "terminated", "segmentation fault".
std::string SignalName(int sig) {
  const char* name = strsignal(sig);
  if (!name) return base::Sprintf("signal %d", sig);
  std::string text = name;
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// The spawn's file actions and attributes, released on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;

  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
  }

  // Returns 0 or an error number, as the posix_spawn functions do, and leaves errno out of it.
  int Prepare(const SpawnSpec& spec) {
    // The child carries out the actions in the order they are added. The copies onto 0, 1 and 2
    // must come before the closing of everything from 3 up, which would otherwise close the
    // sources first.
    for (int target = 0; target < 3; ++target) {
      const int source = spec.stdio[target];
      const int rc = source >= 0
                         ? posix_spawn_file_actions_adddup2(&actions, source, target)
                         : posix_spawn_file_actions_addopen(&actions, target, "/dev/null",
                                                            target == 0 ? O_RDONLY : O_WRONLY, 0);
      if (rc != 0) return rc;
    }
    // Descriptors opened elsewhere without close-on-exec stay out of the child too.
    if (int rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3); rc != 0) return rc;

    // Blocked and ignored signals survive an exec, so a child started from a thread that blocks
    // SIGPIPE would inherit that.
    sigset_t none;
    sigemptyset(&none);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    if (int rc = posix_spawnattr_setsigmask(&attr, &none); rc != 0) return rc;
    if (int rc = posix_spawnattr_setsigdefault(&attr, &pipe); rc != 0) return rc;
    // Without these flags the mask and the default set stored above would have no effect.
    return posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
};

}  // namespace

bool ProcessState::Success() const { return WIFEXITED(status_) && WEXITSTATUS(status_) == 0; }

// A child that calls exit(3) gives 3 here and "exit status 3" in String; one ended by SIGKILL
// gives -1 and "signal: killed".
int ProcessState::ExitCode() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

std::string ProcessState::String() const {
  if (WIFEXITED(status_)) return base::Sprintf("exit status %d", WEXITSTATUS(status_));
  if (WIFSIGNALED(status_)) return "signal: " + SignalName(WTERMSIG(status_));
  return base::Sprintf("wait status %d", status_);
}

base::Error ExitErrorOf(ProcessState state, std::string stderr_text) {
  std::string text = state.String();
  return base::Error::WithDetail(std::move(text), ExitError{state, std::move(stderr_text)});
}

const base::Error& ErrNotFound() {
  static const base::Error e("executable file not found in $PATH");
  return e;
}

base::Result<std::unique_ptr<Process>> Process::Spawn(const SpawnSpec& spec) {
  if (spec.path.empty()) return base::Error("exec: no command");
  SpawnSetup setup;
  if (int rc = setup.Prepare(spec); rc != 0) {
    return base::Errorf("failed to prepare %s: %s", spec.path, ErrnoText(rc));
  }
  std::vector<char*> argv = CStrings(spec.args);
  std::vector<char*> envp = CStrings(spec.env);
  // "ls" is searched on PATH, while "./ls" and "/bin/ls" are used as they are. The choice also
  // decides the error: only a searched name that gives ENOENT is reported as ErrNotFound.
  const bool search = spec.path.find('/') == std::string::npos;
  pid_t pid = 0;
  const int rc = search ? posix_spawnp(&pid, spec.path.c_str(), &setup.actions, &setup.attr,
                                       argv.data(), envp.data())
                        : posix_spawn(&pid, spec.path.c_str(), &setup.actions, &setup.attr,
                                      argv.data(), envp.data());
  if (rc != 0) {
    if (search && rc == ENOENT) return base::Errorf("exec: %q: %w", spec.path, ErrNotFound());
    return base::Errorf("fork/exec %s: %s", spec.path, ErrnoText(rc));
  }
  return std::unique_ptr<Process>(new Process(pid));
}

// Kill comes first so that Wait does not block on a child that is still running. After an earlier
// Wait, Kill fails harmlessly and Wait returns the stored state.
Process::~Process() {
  (void)Kill();
  Wait();
}

base::Result<> Process::Kill() {
  std::lock_guard lock(mu_);
  if (state_) return base::Error("os: process already finished");
  if (kill(pid_, SIGKILL) != 0)
    return base::Errorf("failed to kill %d: %s", pid_, ErrnoText(errno));
  return base::Ok();
}

ProcessState Process::Wait() {
  std::lock_guard wait_lock(wait_mu_);
  {
    std::lock_guard lock(mu_);
    if (state_) return *state_;
  }
  // WNOWAIT leaves the exited child unreaped. This blocking step runs without mu_, so that Kill
  // can still get in and end the wait.
  siginfo_t info;
  while (waitid(P_PID, pid_, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  std::lock_guard lock(mu_);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  state_ = ProcessState(status);
  return *state_;
}

}  // namespace brendolax::exec
