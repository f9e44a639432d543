// status, doctor, the flag commands and export, run as processes against the fake of the
// service at the LOCAL address.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "cli/doctor_collectors.h"
#include "cli/testing/end_to_end.h"
#include "cli/testing/silent_service.h"
#include "core/api/testing/test_account.h"

namespace brendolax::cli {
namespace {

using testing::CliResult;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::ScopedEnvironmentVariable;
using ::testing::StartsWith;

namespace fs = std::filesystem;

using EndToEndReports = testing::EndToEndTest;

// Nothing listens there: a probe of it is refused at once.
constexpr const char* kClosedLocalAddress = "http://127.0.0.1:1";

// Runs the program and how long it took.
struct TimedCliRun {
  CliResult result;
  std::chrono::steady_clock::duration took;
};

template <class F>
TimedCliRun TimeCliRun(F&& run) {
  const auto started = std::chrono::steady_clock::now();
  CliResult result = run();
  return {std::move(result), std::chrono::steady_clock::now() - started};
}

std::string ExportedText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> FileContentsIn(const fs::path& folder) {
  std::set<std::string> contents;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) contents.insert(ExportedText(entry.path()));
  }
  return contents;
}

// Counts the lines of `text` that hold `part`.
size_t LinesWith(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (text.substr(start, end - start).find(part) != std::string::npos) ++count;
    start = end + 1;
  }
  return count;
}

// The first run is over a new data folder: it creates the library without an error line.
TEST_F(EndToEndReports, StatusLoggedOutLoggedInQuietAndOffline) {
  const TimedCliRun logged_out = TimeCliRun([&] { return Cli({"status"}); });
  EXPECT_EQ(logged_out.result.status, 0) << logged_out.result.err;
  EXPECT_LT(logged_out.took, std::chrono::seconds(10));
  const std::string& out = logged_out.result.out;
  EXPECT_EQ(LinesWith(out, "level=ERROR"), 0u) << out;
  EXPECT_THAT(out, StartsWith(std::string("brendolax-server\t\t✅\t {\"version\":\"fake\"} - ") +
                              fake_.base_url() +
                              "\n"
                              "brendolax-client\t\t✅\t os: linux, "));
  EXPECT_THAT(out, HasSubstr("\nsqlite-db: " + Dir() + "/data.sqlite\nONNX-Runtime: "));
  EXPECT_THAT(out, HasSubstr("\nMobileFaceNet: " + Dir() +
                             "/models/mobilefacenet_pre.onnx\n"
                             "YoloV5: " +
                             Dir() + "/models/yolov5sprepost.onnx\n"));
  EXPECT_THAT(out, HasSubstr("\nbrendolax-account\t\t❌\t not logged in\nffmpeg\t\t\t\t✅ ffmpeg "
                             "version "));
  EXPECT_THAT(out, HasSubstr("\nffprobe\t\t\t\t✅ ffprobe version "));
  EXPECT_THAT(out, Not(HasSubstr("storage")));

  ASSERT_EQ(Login().status, 0);
  const auto& account = api::testing::TestAccount::Primary();
  const CliResult logged_in = Cli({"status"});
  EXPECT_EQ(logged_in.status, 0) << logged_in.err;
  EXPECT_THAT(logged_in.out, HasSubstr("\nbrendolax-account\t\t✅\t" + account.email + "\n\t "));
  EXPECT_THAT(logged_in.out, HasSubstr(" \tused storage\n\t "));
  EXPECT_THAT(logged_in.out,
              HasSubstr(" \tavailable storage\n\t 0 photos, 0 videos, 0 live-photos\n"
                        "Scanned directories:\n\t" +
                        Dir() + "/library\nffmpeg"));

  const CliResult quiet = Cli({"status", "--quiet"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "");

  ASSERT_EQ(fake_.Ask("reply GET /api/v1/version 503"), "ok");
  const TimedCliRun offline = TimeCliRun([&] { return Cli({"status"}); });
  EXPECT_EQ(offline.result.status, 0);
  EXPECT_LT(offline.took, std::chrono::seconds(10));
  EXPECT_THAT(offline.result.out, HasSubstr("brendolax-server\t\t❌\toffline ("));
  EXPECT_THAT(offline.result.out, HasSubstr(std::string(") - ") + fake_.base_url() + "\n"));
  // The service is asked once per run: the start-up's answer is the one reported.
  EXPECT_EQ(LinesWith(offline.result.out, "name=ServerInfo"), 1u) << offline.result.out;
  // The account block comes from what is stored.
  EXPECT_THAT(offline.result.out, HasSubstr("\nbrendolax-account\t\t✅\t" + account.email + "\n"));
}

// A command loads only the libraries of the work it does: neither one that lists tasks nor one
// that reports the status loads the media libraries (they come with the media module, on the
// first render, metadata read or recognition) or the terminal's (the login form's), only the
// one that asks the service loads libcurl, and listing the tasks of a library made before
// seals and hashes nothing, so it loads no libcrypto. The dynamic loader's own account of the
// files it maps tells.
TEST_F(EndToEndReports, TasksAndStatusLoadNoLibraryOfWorkTheyDoNotDo) {
  ASSERT_EQ(Cli({"tasks"}).status, 0);  // makes the library, recording its schema's hashes
  const ScopedEnvironmentVariable loader_account("LD_DEBUG", "files");
  const std::vector<std::string> unused = {
      "brendolax-media", "libvips", "libheif",        "libwebp.",    "libexiv2", "libtesseract",
      "liblept",         "libgomp", "libonnxruntime", "libncursesw", "libformw", "libicuuc"};
  const CliResult tasks = Cli({"tasks"});
  ASSERT_EQ(tasks.status, 0) << tasks.err;
  ASSERT_THAT(tasks.err, HasSubstr("file=libstdc++")) << "no account of the loader";
  for (const std::string& library : unused) {
    EXPECT_THAT(tasks.err, Not(HasSubstr("file=" + library))) << library;
  }
  EXPECT_THAT(tasks.err, Not(HasSubstr("file=libcurl")));
  EXPECT_THAT(tasks.err, Not(HasSubstr("file=libcrypto")));

  const CliResult status = Cli({"status"});
  ASSERT_EQ(status.status, 0) << status.err;
  EXPECT_THAT(status.out, HasSubstr("brendolax-server\t\t✅"));
  for (const std::string& library : unused) {
    EXPECT_THAT(status.err, Not(HasSubstr("file=" + library))) << library;
  }
  EXPECT_THAT(status.err, HasSubstr("file=libcurl"));
}

// A command that changes nothing writes nothing to the library: listing the tasks again, in
// the environment the first run stored, leaves the database file as it was, byte for byte and
// untouched, so that it commits, syncs and checkpoints nothing.
TEST_F(EndToEndReports, ListingTasksAgainLeavesTheLibraryFileUntouched) {
  ASSERT_EQ(Cli({"tasks"}).status, 0);
  const std::string file = Dir() + "/data.sqlite";
  const auto bytes = [&file] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = bytes();
  const fs::file_time_type written = fs::last_write_time(file);
  ASSERT_FALSE(before.empty());

  ASSERT_EQ(Cli({"tasks"}).status, 0);
  EXPECT_EQ(fs::last_write_time(file), written);
  EXPECT_TRUE(bytes() == before) << "the library file changed";
}

// A service that takes the connection and never answers holds no command that does not
// need it, and a command that reports it or ends the session there no longer than the
// health report's bound.
TEST_F(EndToEndReports, ASilentServiceHoldsOnlyTheCommandsThatNeedIt) {
  ASSERT_EQ(Login().status, 0);
  testing::SilentService silent;
  ScopedEnvironmentVariable local("BX_LOCAL_BASE_URL", silent.base_url());
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"get-flags"}, {"get-flag", "no_ai"}, {"tasks"}}) {
    const CliResult local_only = Cli(args);
    EXPECT_EQ(local_only.status, 0) << args.front() << local_only.err;
  }
  EXPECT_EQ(silent.Connections(), 0u);

  const CliResult status = Cli({"status"});
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_THAT(status.out, HasSubstr("brendolax-server\t\t❌\toffline ("));
  EXPECT_THAT(status.out, HasSubstr("context deadline exceeded"));

  const CliResult logout = Cli({"logout"});
  EXPECT_EQ(logout.status, 0) << logout.err;
  EXPECT_THAT(logout.out, HasSubstr("logout successful"));
  EXPECT_THAT(logout.out, HasSubstr("context deadline exceeded"));
  // The status probe and the logout's one request: nothing asked at the logout's start.
  EXPECT_EQ(silent.Connections(), 2u);
}

TEST_F(EndToEndReports, StatusNamesTheDatabaseOfTheDirectoryFlag) {
  const std::string other = folder_.Join("x");
  const CliResult result =
      testing::RunCli({"status", "--directory", other, "--environment", "LOCAL"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("\nsqlite-db: " + other + "/data.sqlite\n"));
}

TEST_F(EndToEndReports, DoctorReportsEveryBlockWithinItsBound) {
  ScopedEnvironmentVariable api(kApiAddressVariable, fake_.base_url());
  ScopedEnvironmentVariable site(kDownloadSiteVariable, kClosedLocalAddress);
  // Well above the sum of the blocks' own bounds of a few seconds each, which a loaded
  // machine stretches: what this catches is a block that waits without its bound.
  constexpr auto kWithinTheBounds = std::chrono::seconds(45);
  const TimedCliRun doctor = TimeCliRun([&] { return Cli({"doctor"}); });
  EXPECT_EQ(doctor.result.status, 0) << doctor.result.err;
  EXPECT_LT(doctor.took, kWithinTheBounds);
  const std::string& out = doctor.result.out;
  EXPECT_THAT(out, StartsWith("brendolax client version: Version: "));
  EXPECT_THAT(out, HasSubstr("\n  ⚠️  Could not check for updates: GET \"" +
                             std::string(kClosedLocalAddress) + "/downloads/cli/checksums.txt\""));
  EXPECT_THAT(out, HasSubstr("\n\n🖥️  OS Information:\n  OS:       linux\n  Arch:     "));
  EXPECT_THAT(out, HasSubstr("\n\n💾 Disk Space:\n  Total:     "));
  EXPECT_THAT(out,
              HasSubstr(std::string("\n\n🌐 Connectivity Check:\n  ✅ brendolax API:  Able to "
                                    "reach ") +
                        fake_.base_url() + "/api/v1/version\n\n🔧 Processing Tools:\n  ✅ ffmpeg ("));
  EXPECT_THAT(out, EndsWith("\n\n"));

  // Quiet removes the version line alone; an unreachable service is one line of the report.
  ScopedEnvironmentVariable closed(kApiAddressVariable, kClosedLocalAddress);
  const TimedCliRun quiet = TimeCliRun([&] { return Cli({"doctor", "--quiet"}); });
  EXPECT_EQ(quiet.result.status, 0);
  EXPECT_LT(quiet.took, kWithinTheBounds);
  EXPECT_THAT(quiet.result.out, StartsWith("  ⚠️  Could not check for updates: "));
  EXPECT_THAT(quiet.result.out, HasSubstr(std::string("  ❌ brendolax API:  Unable to reach ") +
                                          kClosedLocalAddress + "/api/v1/version ("));

  ASSERT_EQ(fake_.Ask("reply GET /api/v1/version 503"), "ok");
  ScopedEnvironmentVariable answering(kApiAddressVariable, fake_.base_url());
  EXPECT_THAT(Cli({"doctor"}).out,
              HasSubstr(std::string("  ⚠️ brendolax API:  Received status code 503 from ") +
                        fake_.base_url() + "/api/v1/version\n"));
}

TEST_F(EndToEndReports, FeatureFlagsAreSetAndRead) {
  ASSERT_EQ(Login().status, 0);
  const struct {
    std::vector<std::string> args;
    std::string err;  // a line per refusal
  } cases[] = {
      {{"no_ai=1", "face_debug=false", "face_sync=True"}, ""},
      {{"face_sync=yes"}, "❌ Invalid feature flag value invalid boolean \"yes\"\n"},
      {{"colour=true"}, "❌ Failed to set feature flag colour: invalid feature: colour\n"},
      {{"a=b=c"},
       "❌ Invalid feature flag value invalid boolean \"b=c\"\n"
       "❌ Failed to set feature flag a: invalid feature: a\n"},
      {{"no_ai"}, "❌ Invalid feature flag argument no_ai: want <flag_name>=<flag_value>\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"set-flags"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliResult set = Cli(args);
    EXPECT_EQ(set.status, c.err.empty() ? 0 : 1) << c.args.front();
    EXPECT_EQ(set.out, "") << c.args.front();
    EXPECT_EQ(set.err, c.err) << c.args.front();
  }

  // face_sync was switched on, then off by the value that did not parse.
  const CliResult some = Cli({"get-flag", "no_ai", "face_debug", "face_sync", "colour", "--quiet"});
  EXPECT_EQ(some.status, 0);
  EXPECT_EQ(some.out, "no_ai=true\nface_debug=false\nface_sync=false\ncolour=false\n");

  const CliResult all = Cli({"get-flags"});
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(all.out,
            "share_links=false\nno_ai=true\nno_crash_log=false\nface_recognition="
            "false\n"
            "face_sync=false\nface_debug=false\ndisable_parallel_processing=false\n"
            "debug_logs=false\nrecord_logs=false\n");
}

TEST_F(EndToEndReports, ExportWritesTheSyncedMediaDecrypted) {
  ASSERT_EQ(Login().status, 0);
  const std::string library = Dir() + "/library";
  ASSERT_NO_FATAL_FAILURE(testing::MakeMedia(library));
  const CliResult synced = Cli({"sync"});
  ASSERT_EQ(fake_.Ask("confirmed"), "confirmed 3") << synced.out << synced.err;
  // Before the service hands the files out no medium can be written: the export says so and
  // fails, without claiming to have finished.
  const CliResult failed = Cli({"export", "--target", folder_.Join("failed")});
  EXPECT_EQ(failed.status, 1);
  EXPECT_THAT(failed.err, StartsWith("❌ export failed: "));
  EXPECT_THAT(failed.out, Not(HasSubstr("finished export")));

  ASSERT_EQ(fake_.Ask("serve-uploads"), "serving 3");

  const std::string target = folder_.Join("out/nested");
  const CliResult exported = Cli({"export", "--target", target});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.err, "");
  EXPECT_THAT(exported.out, HasSubstr("] ⬇️ downloading: "));
  EXPECT_THAT(exported.out, EndsWith("finished export\n"));
  EXPECT_EQ(FileContentsIn(target + "/media"), FileContentsIn(library));
  EXPECT_EQ(FileContentsIn(target + "/media").size(), 3u);

  const CliResult quiet = Cli({"export", "--target", folder_.Join("quiet"), "--quiet"});
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "finished export\n");
  EXPECT_EQ(FileContentsIn(folder_.Join("quiet/media")).size(), 3u);

  const CliResult no_target = Cli({"export"});
  EXPECT_EQ(no_target.status, 1);
  EXPECT_EQ(no_target.err, "❌ target directory is required\n");

  const std::string file = folder_.Write("plain", "not a folder");
  const CliResult plain = Cli({"export", "--target", file});
  EXPECT_EQ(plain.status, 1);
  EXPECT_THAT(plain.err, StartsWith("❌ could not create or access target directory: "));
  EXPECT_EQ(ExportedText(file), "not a folder");
}

}  // namespace
}  // namespace brendolax::cli
