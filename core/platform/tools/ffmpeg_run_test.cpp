/*
 * Runs CallFFMPEG and CallFFMPEGReader against small shell scripts installed under the tools'
 * names, and checks the exit code, both outputs, the error and the log text. Each test makes its
 * FakeTools first and installs the script before the call, because the tool is looked up by name
 * at that moment. Failed runs also go through WrapCommandOutputError, which shows what a caller's
 * message looks like. The last test ends the context from outside while the tool is still running.
 */
#include "core/platform/tools/ffmpeg_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "core/platform/testing/default_log_capture.h"
#include "core/platform/testing/fake_tools.h"
#include "core/platform/tools/command_error.h"

namespace brendolax::platform {
namespace {

// The span only points at the bytes of `data`, so each test here keeps the string in a local
// declared before the reader, which outlives it.
base::BytesReader ReaderOf(const std::string& data) {
  return base::BytesReader(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
}

using testing::DefaultLogCapture;

TEST(CallFFMPEG, PassesArgumentsUnchangedAndCollectsBothOutputs) {
  const testing::FakeTools tools;
  tools.Install("ffprobe", "echo out; echo err >&2");
  const DefaultLogCapture log;
  // A shell would split the path at its blank, expand $HOME, cut at the semicolon and drop the
  // empty argument; the list arrives whole only if no shell stands between.
  const std::vector<std::string> args = {"-i", "/a b/$HOME;x.mp4", "", "-y"};
  const ToolRun run = CallFFMPEG(base::Context::Background(), "ffprobe", args);
  ASSERT_TRUE(run.error) << run.error.error().Message();
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.standard_output, "out\n");
  EXPECT_EQ(run.standard_error, "err\n");
  EXPECT_EQ(tools.Args("ffprobe"), args);
  // The log joins arguments with single blanks, so the empty one shows as two blanks before -y.
  EXPECT_NE(
      log.capture().Text().find("calling " + tools.PathOf("ffprobe") + " -i /a b/$HOME;x.mp4  -y"),
      std::string::npos);
}

TEST(CallFFMPEG, FailuresCarryExitCodeCommandAndOutputs) {
  const testing::FakeTools tools;
  // The blanks around "partial" and the line ends are there to be trimmed: the message expected
  // below has neither.
  tools.Install("ffmpeg", "echo '  partial  '; echo 'bad input' >&2; exit 3");
  const std::vector<std::string> args = {"-i", "/v.mp4"};
  const ToolRun run = CallFFMPEG(base::Context::Background(), "ffmpeg", args);
  EXPECT_EQ(run.exit_code, 3);
  const base::Result<> wrapped = WrapCommandOutputError(run.error, run.exit_code, "ffmpeg", args,
                                                        run.standard_output, run.standard_error);
  ASSERT_FALSE(wrapped);
  EXPECT_EQ(wrapped.error().Message(),
            "exit status 3\n"
            "exit_code:\n3\n\n"
            "command:\n" +
                tools.PathOf("ffmpeg") +
                " -i /v.mp4\n\n"
                "stdout:\npartial\n\n"
                "stderr:\nbad input");
}

TEST(CallFFMPEG, AMissingToolFailsAtTheStart) {
  const testing::FakeTools tools;  // nothing installed
  const ToolRun run = CallFFMPEG(base::Context::Background(), "ffmpeg", {"-version"});
  // No child means no status, so the code keeps its initial -1.
  EXPECT_EQ(run.exit_code, -1);
  EXPECT_FALSE(run.started);
  EXPECT_EQ(run.standard_output, "");
  // With -1 and two empty outputs the message has no exit_code, stdout or stderr part, just the
  // command.
  const base::Result<> wrapped =
      WrapCommandOutputError(run.error, run.exit_code, "ffmpeg", {"-version"}, "", "");
  ASSERT_FALSE(wrapped);
  const std::string path = tools.PathOf("ffmpeg");
  EXPECT_EQ(wrapped.error().Message(), "fork/exec " + path +
                                           ": no such file or directory\n"
                                           "command:\n" +
                                           path + " -version");
}

TEST(CallFFMPEG, AnEndedContextStartsNothing) {
  const testing::FakeTools tools;
  // The tool is installed so that a missing file can't be the reason why it did not run.
  tools.Install("ffmpeg", "");
  base::CancellableContext c = base::WithCancel(base::Context::Background());
  c.cancel();
  const ToolRun run = CallFFMPEG(c.ctx, "ffmpeg", {"-version"});
  EXPECT_EQ(run.exit_code, -1);
  ASSERT_FALSE(run.error);
  EXPECT_TRUE(run.error.error().Is(base::ErrCanceled()));
  EXPECT_FALSE(tools.Ran("ffmpeg"));
}

TEST(CallFFMPEGReader, FeedsTheStreamAsStandardInput) {
  const testing::FakeTools tools;
  tools.Install("ffprobe", "cat > \"$0.stdin\"");
  // Feed passes at most 64 KiB at a time, so these 300 KiB take at least five writes, and the
  // child has to read while they are still being sent.
  const std::string data(300 * 1024, 'v');  // more than a pipe holds
  base::BytesReader input = ReaderOf(data);
  const ToolRun run = CallFFMPEGReader(base::Context::Background(), input, "ffprobe", {"-i", "-"});
  ASSERT_TRUE(run.error) << run.error.error().Message();
  EXPECT_EQ(base::testing::ReadFile(tools.PathOf("ffprobe") + ".stdin"), data);
}

TEST(CallFFMPEGReader, AToolThatStopsReadingIsNoFailureButABrokenStreamIs) {
  const testing::FakeTools tools;
  // The tool exits with 0 after 10 bytes of 1 MiB, so a later write fails; that ends the feed
  // without counting as an error.
  tools.Install("ffprobe", "head -c 10 > /dev/null");
  const std::string data(1024 * 1024, 'v');
  base::BytesReader input = ReaderOf(data);
  const ToolRun early = CallFFMPEGReader(base::Context::Background(), input, "ffprobe", {});
  EXPECT_TRUE(early.error) << early.error.error().Message();

  struct Broken : base::Reader {
    base::Result<size_t> Read(std::span<uint8_t>) override { return base::Error("disk gone"); }
  } broken;
  // This tool reads to the end and succeeds, which matters: a read error is reported only when the
  // child itself did not fail.
  tools.Install("ffprobe", "cat > /dev/null");
  const ToolRun failed = CallFFMPEGReader(base::Context::Background(), broken, "ffprobe", {});
  ASSERT_FALSE(failed.error);
  EXPECT_EQ(failed.error.error().Message(), "disk gone");
}

TEST(CallFFMPEG, TheEndOfTheContextKillsAndReapsTheTool) {
  // With input the tool never reads, the feed blocks until the kill; without, the wait.
  for (const bool with_input : {false, true}) {
    SCOPED_TRACE(with_input);
    const testing::FakeTools tools;
    // The ready mark follows the echo, so the partial output is written before the cancel. With
    // exec, sleep takes the place of the shell, and the kill hits the very process that holds the
    // output pipes.
    tools.Install("ffmpeg",
                  "echo partial; " + std::string(testing::FakeTools::kReady) + "; exec sleep 30");
    const DefaultLogCapture log;
    const std::string data(1024 * 1024, 'v');
    base::BytesReader input = ReaderOf(data);
    base::CancellableContext c = base::WithCancel(base::Context::Background());
    ToolRun run;
    // The call blocks until the tool is gone, so it needs a thread of its own while this one
    // cancels.
    std::thread runner([&] {
      run = with_input ? CallFFMPEGReader(c.ctx, input, "ffmpeg", {"-i", "-"})
                       : CallFFMPEG(c.ctx, "ffmpeg", {"-i", "/v.mp4"});
    });
    // The answer is kept and asserted only after the join: ASSERT_TRUE returns at once on failure,
    // and destroying a thread that is still joinable ends the whole program.
    const bool ready = tools.WaitUntilReady("ffmpeg");
    c.cancel();
    runner.join();
    ASSERT_TRUE(ready);

    EXPECT_EQ(run.exit_code, -1);
    ASSERT_FALSE(run.error);
    EXPECT_TRUE(run.error.error().Is(base::ErrCanceled()));
    // waitpid gives -1 when the process has no children at all; 0 would mean a child still
    // running, and a pid one that nobody had reaped.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // nothing left to reap
    const std::string lines = log.capture().Text();
    EXPECT_NE(lines.find("msg=\"ffmpeg cancelled\" cmd=\"" + tools.PathOf("ffmpeg")),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("msg=\"killing ffmpeg\""), std::string::npos);

    const base::Result<> wrapped =
        WrapCommandOutputError(run.error, run.exit_code, "ffmpeg", {}, run.standard_output, "");
    // rfind with position 0 can match only at the very start, so 0 means the message begins with
    // this text.
    EXPECT_EQ(wrapped.error().Message().rfind("context canceled\ncommand:\n", 0), 0u);
    EXPECT_TRUE(wrapped.error().Is(base::ErrCanceled()));
  }
}

}  // namespace
}  // namespace brendolax::platform
