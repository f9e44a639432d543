#include "cli/testing/end_to_end.h"

#include <utility>

#include "core/api/testing/test_account.h"
#include "core/exec/cmd.h"

namespace brendolax::cli::testing {

CliResult EndToEndTest::Cli(std::vector<std::string> args) const {
  args.insert(args.end(), {"--directory", Dir(), "--environment", "LOCAL"});
  return RunCli(args);
}

CliResult EndToEndTest::Login(const std::string& code, const std::string& email) const {
  const auto& account = api::testing::TestAccount::Primary();
  return LoginThroughForm(email.empty() ? account.email : email, account.password, code,
                          {"--directory", Dir(), "--environment", "LOCAL"});
}

void MakeMedia(const std::string& folder) {
  for (const auto& [name, width] : {std::pair{"wide", "64"}, std::pair{"narrow", "24"}}) {
    exec::Cmd vips("vips", {"vips", "black", folder + "/" + name + ".jpg", width, "48"});
    ASSERT_TRUE(vips.Run());
  }
  exec::Cmd ffmpeg("ffmpeg", {"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                              "testsrc=duration=1:size=64x48:rate=10", "-pix_fmt", "yuv420p",
                              folder + "/clip.mp4"});
  ASSERT_TRUE(ffmpeg.Run());
}

}  // namespace brendolax::cli::testing
