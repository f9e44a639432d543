/*
 * Tests the timing decorators against fake hosts that record each call as text and answer with
 * fixed values or a fixed error. ExpectTimed carries the bulk: for a table of operations it
 * compares what reached the host, the error that came back and the two log lines, once with
 * success and once with failure. The remaining tests cover returned values, the operations that
 * skip timing, the threshold for slow calls and the choice of decorator. Where durations matter,
 * host and decorator share one fake clock, so the logged numbers are exact.
 */
#include "core/platform/measuring_platform.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "core/base/fake_clock.h"
#include "core/base/testing/log_capture.h"
#include "core/utils/run/async_task.h"

namespace brendolax::platform {
namespace {

// A host that records each call as its name and arguments and answers with fixed
// values, or, when `fail` is set, with the error "host failed". Each call takes
// `takes` on `clock`.
template <class Base>
class FakeHostOf : public Base {
 public:
  // One string per call, name first and then the arguments, in the order received, so a single
  // comparison checks which operation ran, how often and with what.
  std::vector<std::string> calls;
  // Looked at by Answer and AnswerE alone; the operations that bypass them succeed regardless.
  bool fail = false;
  // Must be handed to the decorator as its clock if `takes` is to show up as a duration.
  base::FakeClock clock;
  base::Duration takes{};
  // Held as a member so that a test can check that the very same logger object comes back.
  std::shared_ptr<platform::Logger> console = logging::NewStdoutLogger("fake");

  base::Result<std::string> CacheDirectory() override {
    return Answer("CacheDirectory", std::string("/cache"));
  }
  base::Result<std::string> DataDirectory() override {
    return Answer("DataDirectory", std::string("/data"));
  }
  base::Result<std::string> DeviceID() override { return Answer("DeviceID", std::string("id")); }
  // Recorded directly and not through Answer: the plain return type leaves no room for an error,
  // and the call takes no time on the clock.
  std::string GetConnectionType() override {
    calls.push_back("GetConnectionType");
    return "cellular";
  }
  base::Result<int> GetCurrenUTCOffsetMinutes() override {
    return Answer("GetCurrenUTCOffsetMinutes", 90);
  }
  base::Result<AsyncTaskPtr> GetImageClassification(const std::string& path) override {
    return Answer("GetImageClassification " + path, Task());
  }
  base::Result<std::string> GetLocale() override {
    return Answer("GetLocale", std::string("de_AT"));
  }
  base::Result<Dimensions> GetOriginalImageDimensions(const std::string& path) override {
    return Answer("GetOriginalImageDimensions " + path, Dimensions{4, 3});
  }
  base::Result<VideoMetaData> GetVideoMetaData(const std::string& path) override {
    return Answer("GetVideoMetaData " + path, VideoMetaData{.Name = path});
  }
  base::Result<AsyncTaskPtr> GetVideoPreview(const std::string& path,
                                             const ResizeSettingList& settings) override {
    return Answer("GetVideoPreview " + path + " " + settings.String(), Task());
  }
  base::Result<int> GetWorkerCount() override { return Answer("GetWorkerCount", 6); }
  // Inside this class the bare name LocalMediaItem means the method, so the type needs its
  // namespace.
  base::Result<platform::LocalMediaItem> LocalMediaItem(const std::string& reference) override {
    return Answer("LocalMediaItem " + reference,
                  platform::LocalMediaItem{.LocalReference = reference, .Size = 7});
  }
  std::shared_ptr<platform::Logger> Logger() override {
    calls.push_back("Logger");
    return console;
  }
  base::Result<std::string> Name() override { return Answer("Name", std::string("cli")); }
  base::Result<std::string> RescanFolder(const std::string& folder) override {
    return Answer("RescanFolder " + folder, std::string("page"));
  }
  base::Result<AsyncTaskPtr> RunOcr(const std::string& path) override {
    return Answer("RunOcr " + path, Task());
  }
  // Only the sizes of input and shape are recorded: two bytes and three dimensions after the model
  // name give "RunOnnxModel facenet 2 3".
  AsyncDataTaskPtr RunOnnxModel(const std::string& model_name, std::vector<uint8_t> input,
                                const IntegerList& shape) override {
    calls.push_back("RunOnnxModel " + model_name + " " + std::to_string(input.size()) + " " +
                    std::to_string(shape.Size()));
    return utils::NewDefaultAsyncDataTask(
        [](const base::Context&) -> base::Result<std::vector<uint8_t>> { return {}; });
  }
  base::Result<AsyncTaskPtr> ScaleMediaAll(const std::string& path,
                                           const ResizeSettingList& settings) override {
    return Answer("ScaleMediaAll " + path + " " + settings.String(), Task());
  }
  base::Result<AsyncTaskPtr> TranscodeOriginalVideoH264AAC(const std::string& source,
                                                           const std::string& target, int width,
                                                           int height, int mbps) override {
    return Answer("TranscodeOriginalVideoH264AAC " + source + " " + target + " " +
                      std::to_string(width) + " " + std::to_string(height) + " " +
                      std::to_string(mbps),
                  Task());
  }
  base::Result<std::string> Version() override { return Answer("Version", std::string("v")); }

 protected:
  // T is taken from the argument, so callers wrap literals in std::string: a bare "/cache" would
  // make a Result of const char*. The call is recorded and the time spent before `fail` is looked
  // at, so a failing call shows up in `calls` and on the clock as well.
  template <class T>
  base::Result<T> Answer(std::string call, T value) {
    calls.push_back(std::move(call));
    clock.Sleep(takes);
    if (fail) return base::Error("host failed");
    // Moving also lets move-only values through, such as the unique_ptr the reader and descriptor
    // operations return.
    return base::Result<T>(std::move(value));
  }
  base::Result<> AnswerE(std::string call) {
    calls.push_back(std::move(call));
    clock.Sleep(takes);
    if (fail) return base::Error("host failed");
    return base::Ok();
  }
  // The result "ran" comes out of the task's own work, so a test that reads it knows that the work
  // was done.
  static AsyncTaskPtr Task() {
    return utils::NewDefaultAsyncTask(
        [](const base::Context&) -> base::Result<std::string> { return "ran"; });
  }
};

using FakeHost = FakeHostOf<Platform>;

class FakeIOSHost final : public FakeHostOf<IOSPlatform> {
 public:
  base::Result<> CopyLivePhotoVideoToPath(const std::string& r, const std::string& t) override {
    return AnswerE("CopyLivePhotoVideoToPath " + r + " " + t);
  }
  base::Result<> CopyOriginalToPath(const std::string& r, const std::string& t) override {
    return AnswerE("CopyOriginalToPath " + r + " " + t);
  }
  base::Result<std::string> GetMediaAlbums() override {
    return Answer("GetMediaAlbums", std::string("albums"));
  }
  base::Result<std::unique_ptr<IOSReader>> GetOriginalIOSMediaReader(
      const std::string& r) override {
    // An empty reader is enough, since the test compares only the error and the recorded call; the
    // type is spelled out because nullptr would give Answer the wrong T.
    return Answer("GetOriginalIOSMediaReader " + r, std::unique_ptr<IOSReader>());
  }
  base::Result<std::string> LocalMediaItems(const std::string& cursor) override {
    return Answer("LocalMediaItems " + cursor, std::string("page"));
  }
  bool OcrAvailable() override {
    calls.push_back("OcrAvailable");
    return true;
  }
  base::Result<AsyncTaskPtr> TranscodeLivePhotoVideoH264AAC(const std::string& r,
                                                            const std::string& t,
                                                            int mbps) override {
    return Answer("TranscodeLivePhotoVideoH264AAC " + r + " " + t + " " + std::to_string(mbps),
                  Task());
  }
};

class FakeAndroidHost final : public FakeHostOf<AndroidPlatform> {
 public:
  base::Result<AsyncTaskPtr> FetchTranslationModel(const std::string& l, bool wifi) override {
    return Answer("FetchTranslationModel " + l + " " + (wifi ? "wifi" : "any"), Task());
  }
  base::Result<std::string> GetImageEmbedding(const std::string& p) override {
    return Answer("GetImageEmbedding " + p, std::string("e"));
  }
  base::Result<std::string> GetMediaBuckets() override {
    return Answer("GetMediaBuckets", std::string("a|||b"));
  }
  base::Result<std::string> GetMediaPermission() override {
    return Answer("GetMediaPermission", std::string("full"));
  }
  base::Result<std::unique_ptr<FileDescriptor>> GetOriginalFileDescriptor(
      const std::string& r) override {
    return Answer("GetOriginalFileDescriptor " + r, std::unique_ptr<FileDescriptor>());
  }
  base::Result<std::string> GetTextEmbedding(const std::string& t) override {
    return Answer("GetTextEmbedding " + t, std::string("e"));
  }
  base::Result<std::string> LocalMediaItems(const std::string& cursor) override {
    return Answer("LocalMediaItems " + cursor, std::string("page"));
  }
  base::Result<AsyncTaskPtr> TranslateFromEnglish(const std::string& t,
                                                  const std::string& l) override {
    return Answer("TranslateFromEnglish " + t + " " + l, Task());
  }
  base::Result<AsyncTaskPtr> TranslateToEnglish(const std::string& t,
                                                const std::string& l) override {
    return Answer("TranslateToEnglish " + t + " " + l, Task());
  }
};

// The error text of a result, or nothing on success.
template <class T>
std::optional<std::string> Failure(const base::Result<T>& r) {
  // The value is dropped here, which lets operations of different result types share one table;
  // HandsBackWhatTheHostReturned looks at values.
  if (r) return std::nullopt;
  return r.error().Message();
}

// One row of a table: which operation to run and what it must leave in the log and at the host.
// Interface is what the decorator is cast to, so rows can call the mobile operations too.
template <class Interface>
struct TimedCase {
  const char* name;  // the logged name
  const char* call;  // what the host must receive
  // Runs the one operation and reduces its result through Failure, so that it compares with "host
  // failed" or nothing.
  std::function<std::optional<std::string>(Interface&)> run;
};

// Runs each case on a decorator over a succeeding and a failing host: the host gets the
// call unchanged, its error comes back unchanged, and the log holds the start line and
// the end or failure line under the case's name.
template <class Interface, class Fake>
void ExpectTimed(const std::vector<TimedCase<Interface>>& cases) {
  for (bool fail : {false, true}) {
    for (const TimedCase<Interface>& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (fail ? " failing" : ""));
      // A new host and a new log for each row keep the exact counts below free of earlier calls.
      const auto host = std::make_shared<Fake>();
      host->fail = fail;
      base::LogCapture log;
      // Going through the factory means the table also tests which decorator it picks.
      const std::shared_ptr<Platform> decorated =
          NewMeasuringPlatform(host, log.logger(), host->clock);
      // A reference cast throws std::bad_cast if the factory chose a decorator without this
      // interface, which fails the test.
      auto& measured = dynamic_cast<Interface&>(*decorated);
      EXPECT_EQ(c.run(measured), fail ? std::optional<std::string>("host failed") : std::nullopt);
      EXPECT_EQ(host->calls, std::vector<std::string>{c.call});
      const std::vector<std::string> lines = log.Lines();
      // ASSERT leaves the function, since the indexing below needs both lines; rows after a
      // failing one are then not run.
      ASSERT_EQ(lines.size(), 2u);
      const std::string name = std::string(" name=") + c.name;
      EXPECT_NE(lines[0].find("level=DEBUG msg=\"⏱️ started\"" + name), std::string::npos)
          << lines[0];
      // A failure is followed by the host's error text, a success by the duration, which is zero
      // as the fake clock did not move.
      const std::string end =
          fail ? "level=ERROR msg=\"⏱️ ❌ failed\"" + name + " err=\"host failed\""
               : "level=DEBUG msg=\"⏱️ ✅ finished\"" + name + " duration=0s";
      EXPECT_NE(lines[1].find(end), std::string::npos) << lines[1];
    }
  }
}

// Its String() form is [{250x250 Q=85 /t.webp}], which the expected calls of GetVideoPreview and
// ScaleMediaAll contain.
const ResizeSettingList kSettings{{{250, 250, 85, "/t.webp"}}};

// The expected call of each row must spell the arguments as the fake host joins them, with single
// spaces. A new timed operation wants a row here, as the table does not find operations by itself.
TEST(MeasuringPlatform, TimesEveryPlatformOperationUnderItsName) {
  using P = Platform;
  ExpectTimed<P, FakeHost>({
      {"Platform.CacheDirectory", "CacheDirectory",
       [](P& p) { return Failure(p.CacheDirectory()); }},
      {"Platform.DataDirectory", "DataDirectory", [](P& p) { return Failure(p.DataDirectory()); }},
      {"Platform.DeviceID", "DeviceID", [](P& p) { return Failure(p.DeviceID()); }},
      {"Platform.GetCurrenUTCOffsetMinutes", "GetCurrenUTCOffsetMinutes",
       [](P& p) { return Failure(p.GetCurrenUTCOffsetMinutes()); }},
      {"Platform.GetImageClassification", "GetImageClassification /a.jpg",
       [](P& p) { return Failure(p.GetImageClassification("/a.jpg")); }},
      {"Platform.GetLocale", "GetLocale", [](P& p) { return Failure(p.GetLocale()); }},
      {"Platform.GetOriginalImageDimensions", "GetOriginalImageDimensions /a.jpg",
       [](P& p) { return Failure(p.GetOriginalImageDimensions("/a.jpg")); }},
      {"Platform.GetVideoMetaData", "GetVideoMetaData /v.mp4",
       [](P& p) { return Failure(p.GetVideoMetaData("/v.mp4")); }},
      {"Platform.GetVideoPreview", "GetVideoPreview /v.mp4 [{250x250 Q=85 /t.webp}]",
       [](P& p) { return Failure(p.GetVideoPreview("/v.mp4", kSettings)); }},
      {"Platform.GetWorkerCount", "GetWorkerCount",
       [](P& p) { return Failure(p.GetWorkerCount()); }},
      {"Platform.LocalMediaItem", "LocalMediaItem /a.jpg",
       [](P& p) { return Failure(p.LocalMediaItem("/a.jpg")); }},
      {"Platform.Name", "Name", [](P& p) { return Failure(p.Name()); }},
      {"Platform.RescanFolder", "RescanFolder /p",
       [](P& p) { return Failure(p.RescanFolder("/p")); }},
      {"Platform.RunOcr", "RunOcr /a.jpg", [](P& p) { return Failure(p.RunOcr("/a.jpg")); }},
      {"Platform.ScaleMediaAll", "ScaleMediaAll /a.jpg [{250x250 Q=85 /t.webp}]",
       [](P& p) { return Failure(p.ScaleMediaAll("/a.jpg", kSettings)); }},
      {"Platform.TranscodeOriginalVideoH264AAC",
       "TranscodeOriginalVideoH264AAC /s.mov /t.mp4 640 480 4",
       [](P& p) {
         // The three numbers differ from one another, so width, height and bit rate handed on in
         // the wrong order would show.
         return Failure(p.TranscodeOriginalVideoH264AAC("/s.mov", "/t.mp4", 640, 480, 4));
       }},
      {"Platform.Version", "Version", [](P& p) { return Failure(p.Version()); }},
  });
}

// The first row runs a shared operation on the iOS decorator and expects the Platform prefix; the
// others expect IOSPlatform. The prefix thus follows the interface that declares the operation,
// not the kind of host.
TEST(MeasuringIOSPlatform, TimesItsOwnOperationsAndThePlatformOnesWithOneLogger) {
  using P = IOSPlatform;
  ExpectTimed<P, FakeIOSHost>({
      {"Platform.GetVideoMetaData", "GetVideoMetaData /v.mov",
       [](P& p) { return Failure(p.GetVideoMetaData("/v.mov")); }},
      {"IOSPlatform.CopyLivePhotoVideoToPath", "CopyLivePhotoVideoToPath ref /t",
       [](P& p) { return Failure(p.CopyLivePhotoVideoToPath("ref", "/t")); }},
      {"IOSPlatform.CopyOriginalToPath", "CopyOriginalToPath ref /t",
       [](P& p) { return Failure(p.CopyOriginalToPath("ref", "/t")); }},
      {"IOSPlatform.GetMediaAlbums", "GetMediaAlbums",
       [](P& p) { return Failure(p.GetMediaAlbums()); }},
      {"IOSPlatform.GetOriginalIOSMediaReader", "GetOriginalIOSMediaReader ref",
       [](P& p) { return Failure(p.GetOriginalIOSMediaReader("ref")); }},
      {"IOSPlatform.LocalMediaItems", "LocalMediaItems c1",
       [](P& p) { return Failure(p.LocalMediaItems("c1")); }},
      {"IOSPlatform.TranscodeLivePhotoVideoH264AAC", "TranscodeLivePhotoVideoH264AAC ref /t 4",
       [](P& p) { return Failure(p.TranscodeLivePhotoVideoH264AAC("ref", "/t", 4)); }},
  });
}

TEST(MeasuringAndroidPlatform, TimesItsOwnOperations) {
  using P = AndroidPlatform;
  ExpectTimed<P, FakeAndroidHost>({
      {"Platform.Name", "Name", [](P& p) { return Failure(p.Name()); }},
      {"AndroidPlatform.FetchTranslationModel", "FetchTranslationModel de wifi",
       [](P& p) { return Failure(p.FetchTranslationModel("de", true)); }},
      {"AndroidPlatform.GetImageEmbedding", "GetImageEmbedding /a.jpg",
       [](P& p) { return Failure(p.GetImageEmbedding("/a.jpg")); }},
      {"AndroidPlatform.GetMediaBuckets", "GetMediaBuckets",
       [](P& p) { return Failure(p.GetMediaBuckets()); }},
      {"AndroidPlatform.GetMediaPermission", "GetMediaPermission",
       [](P& p) { return Failure(p.GetMediaPermission()); }},
      {"AndroidPlatform.GetOriginalFileDescriptor", "GetOriginalFileDescriptor ref",
       [](P& p) { return Failure(p.GetOriginalFileDescriptor("ref")); }},
      {"AndroidPlatform.GetTextEmbedding", "GetTextEmbedding cat",
       [](P& p) { return Failure(p.GetTextEmbedding("cat")); }},
      {"AndroidPlatform.LocalMediaItems", "LocalMediaItems c1",
       [](P& p) { return Failure(p.LocalMediaItems("c1")); }},
      {"AndroidPlatform.TranslateFromEnglish", "TranslateFromEnglish cat de",
       [](P& p) { return Failure(p.TranslateFromEnglish("cat", "de")); }},
      {"AndroidPlatform.TranslateToEnglish", "TranslateToEnglish Katze de",
       [](P& p) { return Failure(p.TranslateToEnglish("Katze", "de")); }},
  });
}

// Complements the tables, which look only at errors: here the values must come through. The system
// clock is used, as no duration is compared.
TEST(MeasuringPlatform, HandsBackWhatTheHostReturned) {
  const auto host = std::make_shared<FakeHost>();
  base::LogCapture log;
  MeasuringPlatform measured(host, log.logger());
  EXPECT_EQ(measured.GetOriginalImageDimensions("/a.jpg").value(), (Dimensions{4, 3}));
  EXPECT_EQ(measured.LocalMediaItem("/a.jpg").value().Size, 7);
  EXPECT_EQ(measured.GetVideoMetaData("/v.mp4").value().Name, "/v.mp4");
  EXPECT_EQ(measured.GetCurrenUTCOffsetMinutes().value(), 90);
  // A task is made, not run: its work is not timed.
  AsyncTaskPtr task = measured.ScaleMediaAll("/a.jpg", kSettings).value();
  // Counted after the task was made, so the start and end lines of ScaleMediaAll are already in;
  // running the task must add none.
  const size_t lines = log.Lines().size();
  ASSERT_TRUE(task->StartTask());
  EXPECT_EQ(task->Result(), "ran");
  EXPECT_EQ(log.Lines().size(), lines);
}

TEST(MeasuringPlatform, SomeOperationsPassWithoutTiming) {
  const auto host = std::make_shared<FakeIOSHost>();
  base::LogCapture log;
  const std::shared_ptr<Platform> decorated = NewMeasuringPlatform(host, log.logger());
  // Cast to the decorator class and not to IOSPlatform, because Delegate belongs to the decorator.
  auto& ios = dynamic_cast<MeasuringIOSPlatform&>(*decorated);
  EXPECT_EQ(ios.GetConnectionType(), "cellular");
  EXPECT_EQ(ios.Logger(), host->console);
  EXPECT_TRUE(ios.OcrAvailable());
  EXPECT_EQ(ios.Delegate(), std::static_pointer_cast<Platform>(host));
  // Delegate left no entry, as it returns the stored pointer without calling the host. The extra
  // parentheses keep the commas of the braces from splitting the macro's arguments.
  EXPECT_EQ(host->calls, (std::vector<std::string>{"GetConnectionType", "Logger", "OcrAvailable"}));
  EXPECT_TRUE(log.Lines().empty());

  AsyncDataTaskPtr task = ios.RunOnnxModel("facenet", {1, 2}, NewIntegerList({112, 112, 3}));
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(host->calls.back(), "RunOnnxModel facenet 2 3");
  // A single line: this operation has no end line and no duration.
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(
      log.Lines()[0].find("level=DEBUG msg=\"called Platform.RunOnnxModel\" modelName=facenet"),
      std::string::npos)
      << log.Lines()[0];
}

// The measured time is cut to whole milliseconds before it is compared: 200.9 ms counts as 200,
// which is not above 200 and stays DEBUG, while 250 ms gives the WARN line. The printed duration
// keeps its fraction.
TEST(MeasuringPlatform, SlowCallsAreWarnedAboutAboveTwoHundredWholeMilliseconds) {
  struct Case {
    base::Duration takes;
    const char* end;
  };
  for (const Case& c :
       {Case{base::milliseconds(250),
             "level=WARN msg=\"⏱️🐢 ✅ finished slowly\" name=Platform.Name duration=250ms"},
        Case{base::microseconds(200'900),
             "level=DEBUG msg=\"⏱️ ✅ finished\" name=Platform.Name duration=200.9ms"}}) {
    const auto host = std::make_shared<FakeHost>();
    host->takes = c.takes;
    base::LogCapture log;
    MeasuringPlatform measured(host, log.logger(), host->clock);
    ASSERT_TRUE(measured.Name());
    EXPECT_NE(log.Lines().back().find(c.end), std::string::npos) << log.Lines().back();
  }

  // Operations without a value have their own slow line.
  const auto ios = std::make_shared<FakeIOSHost>();
  ios->takes = base::milliseconds(300);
  base::LogCapture log;
  MeasuringIOSPlatform measured(ios, log.logger(), ios->clock);
  ASSERT_TRUE(measured.CopyOriginalToPath("ref", "/t"));
  // The wording differs from the value version, which has a turtle in it. The text is compared
  // only up to the name, without the duration.
  EXPECT_NE(
      log.Lines().back().find(
          "level=WARN msg=\"⏱️ ✅ finished slowly\" name=IOSPlatform.CopyOriginalToPath"),
      std::string::npos)
      << log.Lines().back();
}

TEST(NewMeasuringPlatform, PicksTheDecoratorOfTheHostsInterface) {
  base::LogCapture log;
  // The decorator from the factory is a temporary that lives to the end of the full expression, so
  // get() is valid while the cast and the comparison run.
  EXPECT_NE(dynamic_cast<MeasuringIOSPlatform*>(
                NewMeasuringPlatform(std::make_shared<FakeIOSHost>(), log.logger()).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<MeasuringAndroidPlatform*>(
                NewMeasuringPlatform(std::make_shared<FakeAndroidHost>(), log.logger()).get()),
            nullptr);
  const auto plain = std::make_shared<FakeHost>();
  const std::shared_ptr<Platform> decorated = NewMeasuringPlatform(plain, log.logger());
  // MeasuringIOSPlatform and MeasuringAndroidPlatform derive from other instantiations of
  // MeasuringHost, so this cast succeeds only for the plain decorator.
  const auto* measuring = dynamic_cast<MeasuringPlatform*>(decorated.get());
  ASSERT_NE(measuring, nullptr);
  EXPECT_EQ(measuring->Delegate(), std::static_pointer_cast<Platform>(plain));
}

}  // namespace
}  // namespace brendolax::platform
