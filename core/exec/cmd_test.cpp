/*
 * Runs real programs such as /bin/sh, /bin/cat and /bin/sleep through Cmd and checks results,
 * errors and what is left behind. The first tests cover collected text, arguments and exit states,
 * the next ones streaming through pipes. Later ones end a child by context, by dropping the
 * command or not at all because the start fails. Reaped and OpenFdCount look at the system itself,
 * so a leftover zombie or descriptor shows even when Cmd reports success.
 */
#include "core/exec/cmd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace brendolax::exec {
namespace {

using base::Context;
using namespace std::chrono_literals;

Cmd Shell(std::string script) { return Command("/bin/sh", {"-c", std::move(script)}); }

// The iterator's own descriptor is counted too, equally in each call, so differences between two
// counts are exact.
int OpenFdCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// True once nothing is left of the child: not running, and no zombie waiting to be reaped.
bool Reaped(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD; }

// The noise goes to the error stream, which Output collects separately and leaves out of a
// successful result.
TEST(Cmd, OutputCollectsStandardOutput) {
  base::Result<std::string> out = Shell("echo hello; echo noise >&2").Output();
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(*out, "hello\n");
}

TEST(Cmd, CombinedOutputKeepsTheOrderOfBothStreams) {
  base::Result<std::string> out = Shell("echo a; echo b >&2; echo c").CombinedOutput();
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "a\nb\nc\n");
}

TEST(Cmd, ArgumentsReachTheProgramUninterpreted) {
  // With no shell in between, the variable, the separators, the backquotes and the wildcard must
  // all come out literally.
  base::Result<std::string> out =
      Command("/bin/echo", {"$HOME", "a;b", "`id`", "x > y", "*"}).Output();
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "$HOME a;b `id` x > y *\n");
}

TEST(Cmd, ExitStatesBecomeErrors) {
  struct Case {
    const char* script;
    const char* message;  // empty for success
    int exit_code;
  };
  // In the script $$ is the shell's own pid, so the shell itself dies by the signal. Such a death
  // has no exit status and is reported as -1.
  for (const Case& c : {Case{"exit 0", "", 0}, Case{"exit 3", "exit status 3", 3},
                        Case{"kill -TERM $$", "signal: terminated", -1},
                        Case{"kill -KILL $$", "signal: killed", -1}}) {
    SCOPED_TRACE(c.script);
    Cmd cmd = Shell(c.script);
    const base::Result<> r = cmd.Run();
    ASSERT_TRUE(cmd.process_state());
    EXPECT_EQ(cmd.process_state()->ExitCode(), c.exit_code);
    if (*c.message == '\0') {
      EXPECT_TRUE(r);
      continue;
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), c.message);
    const ExitError* exit = r.error().As<ExitError>();
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->state.ExitCode(), c.exit_code);
  }
}

TEST(Cmd, OutputOfAFailedChildKeepsItsErrorOutput) {
  base::Result<std::string> out = Shell("echo partial; echo 'bad input' >&2; exit 1").Output();
  ASSERT_FALSE(out);
  const ExitError* exit = out.error().As<ExitError>();
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(exit->stderr_text, "bad input\n");
}

TEST(Cmd, InputTextIsFedWhileOutputIsCollected) {
  // Far more than a pipe holds either way: feeding and collecting must overlap.
  const std::string input(4 << 20, 'x');
  Cmd cmd = Command("/bin/cat");
  cmd.standard_input = input;
  // If all the input were fed first, cat would block on its full output pipe and stop reading, and
  // both sides would wait forever.
  base::Result<std::string> out = cmd.Output();
  ASSERT_TRUE(out);
  EXPECT_EQ(out->size(), input.size());
  EXPECT_EQ(*out, input);
}

TEST(Cmd, ChildThatStopsReadingItsInputIsNoFailure) {
  Cmd cmd = Command("/bin/true");
  // The child exits without reading, and 1 MiB does not fit in a default pipe, so feeding must
  // break off early; that must not turn a successful exit into an error.
  cmd.standard_input = std::string(1 << 20, 'x');
  EXPECT_TRUE(cmd.Run());
}

TEST(Cmd, PipesStreamBothWays) {
  Cmd cmd = Command("/bin/cat");
  auto in = cmd.StdinPipe();
  auto out = cmd.StdoutPipe();
  ASSERT_TRUE(in && out);
  ASSERT_TRUE(cmd.Start());
  ASSERT_TRUE((*in)->Write("ping\n"));
  (*in)->Close();
  // cat ends only at the end of its input, so the close must come before this read, which lasts
  // until cat closes its output.
  base::Result<std::string> text = (*out)->ReadAll();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "ping\n");
  ASSERT_TRUE(cmd.Wait());
  // Wait closed the program's ends, so even a Pipe still held here refuses to read.
  const base::Result<std::string> after = (*out)->ReadAll();
  ASSERT_FALSE(after);
  EXPECT_TRUE(after.error().Is(ErrClosedPipe()));
}

TEST(Cmd, WritingToAChildThatHasGoneFailsWithoutSigpipe) {
  // SIGPIPE keeps its default action here: if a write raised it, the test would die.
  ASSERT_EQ(signal(SIGPIPE, SIG_DFL), SIG_DFL);
  Cmd cmd = Command("/bin/true");
  auto in = cmd.StdinPipe();
  ASSERT_TRUE(in);
  ASSERT_TRUE(cmd.Start());
  const std::string block(64 << 10, 'x');
  base::Result<> w = base::Ok();
  while (w) w = (*in)->Write(block);  // blocks until the child exits, then EPIPE
  EXPECT_EQ(w.error().Message(), "write: broken pipe");
  EXPECT_TRUE(cmd.Wait());
}

TEST(Cmd, EndOfTheContextKillsAndReapsTheChild) {
  struct Case {
    const char* name;
    bool deadline;
    const base::Error& want;
  };
  for (const Case& c : {Case{"cancel", false, base::ErrCanceled()},
                        Case{"deadline", true, base::ErrDeadlineExceeded()}}) {
    SCOPED_TRACE(c.name);
    base::CancellableContext ctx = c.deadline ? base::WithTimeout(Context::Background(), 20ms)
                                              : base::WithCancel(Context::Background());
    Cmd cmd = Command("/bin/sleep", {"60"});
    std::string out;
    cmd.standard_output = &out;
    ASSERT_TRUE(cmd.Start());
    std::thread canceller;
    // The cancel may come before or during Wait; both must give the same result.
    if (!c.deadline) canceller = std::thread([&] { ctx.cancel(); });
    const auto started = std::chrono::steady_clock::now();
    const base::Result<> r = cmd.Wait(ctx.ctx);
    if (canceller.joinable()) canceller.join();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().Is(c.want));
    // The limit lies well below the 60 seconds of the sleep, so passing it means that the child
    // ran on.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << "the child was not killed";
    ASSERT_TRUE(cmd.process_state());
    EXPECT_EQ(cmd.process_state()->String(), "signal: killed");
    EXPECT_TRUE(Reaped(cmd.pid()));
  }
}

TEST(Cmd, KilledChildsLeftoverProcessDoesNotHoldUpWait) {
  // The shell's background sleep keeps the output pipe open after the shell is killed.
  const std::string pid_file = ::testing::TempDir() + "bx_exec_leftover.pid";
  // A file left by an earlier run would satisfy written() at once and supply the wrong pid.
  std::filesystem::remove(pid_file);
  Cmd cmd = Shell("/bin/sleep 60 & echo $! > " + pid_file + "; wait");
  std::string out;
  cmd.standard_output = &out;
  ASSERT_TRUE(cmd.Start());
  // The shell creates the file before echo fills it, so existence alone is not enough; the size
  // must be above zero.
  auto written = [&] {
    std::error_code ec;
    const auto size = std::filesystem::file_size(pid_file, ec);
    return !ec && size > 0;
  };
  for (int i = 0; i < 10'000 && !written(); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(written());
  base::CancellableContext ctx = base::WithCancel(Context::Background());
  ctx.cancel();
  const base::Result<> r = cmd.Wait(ctx.ctx);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(base::ErrCanceled()));
  std::ifstream in(pid_file);
  pid_t leftover = 0;
  ASSERT_TRUE(in >> leftover);
  // A result of 0 shows that the process still existed: ending the context killed the shell but
  // not its background child. The signal also clears it away.
  EXPECT_EQ(kill(leftover, SIGKILL), 0) << "the leftover should still run";
}

TEST(Cmd, EndedContextRefusesToStart) {
  base::CancellableContext ctx = base::WithCancel(Context::Background());
  ctx.cancel();
  Cmd cmd = Command("/bin/sleep", {"60"});
  const base::Result<> r = cmd.Run(ctx.ctx);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(base::ErrCanceled()));
  // A pid of 0 shows that no child was ever created, rather than one created and killed.
  EXPECT_EQ(cmd.pid(), 0);
}

TEST(Cmd, CommandDroppedUnwaitedKillsAndReapsItsChild) {
  pid_t pid = 0;
  {
    Cmd cmd = Command("/bin/sleep", {"60"});
    ASSERT_TRUE(cmd.Start());
    pid = cmd.pid();
  }
  // The scope's end destroyed the command. waitpid can fail with ECHILD only if the child has been
  // reaped, not merely killed.
  EXPECT_TRUE(Reaped(pid));
}

TEST(Cmd, StartFailuresAreErrors) {
  // A name without a slash is searched on PATH and fails there; the path further down skips the
  // search and fails when it is executed.
  const base::Result<> missing = Command("brendolax-no-such-program").Run();
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(ErrNotFound()));
  EXPECT_EQ(missing.error().Message(),
            "exec: \"brendolax-no-such-program\": executable file not found in $PATH");
  const base::Result<> bad_path = Command("/no/such/program").Run();
  ASSERT_FALSE(bad_path);
  EXPECT_EQ(bad_path.error().Message(), "fork/exec /no/such/program: no such file or directory");
}

// Takes one command through its states, not started, started and waited for, and tries in each the
// calls that do not fit it.
TEST(Cmd, MisuseIsRefused) {
  Cmd cmd = Command("/bin/true");
  EXPECT_EQ(cmd.Wait().error().Message(), "exec: not started");
  std::string out;
  cmd.standard_output = &out;
  EXPECT_EQ(cmd.StdoutPipe().error().Message(), "exec: Stdout already set");
  // Output refuses before it touches standard_output, so the text set above stays in place for the
  // Start that follows.
  EXPECT_EQ(cmd.Output().error().Message(), "exec: Stdout already set");
  ASSERT_TRUE(cmd.Start());
  EXPECT_EQ(cmd.Start().error().Message(), "exec: already started");
  EXPECT_EQ(cmd.StdinPipe().error().Message(), "exec: StdinPipe after process started");
  ASSERT_TRUE(cmd.Wait());
  EXPECT_EQ(cmd.Wait().error().Message(), "exec: Wait was already called");
  EXPECT_EQ(cmd.Kill().error().Message(), "os: process already finished");
}

TEST(Cmd, EnvironmentAndText) {
  Cmd cmd = Shell("echo \"$BX_PROBE\"");
  EXPECT_EQ(cmd.String(), "/bin/sh -c echo \"$BX_PROBE\"");
  EXPECT_EQ(cmd.Environ().size(), [] {
    size_t n = 0;
    for (char** e = environ; *e; ++e) ++n;
    return n;
  }());
  // Replaces the whole environment instead of adding to it. The script still works because the
  // shell is given by path and echo is built into it.
  cmd.env = std::vector<std::string>{"BX_PROBE=42"};
  EXPECT_EQ(cmd.Environ(), std::vector<std::string>{"BX_PROBE=42"});
  base::Result<std::string> out = cmd.Output();
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "42\n");
}

TEST(Cmd, NoDescriptorLeaksIntoTheChildOrStaysOpenAfterwards) {
  // A descriptor opened elsewhere without close-on-exec.
  const int stray = fcntl(STDIN_FILENO, F_DUPFD, 50);
  ASSERT_GE(stray, 50);
  const int before = OpenFdCount();
  Cmd probe =
      Shell("test -e /proc/self/fd/" + std::to_string(stray) + " && echo leaked; ls /proc/self/fd");
  base::Result<std::string> out = probe.Output();
  ASSERT_TRUE(out);
  EXPECT_EQ(out->find("leaked"), std::string::npos);
  // ls sees its standard streams and its own directory descriptor only.
  EXPECT_EQ(*out, "0\n1\n2\n3\n");

  (void)Shell("exit 1").CombinedOutput();
  (void)Command("brendolax-no-such-program").Output();
  // The failed exit, the failed start, this timeout and the piped run each leave Cmd by a
  // different path, and each must give back its descriptors.
  base::CancellableContext ctx = base::WithTimeout(Context::Background(), 10ms);
  (void)Command("/bin/sleep", {"60"}).Output(ctx.ctx);
  Cmd piped = Command("/bin/cat");
  auto in = piped.StdinPipe();
  // The output and error pipes are not kept here, but the command holds its own references until
  // Wait closes them.
  ASSERT_TRUE(in && piped.StdoutPipe() && piped.StderrPipe());
  ASSERT_TRUE(piped.Start());
  (*in)->Close();
  ASSERT_TRUE(piped.Wait());
  close(stray);
  // The earlier count included the stray descriptor, now closed, so exactly one fewer must remain.
  EXPECT_EQ(OpenFdCount(), before - 1);
}

}  // namespace
}  // namespace brendolax::exec
