#include "core/platform/resize/desktop_resizer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "core/base/testing/log_capture.h"
#include "core/platform/readers/original_reader.h"
#include "core/platform/resize/testing/image_fixtures.h"
#include "core/platform/testing/fake_tools.h"
#include "core/platform/testing/zip_fixture.h"

namespace brendolax::platform {
namespace {

using testing::FakeTools;

constexpr const char* kAllFormats =
    "PNG load/save with libpng: true\n"
    "HEIC/AVIF load/save with libheif: true\n"
    "JPEG load/save with libjpeg: true\n"
    "WebP load/save with libwebp: true";

// A fake vipsthumbnail that answers the probe with `config` and runs `resize` (sh) for
// every other call, after appending its arguments as one line to "vipsthumbnail.runs".
void InstallVips(const FakeTools& tools, std::string_view config, std::string_view resize) {
  tools.Install("vipsthumbnail",
                "case \"$1\" in\n"
                "  --version) echo 'vips-8.14.1' ;;\n"
                "  --vips-config) printf '%s\\n' '" +
                    std::string(config) +
                    "' ;;\n"
                    "  *) echo \"$@\" >> \"$0.runs\"\n" +
                    std::string(resize) +
                    " ;;\n"
                    "esac");
}

// The resize runs of the fake, one line each.
std::vector<std::string> Runs(const FakeTools& tools) {
  std::vector<std::string> lines;
  const std::string text = base::testing::ReadFile(tools.PathOf("vipsthumbnail") + ".runs");
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(FakeTools::AsTargets(text.substr(start, end - start)));
  }
  return lines;
}

// Opens sources as the desktop does, or fails every open when `refuse` is set, which
// shows that a call took the in-process path without any image to decode.
class Opener final : public PlatformOriginalReader {
 public:
  explicit Opener(bool refuse = false) : refuse_(refuse) {}
  base::Result<media::ReadCloserWithSizePtr> GetOriginalReader(const std::string& path) override {
    ++opens;
    if (refuse_) return base::Error("refused");
    return OpenOriginal(path);
  }
  std::atomic<int> opens = 0;

 private:
  bool refuse_;
};

bool TookInProcessPath(const base::Result<>& r) {
  return !r && r.error().Message().starts_with("couldn't get original reader for ");
}

void ExpectWebP(const std::string& path, int width, int height) {
  const testing::WebPInfo info = testing::ReadWebPInfo(path);
  EXPECT_TRUE(info.webp) << path;
  EXPECT_EQ(info.width, width) << path;
  EXPECT_EQ(info.height, height) << path;
}

TEST(NewDesktopResizer, TheProbeDecidesWhichTypesTakeTheInProcessPath) {
  struct Case {
    const char* name;
    const char* script;  // empty: no tool at all
    const char* log;
    std::map<std::string, bool> in_process;  // file name -> in-process path
  };
  const std::string all_but_heic =
      "case \"$1\" in --vips-config) echo 'JPEG load/save with libjpeg: true'; "
      "echo 'WebP load/save with libwebp: true'; echo 'PNG load/save with libpng: true';; esac";
  const std::string config_fails = "case \"$1\" in --vips-config) exit 2;; esac";
  const std::string no_formats = "case \"$1\" in --vips-config) echo 'nothing';; esac";
  const std::string no_webp =
      "case \"$1\" in --vips-config) echo 'JPEG load/save with libjpeg: true';; esac";
  const Case cases[] = {
      {"missing",
       "",
       "level=INFO msg=\"vipsthumbnail not available, always using fallback \" stdout=\"\" "
       "stderr=\"\" err=\"fork/exec ",
       {{"a.jpg", true}}},
      {"config_fails",
       config_fails.c_str(),
       "level=WARN msg=\"could not get supported formats from vipsthumbnail, always using "
       "fallback could not get supported formats: exit status 2",
       {{"a.jpg", true}}},
      {"no_formats",
       no_formats.c_str(),
       "level=WARN msg=\"vipsthumbnail does not support any formats, always using fallback\"",
       {{"a.jpg", true}}},
      {"all_but_heic",
       all_but_heic.c_str(),
       "level=INFO msg=\"vipsthumbnail available\" version=\"\" "
       "supported_formats=\"png, jpeg, webp\"",
       {{"a.heic", true}, {"b.HEIF", true}, {"c.jpg", false}, {"d.webp", false}}},
      {"no_webp",
       no_webp.c_str(),
       "supported_formats=jpeg",
       {{"a.webp", true}, {"b.heic", true}, {"c.JPG", false}, {"d", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FakeTools tools;
    if (*c.script) tools.Install("vipsthumbnail", c.script);
    base::LogCapture log;
    Opener refusing(/*refuse=*/true);
    const auto resizer = NewDesktopResizer({}, log.logger(), refusing);
    EXPECT_NE(log.Text().find(c.log), std::string::npos) << log.Text();
    for (const auto& [file, in_process] : c.in_process) {
      const ResizeSettingList settings{{{250, 250, 85, tools.folder().Join("out.webp")}}};
      const base::Result<> r = resizer->ResizeAll({}, "/photos/" + file, settings);
      EXPECT_EQ(TookInProcessPath(r), in_process) << file;
      if (!in_process) {
        EXPECT_TRUE(r) << file;
      }
    }
  }
}

TEST(DesktopResizer, TheToolGetsSizesAndQualityAsGiven) {
  const FakeTools tools;
  InstallVips(tools, kAllFormats, "");
  base::LogCapture log;
  Opener opener;
  const auto resizer = NewDesktopResizer({}, log.logger(), opener);
  const std::string a = tools.folder().Join("a.webp"), b = tools.folder().Join("b.webp"),
                    c = tools.folder().Join("c.webp");
  // A square is cropped whatever its size, 0 × 0 included.
  ASSERT_TRUE(resizer->ResizeAll(
      {}, "/in/p.jpg",
      ResizeSettingList{{{1920, 1440, -5, a}, {0, 0, 150, b}, {150, 150, 85, c}}}));
  EXPECT_EQ(Runs(tools), (std::vector<std::string>{
                             "/in/p.jpg -s 1920x1440 -o " + a + "[Q=-5]",
                             "/in/p.jpg --smartcrop attention -s x -o " + b + "[Q=150]",
                             "/in/p.jpg --smartcrop attention -s 150x150 -o " + c + "[Q=85]"}));
  EXPECT_EQ(opener.opens, 0);
  EXPECT_NE(
      log.Text().find("level=DEBUG msg=resizing uri=/in/p.jpg format=jpg settings=\"[{1920x1440 "
                      "Q=-5 " +
                      a + "} "),
      std::string::npos);
  EXPECT_NE(log.Text().find("\"vips available\"=true useVIPSFallbackForFileType=false"),
            std::string::npos)
      << log.Text();

  const base::Result<> empty = resizer->ResizeAll({}, "/in/p.jpg", {});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Message(), "no resize settings provided");
  EXPECT_NE(log.Lines().back().find("msg=resizing uri=/in/p.jpg"), std::string::npos);
}

TEST(DesktopResizer, AFailedToolRunSendsTheTypeInProcessForGood) {
  const FakeTools tools;
  InstallVips(tools, kAllFormats,
              "case \"$1\" in *.jpg) echo 'VipsJpeg: Premature end of input file' >&2; exit 1;; "
              "esac");
  const testing::TempDir dir;
  const std::string jpg = dir.File("p.jpg"), png = dir.File("p.png");
  testing::Save(testing::MarkedPhoto(400, 300), jpg);
  base::LogCapture log;
  Opener opener;
  const auto resizer = NewDesktopResizer({}, log.logger(), opener);
  const ResizeSettingList settings{
      {{200, 150, 85, dir.File("web.webp")}, {100, 100, 85, dir.File("sq/sq.webp")}}};

  ASSERT_TRUE(resizer->ResizeAll({}, jpg, settings));
  ExpectWebP(dir.File("web.webp"), 200, 150);
  ExpectWebP(dir.File("sq/sq.webp"), 100, 100);
  EXPECT_EQ(Runs(tools).size(), 1u);
  EXPECT_NE(log.Text().find("uri=" + jpg + " width=200 height=150 target=" + dir.File("web.webp") +
                            " err=\"could not resize with vipsthumbnail " + jpg),
            std::string::npos)
      << log.Text();

  ASSERT_TRUE(resizer->ResizeAll({}, jpg, settings));  // straight in-process this time
  EXPECT_EQ(Runs(tools).size(), 1u);
  EXPECT_EQ(opener.opens, 2);
  ASSERT_TRUE(resizer->ResizeAll({}, png, settings));  // other types keep the tool
  EXPECT_EQ(Runs(tools).size(), 3u);
}

TEST(DesktopResizer, OnlyTheToolsOwnWordsForAMissingSourceStopTheFallback) {
  struct Case {
    const char* stderr_text;
    bool missing;
  };
  for (const Case& c : {Case{"VipsForeignLoad: file \"/gone.jpg\" does not exist", true},
                        Case{"open: No such file or directory", true},
                        Case{"open: no such file or directory", false}}) {
    SCOPED_TRACE(c.stderr_text);
    const FakeTools tools;
    InstallVips(tools, kAllFormats, "echo '" + std::string(c.stderr_text) + "' >&2; exit 1");
    base::LogCapture log;
    Opener refusing(/*refuse=*/true);
    const auto resizer = NewDesktopResizer({}, log.logger(), refusing);
    const ResizeSettingList settings{{{250, 250, 85, tools.folder().Join("o.webp")}}};
    const base::Result<> first = resizer->ResizeAll({}, "/gone.jpg", settings);
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().Message().starts_with(
                  "couldn't resize non-existing file: /gone.jpg: could not resize with "
                  "vipsthumbnail /gone.jpg: exit status 1"),
              c.missing)
        << first.error().Message();
    EXPECT_EQ(TookInProcessPath(first), !c.missing);
    // A missing source leaves the type with the tool.
    EXPECT_EQ(TookInProcessPath(resizer->ResizeAll({}, "/gone.jpg", settings)), !c.missing);
  }
}

TEST(DesktopResizer, CancellingTheLastToolRunReturnsTheContextsErrorWithoutFallback) {
  const FakeTools tools;
  InstallVips(
      tools, kAllFormats,
      "case \"$*\" in *last*) " + std::string(FakeTools::kReady) + "; exec sleep 30;; esac");
  base::LogCapture log;
  Opener opener;
  const auto resizer = NewDesktopResizer({}, log.logger(), opener);
  const ResizeSettingList settings{{{200, 150, 85, tools.folder().Join("first.webp")},
                                    {100, 100, 85, tools.folder().Join("last.webp")}}};
  base::CancellableContext c = base::WithCancel(base::Context::Background());
  base::Result<> r;
  std::thread run([&] { r = resizer->ResizeAll(c.ctx, "/in/p.jpg", settings); });
  const bool ready = tools.WaitUntilReady("vipsthumbnail");
  c.cancel();
  run.join();
  ASSERT_TRUE(ready);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(base::ErrCanceled()));
  EXPECT_EQ(r.error().Message(), "context canceled");
  EXPECT_EQ(opener.opens, 0);
  EXPECT_EQ(log.Text().find("level=WARN"), std::string::npos);

  // An ended context starts no tool at all.
  const base::Result<> after = resizer->ResizeAll(c.ctx, "/in/p.jpg", settings);
  ASSERT_FALSE(after);
  EXPECT_TRUE(after.error().Is(base::ErrCanceled()));
  EXPECT_EQ(Runs(tools).size(), 2u);
}

TEST(DesktopResizer, AMemberOfAZipArchiveIsScaledInProcessAlthoughTheToolServes) {
  const FakeTools tools;
  InstallVips(tools, kAllFormats, "");
  const testing::TempDir dir;
  testing::Save(testing::MarkedPhoto(300, 200), dir.File("p.jpg"));
  const std::vector<uint8_t> jpeg = testing::ReadBytes(dir.File("p.jpg"));
  testing::WriteZip(dir.File("takeout.zip"),
                    {{"Photos/p.jpg", std::string(jpeg.begin(), jpeg.end())}});
  base::LogCapture log;
  Opener opener;
  const auto resizer = NewDesktopResizer({}, log.logger(), opener);
  ASSERT_TRUE(resizer->ResizeAll({}, dir.File("takeout.zip/Photos/p.jpg"),
                                 ResizeSettingList{{{150, 100, 85, dir.File("o.webp")}}}));
  ExpectWebP(dir.File("o.webp"), 150, 100);
  EXPECT_TRUE(Runs(tools).empty());
  EXPECT_EQ(opener.opens, 1);
}

TEST(DesktopResizer, ConcurrentFailuresOnOneTypeAllEndInProcess) {
  const FakeTools tools;
  InstallVips(tools, kAllFormats, "echo 'VipsJpeg: bad' >&2; exit 1");
  const testing::TempDir dir;
  testing::Save(testing::MarkedPhoto(120, 90), dir.File("p.jpg"));
  base::LogCapture log;
  Opener opener;
  const auto resizer = NewDesktopResizer({}, log.logger(), opener);
  std::vector<std::thread> threads;
  std::atomic<int> done = 0;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      const std::string out = dir.File("o" + std::to_string(i) + ".webp");
      if (resizer->ResizeAll({}, dir.File("p.jpg"), ResizeSettingList{{{60, 45, 85, out}}})) ++done;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(done, 4);
  for (int i = 0; i < 4; ++i) ExpectWebP(dir.File("o" + std::to_string(i) + ".webp"), 60, 45);
}

}  // namespace
}  // namespace brendolax::platform
