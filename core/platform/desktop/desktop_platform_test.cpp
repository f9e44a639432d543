/*
 * Exercises the desktop host against real temporary folders, archives and images, with fakes in
 * place of the external tools, text recognition and model runs. Most cases share a fixture that
 * builds a fresh platform; the others build their own to vary the folder, the zone or the
 * processors. Environment variables, the time zone and standard output belong to the whole
 * process, so helpers change them for a limited scope and put them back. The task cases check a
 * shared contract: making a task does no work, and failures of the work appear when it is started.
 */
#include "core/platform/desktop/desktop_platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <thread>

#include "core/base/stop.h"
#include "core/base/testing/log_capture.h"
#include "core/base/testing/one_processor.h"
#include "core/base/testing/temp_folder.h"
#include "core/crypto/hash.h"
#include "core/platform/desktop/host_facts.h"
#include "core/platform/measuring_platform.h"
#include "core/platform/resize/testing/image_fixtures.h"
#include "core/platform/testing/fake_tools.h"
#include "core/platform/testing/zip_fixture.h"

namespace brendolax::platform {
namespace {

using base::testing::TempFolder;
using testing::FakeTools;

// Sets (or, with nothing, unsets) an environment variable for the fixture's lifetime.
class ScopedEnv {
 public:
  // The old value is copied into a string before Set runs, because setenv may invalidate the
  // pointer getenv returned. `name` is kept as a bare pointer, so it must outlive the object; the
  // callers pass literals.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(old_); }

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) {
      // An empty value is set as empty, not removed: the locale cases tell the two apart.
      setenv(name_, value->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> old_;
};

// Runs `f` with the local zone set to `zone`, on a thread of its own: the time code
// keeps each thread's last offset, which must not outlive the zone. The machine's zone
// is back when it returns.
template <class F>
void InZone(const char* zone, F f) {
  {
    // Lives in an inner block so that TZ is restored before the last tzset() reads it again; in
    // one common scope that call would still see `zone`.
    const ScopedEnv tz("TZ", zone);
    tzset();
    // Joined at once, so `f` has finished before TZ changes back, and what it captured by
    // reference may be used afterwards.
    std::thread(f).join();
  }
  tzset();
}

// Gives 0 for a path that cannot be examined, so a missing folder fails a comparison with 0700
// instead of passing unnoticed.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// A platform over a fresh data directory; no tool is installed, so every image is
// scaled in-process.
class DesktopPlatformTest : public ::testing::Test {
 protected:
  // platform_ is built from folder_ and log_, so it has to be declared after them; it is then also
  // released before them.
  DesktopPlatformTest()
      : platform_(NewDesktopPlatform("cli", folder_.Join("data"), log_.logger(), true)) {}

  FakeTools tools_;
  TempFolder folder_;
  base::LogCapture log_;
  std::shared_ptr<DesktopPlatform> platform_;
};

TEST(NewDesktopPlatform, MakesPrivateFoldersAndNamesTheHost) {
  const FakeTools tools;
  const TempFolder folder;
  base::LogCapture log;
  // "home" does not exist yet, so this also covers the making of missing parents.
  const std::string data = folder.Join("home/brendolax");
  const auto cli = NewDesktopPlatform("cli", data, log.logger(), true);
  EXPECT_EQ(cli->DataDirectory().value(), data);
  EXPECT_EQ(cli->CacheDirectory().value(), data + "/cache");
  EXPECT_EQ(ModeOf(data), 0700u);
  EXPECT_EQ(ModeOf(data + "/cache"), 0700u);
  EXPECT_EQ(cli->Name().value(), "cli");
  EXPECT_EQ(cli->DeviceID().value(), "cli");
  EXPECT_GE(cli->GetWorkerCount().value(), 2);
  EXPECT_TRUE(cli->Directories().empty());
  // Making the platform runs no tool: vipsthumbnail is asked what it reads at the first
  // resize.
  EXPECT_EQ(log.Text().find("vipsthumbnail"), std::string::npos);

  // The data folder exists by now: a second platform over it must start without an error.
  EXPECT_EQ(NewDesktopPlatform("id", data, log.logger(), false)->Name().value(), "desktop");
}

TEST(NewDesktopPlatform, AFolderThatCannotBeMadeStopsTheProgram) {
  const FakeTools tools;
  const TempFolder folder;
  // A plain file stands where the parent folder should be. Making "taken/data" therefore fails at
  // "taken" itself, and that is the path the message names.
  const std::string file = folder.Write("taken", "x");
  try {
    NewDesktopPlatform("cli", file + "/data", base::LogCapture().logger(), true);
    ADD_FAILURE() << "no stop";
  } catch (const base::Stop& stop) {
    // The stop arrives as an exception here, which lets the test read its message.
    EXPECT_EQ(stop.Message(), "mkdir " + file + ": not a directory");
  }
}

TEST(LocaleFromEnvironment, TakesTheFirstVariableThatIsSetAndNotEmpty) {
  struct Case {
    std::optional<std::string> lc_all, lc_messages, lang;
    const char* want;
  };
  for (const Case& c :
       {Case{"", "de_AT.UTF-8", "fr_FR", "de_AT.UTF-8"}, Case{"de_DE", "fr_FR", "it_IT", "de_DE"},
        Case{std::nullopt, std::nullopt, "en_GB.UTF-8", "en_GB.UTF-8"},
        Case{std::nullopt, std::nullopt, std::nullopt, "en_US"}, Case{"", "", "", "en_US"}}) {
    const ScopedEnv all("LC_ALL", c.lc_all), messages("LC_MESSAGES", c.lc_messages),
        lang("LANG", c.lang);
    EXPECT_EQ(LocaleFromEnvironment(), c.want);
  }
}

TEST(CurrentUtcOffsetMinutes, ReadsTheZoneOfTheMoment) {
  // POSIX zone strings count westwards, so the sign is reversed: "-5:30" lies east of UTC and
  // gives 5 * 60 + 30 = 330, while "3:30" gives -210.
  for (const auto& [zone, minutes] :
       {std::pair{"<+0530>-5:30", 330}, std::pair{"<-0330>3:30", -210}, std::pair{"UTC0", 0}}) {
    InZone(zone, [&] { EXPECT_EQ(CurrentUtcOffsetMinutes(), minutes) << zone; });
  }
}

TEST(WorkerCountFor, NeverGivesFewerThanTwo) {
  EXPECT_EQ(WorkerCountFor(0), 2);  // the processor count is unknown
  EXPECT_EQ(WorkerCountFor(1), 2);
  EXPECT_EQ(WorkerCountFor(12), 12);
}

TEST_F(DesktopPlatformTest, CountsOnlyTheProcessorsItMayRunOn) {
  const base::testing::OneProcessor pinned;
  // With two processors or fewer the count is 2 whether pinned or not, so the test could not tell
  // a right answer from a wrong one.
  if (pinned.before() <= WorkerCountFor(1)) GTEST_SKIP() << "too few processors to tell";
  EXPECT_EQ(NewDesktopPlatform("cli", folder_.Join("pinned"), log_.logger(), true)
                ->GetWorkerCount()
                .value(),
            WorkerCountFor(1));
}

TEST_F(DesktopPlatformTest, SettersAndTheZoneAreWhatTheOperationsReport) {
  std::shared_ptr<DesktopPlatform> made;
  // The offset is read once, at construction. It stays 330 after InZone has put the machine's zone
  // back, until SetTimeZoneMinutes replaces it.
  InZone("<+0530>-5:30",
         [&] { made = NewDesktopPlatform("cli", folder_.Join("data"), log_.logger(), true); });
  EXPECT_EQ(made->GetCurrenUTCOffsetMinutes().value(), 330);
  made->SetTimeZoneMinutes(-60);
  made->SetLocale("de_AT");
  EXPECT_EQ(made->GetCurrenUTCOffsetMinutes().value(), -60);
  EXPECT_EQ(made->GetLocale().value(), "de_AT");
  EXPECT_EQ(made->GetConnectionType(), "wifi");
  made->SessionInvalidated();
  EXPECT_TRUE(made->SessionInvalid);
}

// Runs `write` with standard output sent to a file and gives what it printed.
template <class F>
std::string CaptureStdout(F write) {
  const TempFolder folder;
  const std::string path = folder.Join("out");
  const int file = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
  // Keeps the real standard output open under another descriptor; without it, the test runner's
  // later output could not be brought back.
  const int saved = dup(STDOUT_FILENO);
  // Text still buffered from before must go out first, or it would land in the captured file.
  fflush(stdout);
  dup2(file, STDOUT_FILENO);
  write();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(file);
  return base::testing::ReadFile(path);
}

TEST_F(DesktopPlatformTest, TheConsoleLoggerPrintsTheIdentifierAndTheLevelsLabel) {
  const std::shared_ptr<platform::Logger> console = platform_->Logger();
  EXPECT_EQ(CaptureStdout([&] {
              console->Log(base::kLevelInfo, "hello key=1");
              console->Log(base::kLevelError, "bad");
              // Level 2 has no label of its own, so the line shows nothing between the identifier
              // and the colon: "cli : odd level".
              console->Log(2, "odd level");
            }),
            "cli ℹ️ INFO: hello key=1\ncli 🔴 ERROR: bad\ncli : odd level\n");
}

TEST_F(DesktopPlatformTest, ReadsPlainFilesAndZipMembersAlike) {
  const std::string plain = folder_.Write("in/a.jpg", "hello");
  // A folder merely named like an archive holds plain files.
  const std::string in_zip_folder = folder_.Write("photos.zip/b.jpg", "hello");
  testing::WriteZip(folder_.Join("t.zip"), {{"Photos/a.jpg", "hello"}});
  const std::string member = folder_.Join("t.zip/Photos/a.jpg");

  const std::vector<uint8_t> sha1 = {0xaa, 0xf4, 0xc6, 0x1d, 0xdc, 0xc5, 0xe8, 0xa2, 0xda, 0xbe,
                                     0xde, 0x0f, 0x3b, 0x48, 0x2c, 0xd9, 0xae, 0xa9, 0x43, 0x4d};
  const std::string hello = "hello";
  base::BytesReader bytes({reinterpret_cast<const uint8_t*>(hello.data()), hello.size()});
  // This digest comes from the hash function itself, so the comparison below shows that the
  // platform feeds it the same bytes, not that the algorithm is right. The SHA-1 value is written
  // out and checks both.
  const std::vector<uint8_t> xxh3 = crypto::XxHash3Reader(bytes).value();
  for (const std::string& path : {plain, in_zip_folder, member}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(platform_->GetOriginalSize(path).value(), 5);
    EXPECT_EQ(platform_->Sha1HashMedia(path).value(), sha1);
    EXPECT_EQ(platform_->XxHashMedia(path).value(), xxh3);
  }

  const std::string missing = folder_.Join("in/missing.jpg");
  const std::string open_error = "open " + missing + ": no such file or directory";
  const base::Result<int64_t> size = platform_->GetOriginalSize(missing);
  ASSERT_FALSE(size);
  EXPECT_EQ(size.error().Message(), open_error);
  const base::Result<std::vector<uint8_t>> digest = platform_->XxHashMedia(missing);
  ASSERT_FALSE(digest);
  EXPECT_EQ(digest.error().Message(), open_error);
  // The archive exists but has no such member, which must fail just like a missing plain file.
  EXPECT_FALSE(platform_->Sha1HashMedia(folder_.Join("t.zip/Photos/none.jpg")));
}

TEST_F(DesktopPlatformTest, MeasuresImagesAsShownAlsoInsideArchives) {
  const std::string jpg = folder_.Join("turned.jpg");
  // Orientation 6 is a quarter turn, so the stored 40 x 30 is shown as 30 x 40; the expected sizes
  // below are swapped for that reason.
  testing::Save(testing::MarkedPhoto(40, 30), jpg, /*orientation=*/6);
  const std::vector<uint8_t> bytes = testing::ReadBytes(jpg);
  // The member's extension is in capitals, so this also covers a type that differs from "jpg" in
  // case.
  testing::WriteZip(folder_.Join("t.zip"), {{"IMG.JPG", std::string(bytes.begin(), bytes.end())}});
  EXPECT_EQ(platform_->GetOriginalImageDimensions(jpg).value(), (Dimensions{30, 40}));
  EXPECT_EQ(platform_->GetOriginalImageDimensions(folder_.Join("t.zip/IMG.JPG")).value(),
            (Dimensions{30, 40}));
  // No extension at all: the content decides.
  const std::string bare = folder_.Join("b.c/photo");
  // The only dot is in the folder name: a search for the extension over the whole path would
  // wrongly find "c/photo". Write comes first and leaves an empty file, which the image bytes then
  // replace.
  testing::WriteBytes(folder_.Write("b.c/photo", ""), bytes);
  EXPECT_EQ(platform_->GetOriginalImageDimensions(bare).value(), (Dimensions{30, 40}));

  const base::Result<Dimensions> text =
      platform_->GetOriginalImageDimensions(folder_.Write("notes.jpg", "not an image"));
  // The name promises a JPEG, yet the content is text; the extension alone must not yield a size.
  EXPECT_FALSE(text);
  EXPECT_FALSE(platform_->GetOriginalImageDimensions(folder_.Join("missing.jpg")));
}

TEST_F(DesktopPlatformTest, LibraryDirectoryIsTheFirstSyncFolder) {
  EXPECT_EQ(platform_->LibraryDirectory(), "");
  // Called a second time on purpose: the count of 2 below proves that the warning is given at each
  // call, not just once.
  EXPECT_EQ(platform_->LibraryDirectory(), "");
  size_t warnings = 0;
  for (const std::string& line : log_.Lines()) {
    if (line.find("level=WARN msg=\"LibraryDirectory called without a library directory, "
                  "returning empty string\" logger=desktop") != std::string::npos) {
      ++warnings;
    }
  }
  EXPECT_EQ(warnings, 2u);
  // The list is not sorted, neither by ID nor by path: "/photos" is first because it was handed in
  // first.
  platform_->SetDirectories({{1, "/photos", std::nullopt}, {2, "/more", std::nullopt}});
  EXPECT_EQ(platform_->LibraryDirectory(), "/photos");
}

// Puts the path into the recognised text, so the result shows that the path reached the runner
// unchanged.
class FakeOcr final : public OcrRunner {
 public:
  base::Result<AsyncTaskPtr> RunOcr(const std::string& path) override {
    return utils::NewDefaultAsyncTask(
        [path](const base::Context&) -> base::Result<std::string> { return "text of " + path; });
  }
};

TEST_F(DesktopPlatformTest, TextRecognitionGoesToTheInjectedRunner) {
  // Without a runner the call itself still succeeds and gives a task, so value() is fine here; the
  // failure comes from StartTask.
  AsyncTaskPtr dummy = platform_->RunOcr("/a.jpg").value();
  const base::Result<> failed = dummy->StartTask();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "not available");
  EXPECT_EQ(dummy->Result(), "");
  EXPECT_NE(log_.Text().find("level=WARN msg=\"RunOcr called without a ocrRunner, returning dummy "
                             "error task\""),
            std::string::npos);

  platform_->OcrRunner = std::make_shared<FakeOcr>();
  AsyncTaskPtr task = platform_->RunOcr("/a.jpg").value();
  ASSERT_TRUE(task->StartTask());
  EXPECT_EQ(task->Result(), "text of /a.jpg");
}

// Copies what it is given, because the spans only lend the caller's memory and may be invalid once
// the call returns. `fail` switches it to an error for the failing run.
class FakeOnnx final : public OnnxRunner {
 public:
  base::Result<FloatRows> RunOnnx(const std::string& model_name, std::span<const uint8_t> input,
                                  std::span<const int64_t> shape) override {
    model = model_name;
    got_input.assign(input.begin(), input.end());
    got_shape.assign(shape.begin(), shape.end());
    if (fail) return base::Error("session failed");
    return FloatRows{{1.0f}};
  }
  bool fail = false;
  std::string model;
  std::vector<uint8_t> got_input;
  std::vector<int64_t> got_shape;
};

TEST_F(DesktopPlatformTest, ModelRunsGoToTheInjectedRunnerWhenStarted) {
  // The test keeps its own shared pointer, so it can read the recorded arguments and flip `fail`
  // while the platform uses the same object.
  const auto runner = std::make_shared<FakeOnnx>();
  platform_->OnnxRunner = runner;
  AsyncDataTaskPtr task =
      platform_->RunOnnxModel("facenet", {1, 2, 3}, NewIntegerList({112, 112, 3}));
  EXPECT_EQ(runner->model, "");  // nothing runs before the start
  ASSERT_TRUE(task->StartTask());
  EXPECT_EQ(runner->model, "facenet");
  EXPECT_EQ(runner->got_input, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(runner->got_shape, (std::vector<int64_t>{112, 112, 3}));
  EXPECT_EQ(task->Result(), (std::vector<uint8_t>{0x0a, 0x06, 0x0a, 0x04, 0x00, 0x00, 0x80, 0x3f}));

  runner->fail = true;
  AsyncDataTaskPtr failing = platform_->RunOnnxModel("yolov5s", {}, NewIntegerList({640, 640, 3}));
  const base::Result<> r = failing->StartTask();
  ASSERT_FALSE(r);
  // The runner's own error stays at the end, behind the name of the model that failed.
  EXPECT_EQ(r.error().Message(), "failed to run ONNX model yolov5s: session failed");

  platform_->OnnxRunner = nullptr;
  // A task is made even without a runner, so a caller sees the failure only on starting it.
  EXPECT_FALSE(platform_->RunOnnxModel("facenet", {}, NewIntegerList({}))->StartTask());
}

TEST_F(DesktopPlatformTest, ScaleMediaAllWorksOnlyWhenStartedAndReportsOkOrError) {
  const std::string jpg = folder_.Join("p.jpg");
  testing::Save(testing::MarkedPhoto(120, 90), jpg);
  const std::string out = folder_.Join("out/1920le.webp");
  AsyncTaskPtr task = platform_->ScaleMediaAll(jpg, ResizeSettingList{{{60, 45, 85, out}}}).value();
  // The log line is written when the task is made, while the output file must not exist before the
  // start.
  EXPECT_NE(log_.Text().find("msg=\"Scaling media\" logger=desktop uri=" + jpg), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(out));
  ASSERT_TRUE(task->StartTask());
  EXPECT_EQ(task->Result(), "ok");
  // The 120 x 90 photo fits the 60 x 45 box at exactly half its size, so the width is 60.
  EXPECT_EQ(testing::ReadWebPInfo(out).width, 60);

  const std::string missing = folder_.Join("missing.jpg");
  AsyncTaskPtr failing =
      platform_->ScaleMediaAll(missing, ResizeSettingList{{{60, 45, 85, out}}}).value();
  const base::Result<> r = failing->StartTask();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "couldn't get original reader for " + missing + ": open " +
                                     missing + ": no such file or directory");
  // A failed task carries "error" as its result beside the error that StartTask returns.
  EXPECT_EQ(failing->Result(), "error");

  const std::string cancelled_out = folder_.Join("out/cancelled.webp");
  AsyncTaskPtr cancelled =
      platform_->ScaleMediaAll(jpg, ResizeSettingList{{{60, 45, 85, cancelled_out}}}).value();
  // Cancelled before its start: StartTask must then report the cancellation and leave no output
  // file behind.
  cancelled->CancelTask();
  const base::Result<> c = cancelled->StartTask();
  ASSERT_FALSE(c);
  EXPECT_TRUE(c.error().Is(base::ErrCanceled()));
  EXPECT_FALSE(std::filesystem::exists(cancelled_out));
}

TEST_F(DesktopPlatformTest, VideoTasksRunFfmpeg) {
  tools_.Install("ffmpeg", "");
  const std::string clip = folder_.Write("v.mp4", "not really");
  AsyncTaskPtr transcode =
      platform_->TranscodeOriginalVideoH264AAC(clip, folder_.Join("web/v.mp4"), 0, 0, 4).value();
  EXPECT_FALSE(tools_.Ran("ffmpeg"));
  ASSERT_TRUE(transcode->StartTask());
  // The output path is the last argument, which is how both runs are told apart here.
  EXPECT_EQ(tools_.TargetArgs("ffmpeg").back(), folder_.Join("web/v.mp4"));

  AsyncTaskPtr preview =
      platform_->GetVideoPreview(clip, ResizeSettingList{{{250, 250, 0, folder_.Join("p.webp")}}})
          .value();
  ASSERT_TRUE(preview->StartTask());
  EXPECT_EQ(tools_.TargetArgs("ffmpeg").back(), folder_.Join("p.webp"));
}

TEST_F(DesktopPlatformTest, ItsTimingDecoratorIsThePlainOneAndHandsItBack) {
  const std::shared_ptr<Platform> decorated = NewMeasuringPlatform(platform_, log_.logger());
  const auto* plain = dynamic_cast<MeasuringPlatform*>(decorated.get());
  ASSERT_NE(plain, nullptr);
  // Compares the pointers: the decorator must hand back the very platform it wraps, not a copy or
  // another wrapper.
  EXPECT_EQ(std::dynamic_pointer_cast<DesktopPlatform>(plain->Delegate()), platform_);
}

TEST_F(DesktopPlatformTest, CrashReportsReachTheHandlerWhenOneIsSet) {
  // With no handler set, a report is dropped and still counts as a success.
  EXPECT_TRUE(platform_->ReportCrash("boom", "trace"));
  std::string got;
  // Refers to the local `got`, so the handler may only be called while this test body runs,
  // although platform_ lives longer.
  platform_->CrashHandler = [&](const std::string& m, const std::string& t) { got = m + "|" + t; };
  EXPECT_TRUE(platform_->ReportCrash("boom", "trace"));
  EXPECT_EQ(got, "boom|trace");
  EXPECT_THROW((void)platform_->GetImageClassification("/a.jpg"), base::Stop);
}

}  // namespace
}  // namespace brendolax::platform
