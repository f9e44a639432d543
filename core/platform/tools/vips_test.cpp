/*
 * Checks the resize and the runner below it against a fake vipsthumbnail, a shell script that can
 * succeed, fail, write half an image or hang. The tests cover the exact arguments, the error texts
 * and the state of the target's folder after each kind of run. The cancellation tests run the call
 * on a second thread, wait until the script reports that it is ready, cancel, and join before they
 * look at any result.
 */
#include "core/platform/tools/vips.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "core/base/testing/temp_folder.h"
#include "core/platform/testing/fake_tools.h"

namespace brendolax::platform {
namespace {

TEST(FormatSize, LeavesOutSidesOfZeroOrLess) {
  EXPECT_EQ(FormatSize(250, 250), "250x250");
  EXPECT_EQ(FormatSize(0, 250), "x250");
  EXPECT_EQ(FormatSize(1920, 0), "1920x");
  EXPECT_EQ(FormatSize(0, 0), "x");
  EXPECT_EQ(FormatSize(-5, 100), "x100");
}

TEST(VIPSResize, PassesExactlyTheScaleOrCropArguments) {
  const testing::FakeTools tools;
  tools.Install("vipsthumbnail", "");
  const std::string source = tools.folder().Join("in/a.jpg");
  const std::string target = tools.folder().Join("out/150sq/000042.webp");
  // The crop flag adds "--smartcrop attention" ahead of the size; the second call below leaves the
  // flag unset and expects the pair to be absent.
  ASSERT_TRUE(VIPSResize(base::Context::Background(), source, 250, 250, true, target, 85));
  EXPECT_EQ(tools.TargetArgs("vipsthumbnail"),
            (std::vector<std::string>{source, "--smartcrop", "attention", "-s", "250x250", "-o",
                                      target + "[Q=85]"}));
  struct stat st {};
  ASSERT_EQ(stat(tools.folder().Join("out/150sq").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Relative paths reach the tool absolute, so "-" never reads as an option.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // A height of 0 gives the size "1920x", while a quality of 0 is passed on as "[Q=0]" and not
  // left out.
  ASSERT_TRUE(VIPSResize(base::Context::Background(), "-in.jpg", 1920, 0, false, target, 0));
  EXPECT_EQ(tools.TargetArgs("vipsthumbnail"),
            (std::vector<std::string>{std::string(cwd) + "/-in.jpg", "-s", "1920x", "-o",
                                      target + "[Q=0]"}));
}

TEST(VIPSResize, FailuresNameTheSourceAndKeepTheToolsOutput) {
  const testing::FakeTools tools;
  tools.Install("vipsthumbnail",
                "echo 'VipsForeignLoad: \"/x.jpg\" is not a known file format' >&2; exit 1");
  const base::Result<> r = VIPSResize(base::Context::Background(), "/x.jpg", 250, 0, false,
                                      tools.folder().Join("o.webp"), 85);
  ASSERT_FALSE(r);
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // message begins with this text.
  EXPECT_EQ(r.error().Message().rfind("could not resize with vipsthumbnail /x.jpg: exit status 1\n"
                                      "exit_code:\n1\n\ncommand:\n",
                                      0),
            0u);
  EXPECT_NE(
      r.error().Message().find("stderr:\nVipsForeignLoad: \"/x.jpg\" is not a known file format"),
      std::string::npos);

  // A regular file in place of the folder makes mkdir fail before the tool is run.
  const std::string blocked = tools.folder().Write("file", "");
  const base::Result<> no_folder =
      VIPSResize(base::Context::Background(), "/x.jpg", 1, 1, true, blocked + "/o.webp", 85);
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error().Message(), "failed to create resize output directory for " + blocked +
                                             "/o.webp: mkdir " + blocked + ": not a directory");
}

TEST(VIPSResize, AFailedOrCutOffRunLeavesTheTargetAsItWas) {
  const testing::FakeTools tools;
  // Writes half an image where it was told to, then fails or hangs.
  const std::string half =
      "while [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=\"${2%\\[*}\"; shift; done; "
      "echo half > \"$out\"; ";
  const std::string folder = tools.folder().Join("250h");
  const std::string target = folder + "/000042.webp";
  const auto resize = [&](const base::Context& ctx) {
    return VIPSResize(ctx, "/in/a.jpg", 0, 250, false, target, 85);
  };
  tools.Install("vipsthumbnail", half + "exit 1");
  EXPECT_FALSE(resize(base::Context::Background()));
  EXPECT_FALSE(std::filesystem::exists(target));
  // The folder made for the target stays, but the half image must be gone from it.
  EXPECT_TRUE(std::filesystem::is_empty(folder));

  // An earlier complete image now stands at the target and has to survive the run that is cut off.
  tools.folder().Write("250h/000042.webp", "complete");
  // The script reports ready only after writing its half, so the cancellation meets a partial
  // output. With exec the sleep takes over the shell's process, and killing that process leaves no
  // child behind.
  tools.Install("vipsthumbnail",
                half + std::string(testing::FakeTools::kReady) + "; exec sleep 30");
  base::CancellableContext c = base::WithCancel(base::Context::Background());
  base::Result<> cut = base::Ok();
  std::thread runner([&] { cut = resize(c.ctx); });
  // The outcome is kept and asserted only after the join: a failed ASSERT returns from the test,
  // and destroying a thread that is still joinable ends the program.
  const bool ready = tools.WaitUntilReady("vipsthumbnail");
  c.cancel();
  runner.join();
  ASSERT_TRUE(ready);
  // The other thread writes cut, so it may be read only after the join.
  EXPECT_TRUE(cut.error().Is(base::ErrCanceled()));
  EXPECT_EQ(base::testing::ReadFile(target), "complete");
  // One entry means the target alone, with no side file next to it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

  // Without an exit line the script succeeds, and its output now replaces the earlier image; echo
  // adds the newline.
  tools.Install("vipsthumbnail", half);
  ASSERT_TRUE(resize(base::Context::Background()));
  EXPECT_EQ(base::testing::ReadFile(target), "half\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

TEST(CallVips, AMissingToolGivesTheStartErrorUnchanged) {
  const testing::FakeTools tools;
  // Nothing was installed under this name, so the process cannot start. The exit code is then -1
  // and both outputs are empty.
  const ToolRun run = CallVips(base::Context::Background(), "vipsthumbnail", {"--version"});
  EXPECT_EQ(run.exit_code, -1);
  EXPECT_EQ(run.standard_output + run.standard_error, "");
  ASSERT_FALSE(run.error);
  EXPECT_EQ(run.error.error().Message(),
            "fork/exec " + tools.PathOf("vipsthumbnail") + ": no such file or directory");
}

TEST(CallVips, CancellationKillsTheToolAndIsRecognisable) {
  const testing::FakeTools tools;
  tools.Install("vipsthumbnail", std::string(testing::FakeTools::kReady) + "; exec sleep 30");
  base::CancellableContext c = base::WithCancel(base::Context::Background());
  ToolRun run;
  std::thread runner([&] { run = CallVips(c.ctx, "vipsthumbnail", {"/a.jpg"}); });
  const bool ready = tools.WaitUntilReady("vipsthumbnail");
  c.cancel();
  runner.join();
  ASSERT_TRUE(ready);
  // A killed tool also reports -1, so the code alone does not tell it from one that never started;
  // the error does.
  EXPECT_EQ(run.exit_code, -1);
  ASSERT_FALSE(run.error);
  EXPECT_TRUE(run.error.error().Is(base::ErrCanceled()));
  // The text opens with the cancellation in place of an exit status, and still names the command.
  EXPECT_EQ(run.error.error().Message(),
            "context canceled\ncommand:\n" + tools.PathOf("vipsthumbnail") + " /a.jpg");
}

}  // namespace
}  // namespace brendolax::platform
