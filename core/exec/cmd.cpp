/*
 * Starts a child process with its three standard streams wired to pipes or texts, then waits for
 * it and turns its end into a result. Start builds the spawn description and a Running, which
 * Wait, Kill and the context callback then share. Texts are fed and collected by a StreamPump,
 * while pipes handed out beforehand stay with the caller until Wait closes them. Run, Output and
 * CombinedOutput are built on Start and Wait, so a command can be run only once.
 */
#include "core/exec/cmd.h"

#include <atomic>

#include "core/base/format.h"
#include "core/exec/stream_pump.h"

extern char** environ;

namespace brendolax::exec {

namespace {

constexpr const char* kStreamNames[3] = {"Stdin", "Stdout", "Stderr"};

}  // namespace

// Held through a shared_ptr so that the context callback can use it without depending on the Cmd,
// which may be moved.
struct Cmd::Running {
  std::unique_ptr<Process> process;
  // Destroyed first: stops collecting before the child is killed and reaped.
  std::unique_ptr<StreamPump> pump;
  std::vector<std::shared_ptr<Pipe>> pipes;
  std::atomic<bool> stopped_by_context = false;
};

Cmd::Cmd(std::string path, std::vector<std::string> args)
    : path(std::move(path)), args(std::move(args)) {}

Cmd Command(std::string name, std::vector<std::string> args) {
  // Copies the name into args[0] before the next line moves it into the path.
  args.insert(args.begin(), name);
  return Cmd(std::move(name), std::move(args));
}

// Meant for streams 1 and 2 only; 0 would yield the error text, so HasText handles the input
// first.
std::string* Cmd::OutputText(int stream) const {
  return stream == 1 ? standard_output : standard_error;
}

bool Cmd::HasText(int stream) const {
  return stream == 0 ? standard_input.has_value() : OutputText(stream) != nullptr;
}

bool Cmd::StreamSet(int stream) const { return pipes_[stream] || HasText(stream); }

base::Result<std::shared_ptr<Pipe>> Cmd::OpenPipe(int stream) {
  if (running_) return base::Errorf("exec: %sPipe after process started", kStreamNames[stream]);
  if (StreamSet(stream)) return base::Errorf("exec: %s already set", kStreamNames[stream]);
  PipeFds fds = BX_TRY(MakePipe());
  const bool input = stream == 0;
  // The parent writes to the child's input but reads from its output streams, so the ends swap for
  // stream 0.
  auto parent = std::make_shared<Pipe>(std::move(input ? fds.write : fds.read));
  pipes_[stream] = ChildPipe{std::move(input ? fds.read : fds.write), parent};
  return parent;
}

base::Result<std::shared_ptr<Pipe>> Cmd::StdinPipe() { return OpenPipe(0); }
base::Result<std::shared_ptr<Pipe>> Cmd::StdoutPipe() { return OpenPipe(1); }
base::Result<std::shared_ptr<Pipe>> Cmd::StderrPipe() { return OpenPipe(2); }

base::Result<> Cmd::Start() {
  if (running_) return base::Error("exec: already started");
  for (int s = 0; s < 3; ++s) {
    if (pipes_[s] && HasText(s)) {
      return base::Errorf("exec: %s already set", kStreamNames[s]);
    }
  }
  auto running = std::make_shared<Running>();
  SpawnSpec spec{path, args, Environ()};
  // The child's ends, closed here once the child has its copies.
  std::vector<UniqueFd> child_ends;
  std::vector<StreamPump::Stream> streams;
  for (int s = 0; s < 3; ++s) {
    if (pipes_[s]) {
      // The spec only borrows the descriptor number; child_ends keeps it open until the spawn is
      // done.
      spec.stdio[s] = pipes_[s]->child_end.get();
      child_ends.push_back(std::move(pipes_[s]->child_end));
      running->pipes.push_back(std::move(pipes_[s]->parent_end));
      pipes_[s].reset();
      continue;
    }
    // Streams are handled in ascending order, so stdio[1] is already set when the error stream
    // copies it.
    if (s == 2 && standard_error && standard_error == standard_output) {
      spec.stdio[2] = spec.stdio[1];  // one pipe keeps the two streams in their order
      continue;
    }
    if (!HasText(s)) continue;
    PipeFds fds = BX_TRY(MakePipe());
    UniqueFd& child = s == 0 ? fds.read : fds.write;
    spec.stdio[s] = child.get();
    child_ends.push_back(std::move(child));
    if (s == 0) {
      streams.push_back({std::move(fds.write), *standard_input, nullptr});
    } else {
      streams.push_back({std::move(fds.read), {}, OutputText(s)});
    }
  }
  running->process = BX_TRY(Process::Spawn(spec));
  child_ends.clear();  // or the child's input would never end and its output never close
  if (!streams.empty()) running->pump = BX_TRY(StreamPump::Start(std::move(streams)));
  // Set last: if an earlier step fails, pid() stays 0 and Wait still reports that the command was
  // not started.
  running_ = std::move(running);
  return base::Ok();
}

base::Result<> Cmd::Wait(const base::Context& ctx) {
  if (!running_) return base::Error("exec: not started");
  if (waited_) return base::Error("exec: Wait was already called");
  waited_ = true;
  base::Result<> streams = base::Ok();
  {
    const base::Context::Registration stop_on_done = ctx.OnDone([r = running_] {
      // Set before the kill, so that once the kill ends the wait below, the flag already tells it
      // apart from an ordinary signal death.
      r->stopped_by_context = true;
      (void)r->process->Kill();
      // A process left behind by the child can hold the output pipe open, and Finish would
      // otherwise go on waiting for it.
      if (r->pump) r->pump->Abort();
    });
    state_ = running_->process->Wait();
    if (running_->pump) streams = running_->pump->Finish();
  }
  for (const std::shared_ptr<Pipe>& p : running_->pipes) p->Close();
  // The context's error comes first, even if the child managed to exit by itself; then a failed
  // exit, and a stream error only when the child succeeded.
  if (running_->stopped_by_context) return *ctx.Err();
  if (!state_->Success()) return ExitErrorOf(*state_);
  return streams;
}

base::Result<> Cmd::Run(const base::Context& ctx) {
  // Checked before Start, so an ended context creates no child at all.
  if (std::optional<base::Error> err = ctx.Err()) return *err;
  BX_TRY(Start());
  return Wait(ctx);
}

base::Result<std::string> Cmd::Output(const base::Context& ctx) {
  if (StreamSet(1)) return base::Error("exec: Stdout already set");
  std::string out;
  std::string err;
  const bool collect_errors = !StreamSet(2);
  // Points at locals, so the pointers are cleared again below before any return.
  standard_output = &out;
  if (collect_errors) standard_error = &err;
  base::Result<> r = Run(ctx);
  standard_output = nullptr;
  if (collect_errors) standard_error = nullptr;
  if (!r) {
    // Only an exit failure is rebuilt with the collected error text; others, such as a cancelled
    // context, are passed on unchanged.
    const ExitError* exit = r.error().As<ExitError>();
    if (collect_errors && exit) return ExitErrorOf(exit->state, std::move(err));
    return r.error();
  }
  return out;
}

base::Result<std::string> Cmd::CombinedOutput(const base::Context& ctx) {
  if (StreamSet(1)) return base::Error("exec: Stdout already set");
  if (StreamSet(2)) return base::Error("exec: Stderr already set");
  std::string out;
  // The shared pointer is what makes Start give both streams one pipe.
  standard_output = standard_error = &out;
  base::Result<> r = Run(ctx);
  standard_output = standard_error = nullptr;
  if (!r) return r.error();
  return out;
}

base::Result<> Cmd::Kill() {
  if (!running_) return base::Error("exec: not started");
  return running_->process->Kill();
}

std::vector<std::string> Cmd::Environ() const {
  if (env) return *env;
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) out.emplace_back(*e);
  return out;
}

std::string Cmd::String() const {
  std::string out = path;
  // Skips args[0], the program's name. Nothing is quoted, so an argument with blanks looks like
  // several.
  for (size_t i = 1; i < args.size(); ++i) out += " " + args[i];
  return out;
}

pid_t Cmd::pid() const { return running_ ? running_->process->pid() : 0; }

}  // namespace brendolax::exec
