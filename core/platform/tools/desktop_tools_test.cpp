/*
 * Covers the argument text format and the life of a task: idle until started, fed from a reader,
 * failing with its output kept, and cancelled from another thread. Shell scripts installed as fake
 * tools stand in for the real ones, so output and exit codes are known exactly.
 */
#include "core/platform/tools/desktop_tools.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "core/base/testing/log_capture.h"
#include "core/platform/testing/fake_tools.h"

namespace brendolax::platform {
namespace {

TEST(ToolArguments, SplitAtEverySeparator) {
  EXPECT_EQ(SplitToolArguments("-i|||a.mp4|||-y"), (std::vector<std::string>{"-i", "a.mp4", "-y"}));
  // Six bars are two separators in a row, with an empty argument between them.
  EXPECT_EQ(SplitToolArguments("a||||||b"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(SplitToolArguments(""), std::vector<std::string>{""});
  // An argument that holds the separator is cut in two.
  EXPECT_EQ(SplitToolArguments(JoinToolArguments({"x|||y", "z"})),
            (std::vector<std::string>{"x", "y", "z"}));
}

TEST(DesktopTools, ATaskRunsOnlyWhenStartedAndKeepsItsOutputOnFailure) {
  const testing::FakeTools tools;
  tools.Install("ffmpeg", "printf out; printf err >&2; exit 1");
  const base::LogCapture log;
  const DesktopTools desktop(log.logger(), tools.folder().Join("cache"));

  auto task = desktop.CallFFMPEG("ffmpeg", "-i|||/v.mp4");
  ASSERT_TRUE(task);
  // Creating the task must not launch the tool, so there is no result yet either.
  EXPECT_FALSE(tools.Ran("ffmpeg"));
  EXPECT_EQ((*task)->Result(), "");

  const base::Result<> r = (*task)->StartTask();
  EXPECT_EQ(tools.Args("ffmpeg"), (std::vector<std::string>{"-i", "/v.mp4"}));
  // The result joins both outputs with nothing between them, whereas the log line checked below
  // has a blank.
  EXPECT_EQ((*task)->Result(), "outerr");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "exit status 1\nexit_code:\n1\n\ncommand:\n" +
                                     tools.PathOf("ffmpeg") +
                                     " -i /v.mp4\n\nstdout:\nout\n\nstderr:\nerr");
  EXPECT_NE(log.Text().find("msg=\"calling ffmpeg -i /v.mp4\""), std::string::npos);
  EXPECT_NE(log.Text().find("msg=\"out err\""), std::string::npos);
}

TEST(DesktopTools, ReaderTasksFeedTheirInput) {
  const testing::FakeTools tools;
  // cat copies its input to its output, so the result shows exactly what the tool was fed.
  tools.Install("ffprobe", "cat");
  const DesktopTools desktop(base::LogCapture().logger(), tools.folder().Join("cache"));
  const std::string data = "stream bytes";
  base::BytesReader input(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
  auto task = desktop.CallFFMPEGReader("ffprobe", "-i|||-", input);
  ASSERT_TRUE(task);
  ASSERT_TRUE((*task)->StartTask());
  EXPECT_EQ((*task)->Result(), data);
}

TEST(DesktopTools, CancelTaskFromAnotherThreadKillsTheRun) {
  const testing::FakeTools tools;
  // exec replaces the shell with sleep, so no separate child is left running when the process is
  // killed. The ready signal comes before it, which lets the test cancel during the run.
  tools.Install("ffmpeg",
                "printf 'frame=1'; " + std::string(testing::FakeTools::kReady) + "; exec sleep 30");
  const DesktopTools desktop(base::LogCapture().logger(), tools.folder().Join("cache"));
  auto task = desktop.CallFFMPEG("ffmpeg", "-i|||/v.mp4");
  ASSERT_TRUE(task);
  base::Result<> r;
  std::thread runner([&] { r = (*task)->StartTask(); });
  const bool ready = tools.WaitUntilReady("ffmpeg");
  (*task)->CancelTask();
  // Joined before the assertions, because a failed ASSERT returns at once and destroying a thread
  // that is still joinable ends the program.
  runner.join();
  ASSERT_TRUE(ready);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(base::ErrCanceled()));
  // No exit code section follows the message of a cancelled run. Only the start is compared, as
  // the output may come after it.
  EXPECT_EQ(r.error().Message().rfind(
                "context canceled\ncommand:\n" + tools.PathOf("ffmpeg") + " -i /v.mp4", 0),
            0u);
}

}  // namespace
}  // namespace brendolax::platform
