/*
 * Exercises the desktop resizer along its whole chain: in-process rendering, then vipsthumbnail,
 * then ffmpeg. A fake vipsthumbnail writes down its runs, so that tests can tell which way an
 * image went, and an opener counts how often a source is opened. The tests without the fixture's
 * fake compare results with the real tools or run with them in reach. Others cover refused input,
 * members of archives, cancelling and parallel use. Images are drawn with a marked corner, by
 * which an output is known to be upright.
 */
#include "core/platform/resize/desktop_resizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>

#include "core/base/testing/log_capture.h"
#include "core/platform/readers/original_reader.h"
#include "core/platform/resize/testing/image_fixtures.h"
#include "core/platform/testing/fake_tools.h"
#include "core/platform/testing/zip_fixture.h"
#include "core/platform/tools/vips.h"
#include "core/utils/image/image_size.h"

namespace brendolax::platform {
namespace {

using testing::Corner;
using testing::FakeTools;
using vips::VImage;

// Opens sources as the desktop does, counting the opens.
class Opener final : public PlatformOriginalReader {
 public:
  // Counted before the open is tried, so failed opens count as well.
  base::Result<media::ReadCloserWithSizePtr> GetOriginalReader(const std::string& path) override {
    ++opens;
    return OpenOriginal(path);
  }
  // Atomic because one opener serves several threads in the parallel test.
  std::atomic<int> opens = 0;
};

// A fake vipsthumbnail that notes each run's arguments as one line of "vipsthumbnail.runs"
// and then runs `body` (sh).
void InstallVips(const FakeTools& tools, std::string_view body) {
  // In the script $0 is its own path, so the notes lie beside the tool. They are written before
  // the body runs, so a run that fails or is killed is counted too.
  tools.Install("vipsthumbnail", "echo \"$@\" >> \"$0.runs\"\n" + std::string(body));
}

// One line is one run. A tool that never ran has written no file, and the tests expect 0 then, so
// ReadFile has to give an empty text for it.
size_t ToolRuns(const FakeTools& tools) {
  const std::string text = base::testing::ReadFile(tools.PathOf("vipsthumbnail") + ".runs");
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

void ExpectWebP(const std::string& path, int width, int height) {
  const testing::WebPInfo info = testing::ReadWebPInfo(path);
  EXPECT_TRUE(info.webp) << path;
  EXPECT_EQ(info.width, width) << path;
  EXPECT_EQ(info.height, height) << path;
}

// A marked photo with fine detail over it, so that the scaling, the crop and the encoder
// all have work whose results could differ.
VImage DetailedPhoto(int width, int height) {
  // Band 0 of xyz holds each pixel's x and band 1 its y, so the pattern varies in both directions
  // and shifts a pixel by at most 18 levels either way.
  const VImage xyz = VImage::xyz(width, height);
  const VImage detail = ((xyz[0] * 0.7).sin() * (xyz[1] * 0.45).cos()) * 18;
  // The one-band detail is added to every band. The sum is floating point; the cast clips it to
  // 0..255, and the interpretation is set so that savers treat the result as ordinary sRGB.
  return (testing::MarkedPhoto(width, height) + detail)
      .cast(VIPS_FORMAT_UCHAR)
      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// The provider's upload set for an upright photo of this size.
ResizeSettingList UploadSet(const std::string& folder, int width, int height) {
  ResizeSettingList set;
  // The order matters to the tests, which take entry 0 as the large rendition, 1 as the one
  // bounded by height and 2 as the square. For an upright 400x600 photo the large one stays
  // 400x600 and the square is 250x250.
  for (const char* name : {"1920le", "250h", "150sq"}) {
    const auto size = utils::CalculateWidthHeight(width, height, name).value();
    set.Items.push_back({size.width, size.height, 85, folder + "/" + name + ".webp"});
  }
  return set;
}

std::optional<std::string> IccProfile(const VImage& image) {
  // An image without a profile gives nullopt, so two such images compare as equal, while one with
  // and one without do not.
  if (image.get_typeof(VIPS_META_ICC_NAME) == 0) return std::nullopt;
  size_t size = 0;
  const auto* data = static_cast<const char*>(image.get_blob(VIPS_META_ICC_NAME, &size));
  // The blob belongs to the image, so its bytes are copied; the length is passed because a profile
  // contains zero bytes.
  return std::string(data, size);
}

// Same size, same bands and colour profile, and every pixel within a step or two.
void ExpectSameImage(const std::string& ours, const std::string& tools) {
  SCOPED_TRACE(ours);
  const VImage a = VImage::new_from_file(ours.c_str());
  const VImage b = VImage::new_from_file(tools.c_str());
  // Checked before the pixels are subtracted: libvips would pad the smaller of two images with
  // zeros instead of refusing them.
  ASSERT_EQ(a.width(), b.width());
  ASSERT_EQ(a.height(), b.height());
  ASSERT_EQ(a.bands(), b.bands());
  EXPECT_EQ(IccProfile(a), IccProfile(b));
  // As int, a difference keeps its sign until abs. The maximum runs over all pixels and bands, so
  // a single value that is off by 3 fails the comparison.
  EXPECT_LE((a.cast(VIPS_FORMAT_INT) - b.cast(VIPS_FORMAT_INT)).abs().max(), 2.0);
}

// A resizer whose tool is a fake that by default writes nothing and succeeds.
class DesktopResizerTest : public ::testing::Test {
 protected:
  // The tool is installed in the body, when all members exist. It succeeds without writing
  // anything, so an output file found by a test was made in this process.
  DesktopResizerTest() { InstallVips(tools_, ""); }
  std::string File(const std::string& name) const { return dir_.File(name); }

  const FakeTools tools_;
  const testing::TempDir dir_;
  base::LogCapture log_;
  Opener opener_;
  // Declared last because it keeps a reference to opener_: members are destroyed in reverse order,
  // so the resizer goes first.
  DesktopResizer resizer_{log_.logger(), opener_};
};

// Renders each case twice into separate folders, in this process and by the real vipsthumbnail,
// and compares the files pair by pair. Size and marker are also checked against fixed
// expectations, since two results that were wrong in the same way would still match each other.
TEST(DesktopResizer, RendersInProcessWhatTheToolRendersForEveryPhotoFormat) {
  const testing::TempDir dir;
  const VImage photo = DetailedPhoto(600, 400);
  const auto file = [&](const char* name) { return dir.File(name); };
  // Where the red corner of the stored photo lands once it is upright.
  constexpr Corner kLands[] = {Corner::kTopLeft,     Corner::kTopRight,  Corner::kBottomRight,
                               Corner::kBottomLeft,  Corner::kTopLeft,   Corner::kTopRight,
                               Corner::kBottomRight, Corner::kBottomLeft};
  struct Case {
    std::string name;
    int orientation = 1;
    bool marked = true;             // the red corner still tells which way is up
    int width = 600, height = 400;  // as stored
  };
  std::vector<Case> cases;
  // A mirror, a turn and both: the tool turns every orientation by the same code, and
  // each of its runs costs a process start.
  for (const int orientation : {2, 6, 7}) {
    const std::string name = "o" + std::to_string(orientation) + ".jpg";
    testing::Save(photo, file(name.c_str()), orientation);
    cases.push_back({name, orientation});
  }
  testing::Save(photo, file("o6.png"), 6);
  testing::Save(photo, file("o8.tif"), 8);
  testing::Save(photo, file("o5.webp"), 5);
  cases.insert(cases.end(), {{"o6.png", 6}, {"o8.tif", 8}, {"o5.webp", 5}});
  // Only the source for the HEIC encoder; it is not a case of its own.
  testing::Save(photo, file("plain.jpg"));
  ASSERT_TRUE(testing::EncodeHeif(file("plain.jpg"), file("plain.heic")));
  testing::Save(photo, file("plain.gif"));
  // The alpha band is the x coordinate clipped to 8 bits: it rises from 0 to 255 over the first
  // 256 columns and stays opaque for the rest.
  testing::Save(DetailedPhoto(600, 400).bandjoin(VImage::xyz(600, 400)[0].cast(VIPS_FORMAT_UCHAR)),
                file("alpha.png"));
  testing::Save(photo.colourspace(VIPS_INTERPRETATION_B_W), file("grey.jpg"));
  testing::Save(photo.colourspace(VIPS_INTERPRETATION_RGB16), file("deep.png"));
  testing::Save(photo.colourspace(VIPS_INTERPRETATION_CMYK), file("cmyk.jpg"));
  // Wide-gamut pixels with their profile, which the tool keeps as they are.
  testing::Save(photo.icc_transform("p3", VImage::option()->set("input_profile", "srgb")),
                file("p3.jpg"));
  // Stored as 641x479 and turned by orientation 6, so its upright size is 479x641.
  testing::Save(DetailedPhoto(641, 479), file("odd.jpg"), 6);
  cases.insert(cases.end(), {{"plain.heic"},
                             {"plain.gif"},
                             {"deep.png"},
                             {"cmyk.jpg"},
                             {"p3.jpg"},
                             {"alpha.png", 1, false},
                             {"grey.jpg", 1, false},
                             // sides that do not divide evenly get the tool's rounding too
                             {"odd.jpg", 6, true, 641, 479}});

  struct Outputs {
    ResizeSettingList ours, tools;
  };
  std::vector<Outputs> outputs;
  for (const Case& c : cases) {
    // The settings are worked out for the upright photo. o6.jpg is stored as 600x400, so its set
    // is made for 400x600; without the swap the requested sizes would have the wrong shape.
    const bool swapped = c.orientation >= 5;
    const int width = swapped ? c.height : c.width, height = swapped ? c.width : c.height;
    outputs.push_back({UploadSet(file(("ours-" + c.name).c_str()), width, height),
                       UploadSet(file(("tool-" + c.name).c_str()), width, height)});
  }
  {
    // Any tool run would fail the render.
    const FakeTools no_tool;
    // This fake lives only inside the block, because the comparison runs after it need the real
    // tool.
    InstallVips(no_tool, "exit 1");
    base::LogCapture log;
    Opener opener;
    DesktopResizer resizer(log.logger(), opener);
    for (size_t i = 0; i < cases.size(); ++i) {
      const base::Result<> made =
          resizer.ResizeAll({}, file(cases[i].name.c_str()), outputs[i].ours);
      ASSERT_TRUE(made) << cases[i].name << ": " << made.error().Message();
    }
    // No run at all, not merely no failure: a fallback to the tool would make the comparison below
    // meaningless.
    EXPECT_EQ(ToolRuns(no_tool), 0u) << log.Text();
  }
  // The tool's runs, a few at a time: each is a process start of its own.
  std::atomic<size_t> next = 0;
  // Workers only count failures, and the test asserts on the count after joining them: a fatal
  // assertion inside a worker would leave that lambda, not the test.
  std::atomic<int> failed_runs = 0;
  std::vector<std::thread> runners;
  for (int t = 0; t < 4; ++t) {
    runners.emplace_back([&] {
      // Taking the number and raising it is one atomic step, so each case goes to exactly one
      // worker, and a worker stops at the first number past the end. The lists themselves are only
      // read from here on.
      for (size_t i; (i = next++) < cases.size();) {
        for (const ResizeSetting& s : outputs[i].tools.Items) {
          // Cropping follows the same rule as in the resizer: equal sides mean a square crop.
          if (!VIPSResize({}, file(cases[i].name.c_str()), s.Width, s.Height, s.Width == s.Height,
                          s.TargetPath, s.Quality)) {
            ++failed_runs;
          }
        }
      }
    });
  }
  for (std::thread& r : runners) r.join();
  ASSERT_EQ(failed_runs, 0);

  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const ResizeSettingList& ours = outputs[i].ours;
    for (size_t k = 0; k < ours.Size(); ++k) {
      ExpectSameImage(ours.Get(k).TargetPath, outputs[i].tools.Get(k).TargetPath);
    }
    const ResizeSetting& large = ours.Get(0);
    ExpectWebP(large.TargetPath, large.Width, large.Height);
    if (c.marked) {
      // The table starts at orientation 1, hence the subtraction. For o6.jpg it is entry 5, the
      // top right corner.
      EXPECT_EQ(testing::MarkerCorner(VImage::new_from_file(large.TargetPath.c_str())),
                kLands[c.orientation - 1])
          << "not upright";
    }
  }
}

TEST_F(DesktopResizerTest, LeavesToTheToolOnlyWhatItCannotDecode) {
  testing::Save(DetailedPhoto(120, 90), File("p.jpg"));
  // Images of loaders that are not the photo formats', and bytes of no image at all.
  testing::Save(DetailedPhoto(120, 90), File("scan.ppm"));
  testing::WriteBytes(File("notes.jpg"), {'h', 'e', 'l', 'l', 'o'});
  // The second target lies in a subfolder that the test does not create, so writing an output has
  // to make the folder first.
  const ResizeSettingList settings{
      {{120, 90, 85, File("web.webp")}, {60, 60, 85, File("sq/sq.webp")}}};

  ASSERT_TRUE(resizer_.ResizeAll({}, File("p.jpg"), settings));
  ExpectWebP(File("web.webp"), 120, 90);
  ExpectWebP(File("sq/sq.webp"), 60, 60);
  EXPECT_EQ(ToolRuns(tools_), 0u);
  EXPECT_NE(log_.Text().find("level=DEBUG msg=resizing uri=" + File("p.jpg") +
                             " format=jpg settings=\"[{120x90 Q=85 "),
            std::string::npos)
      << log_.Text();

  for (const char* name : {"scan.ppm", "notes.jpg"}) {
    SCOPED_TRACE(name);
    // The runs add up over the whole test, so each file is measured by the difference: two
    // settings make two runs, one each.
    const size_t before = ToolRuns(tools_);
    ASSERT_TRUE(resizer_.ResizeAll({}, File(name), settings));
    EXPECT_EQ(ToolRuns(tools_), before + 2);
  }
  // The warning carries the values of the first setting, at which rendering failed; from there the
  // whole list goes to the tool.
  EXPECT_NE(log_.Text().find("level=WARN msg=\"in-process resize failed, using vipsthumbnail "
                             "instead\" uri=" +
                             File("scan.ppm") + " width=120 height=90 target=" + File("web.webp") +
                             " err=\"ppmload is not a photo loader\""),
            std::string::npos)
      << log_.Text();

  // When the tool fails too, ffmpeg has the last word (here it is missing).
  InstallVips(tools_, "echo 'VipsForeignLoad: not a known file format' >&2; exit 1");
  // The fake's message does not say that the source is missing. With such words the resizer would
  // return at once and never try ffmpeg.
  const base::Result<> both = resizer_.ResizeAll({}, File("notes.jpg"), settings);
  ASSERT_FALSE(both);
  EXPECT_TRUE(both.error().Message().starts_with("couldn't decode image " + File("notes.jpg") +
                                                 ": no decoder reads it: "))
      << both.error().Message();
  EXPECT_NE(log_.Text().find("level=WARN msg=\"vipsthumbnail failed too, using ffmpeg instead\" "
                             "uri=" +
                             File("notes.jpg")),
            std::string::npos)
      << log_.Text();
}

// With the real tools: a camera file whose scan is damaged in a way libjpeg refuses is
// rendered by ffmpeg, upright; a file no decoder reads fails with each one's reason.
TEST(DesktopResizer, APhotoOnlyFFmpegReadsGetsItsRenditionsFromIt) {
  const testing::TempDir dir;
  // The bracketed part is a libvips save option that makes a progressive JPEG. It is not part of
  // the name on disk, which is why the file is read back as whole.jpg.
  testing::Save(DetailedPhoto(600, 400), dir.File("whole.jpg[interlace]"), 6);
  testing::WriteBytes(dir.File("damaged.jpg"),
                      testing::DamageScan(testing::ReadBytes(dir.File("whole.jpg"))));
  // The photo is stored as 600x400 with orientation 6, so the set is made for its upright 400x600.
  const ResizeSettingList settings = UploadSet(dir.File("out"), 400, 600);
  // It is what it should be: libvips refuses it, in this process and in the tool.
  const ResizeSetting& large = settings.Get(0);
  ASSERT_FALSE(VIPSResize({}, dir.File("damaged.jpg"), large.Width, large.Height, false,
                          dir.File("tool.webp"), 85));
  base::LogCapture log;
  Opener opener;
  DesktopResizer resizer(log.logger(), opener);

  const base::Result<> made = resizer.ResizeAll({}, dir.File("damaged.jpg"), settings);
  ASSERT_TRUE(made) << made.error().Message();
  EXPECT_NE(log.Text().find("msg=\"in-process resize failed, using vipsthumbnail instead\""),
            std::string::npos)
      << log.Text();
  // The size alone would not prove the turn, since the target was asked for upright; the marker
  // check further down does that.
  ExpectWebP(large.TargetPath, 400, 600);
  ExpectWebP(settings.Get(1).TargetPath, 166, 249);  // as vipsthumbnail fits it
  ExpectWebP(settings.Get(2).TargetPath, 250, 250);
  EXPECT_EQ(testing::MarkerCorner(VImage::new_from_file(large.TargetPath.c_str())),
            Corner::kTopRight)
      << "not upright";

  testing::WriteBytes(dir.File("notes.jpg"), {'h', 'e', 'l', 'l', 'o'});
  const base::Result<> refused = resizer.ResizeAll({}, dir.File("notes.jpg"), settings);
  ASSERT_FALSE(refused);
  const std::string& why = refused.error().Message();
  // The reasons stand in the order in which the decoders were tried, separated by semicolons: this
  // process, vipsthumbnail, then ffmpeg, which is looked for separately.
  EXPECT_TRUE(why.starts_with("couldn't decode image " + dir.File("notes.jpg") +
                              ": no decoder reads it: not an image libvips can load; "
                              "could not resize with vipsthumbnail "))
      << why;
  EXPECT_NE(why.find("; could not resize with ffmpeg " + dir.File("notes.jpg")), std::string::npos)
      << why;
}

// WebP holds at most 16383 pixels a side: the upload set of the widest and tallest valid
// photos stays within it.
TEST(DesktopResizer, TheUploadSetOfAnExtremePanoramaFitsWebP) {
  const testing::TempDir dir;
  base::LogCapture log;
  Opener opener;
  DesktopResizer resizer(log.logger(), opener);
  // A side of 60000 fits in a JPEG, which allows up to 65535, but not in WebP. Shrinking it in
  // proportion to 16383 would leave about 0.27 of the one-pixel side, so that side must also be
  // kept from becoming 0.
  for (const auto& [width, height] : {std::pair{60000, 1}, std::pair{1, 60000}}) {
    const std::string name = std::to_string(width) + "x" + std::to_string(height);
    SCOPED_TRACE(name);
    testing::Save(VImage::black(width, height, VImage::option()->set("bands", 3)),
                  dir.File(name + ".jpg"));
    const ResizeSettingList settings = UploadSet(dir.File(name), width, height);
    const base::Result<> made = resizer.ResizeAll({}, dir.File(name + ".jpg"), settings);
    ASSERT_TRUE(made) << made.error().Message();
    for (const ResizeSetting& s : settings.Items) {
      // The header of each written file is read, so the limit is checked on the real output and
      // not on the requested size.
      const testing::WebPInfo info = testing::ReadWebPInfo(s.TargetPath);
      EXPECT_TRUE(info.webp) << s.TargetPath;
      EXPECT_LE(info.width, 16383) << s.TargetPath;
      EXPECT_LE(info.height, 16383) << s.TargetPath;
    }
  }
}

TEST_F(DesktopResizerTest, RefusesListsWithoutWorkAndSourcesThatAreGone) {
  testing::Save(DetailedPhoto(40, 30), File("p.jpg"));

  // An empty list is refused before the source is opened.
  const base::Result<> empty = resizer_.ResizeAll({}, File("p.jpg"), {});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Message(), "no resize settings provided");
  // The call is logged before its list is checked, so even a refused one leaves its debug line,
  // here as the last line.
  EXPECT_NE(log_.Lines().back().find("msg=resizing uri=" + File("p.jpg")), std::string::npos);

  const base::Result<> sizeless = resizer_.ResizeAll(
      {}, File("p.jpg"),
      ResizeSettingList{{{20, 15, 85, File("a.webp")}, {0, 0, 85, File("b.webp")}}});
  ASSERT_FALSE(sizeless);
  EXPECT_EQ(sizeless.error().Message(), "no size to scale to: 0x0");
  // The first setting was valid, yet it left no file: all sizes are checked before any output is
  // made, so a bad entry late in the list leaves nothing half done.
  EXPECT_FALSE(std::filesystem::exists(File("a.webp")));

  const base::Result<> gone =
      resizer_.ResizeAll({}, File("gone.jpg"), ResizeSettingList{{{20, 15, 85, File("c.webp")}}});
  ASSERT_FALSE(gone);
  EXPECT_TRUE(
      gone.error().Message().starts_with("couldn't get original reader for " + File("gone.jpg")))
      << gone.error().Message();
  // None of the three calls reached the tool. A source that cannot be opened ends the call before
  // rendering, so the fallback is not tried for it.
  EXPECT_EQ(ToolRuns(tools_), 0u);
}

TEST_F(DesktopResizerTest, MembersOfArchivesAreRenderedInProcessOnly) {
  testing::Save(DetailedPhoto(300, 200), File("p.jpg"), 6);
  const std::vector<uint8_t> jpeg = testing::ReadBytes(File("p.jpg"));
  // A member is addressed by the archive's path, a slash and its name inside, as in
  // takeout.zip/Photos/p.jpg.
  testing::WriteZip(File("takeout.zip"), {{"Photos/p.jpg", std::string(jpeg.begin(), jpeg.end())},
                                          {"Photos/notes.jpg", "hello"}});
  // The member is stored as 300x200 with orientation 6, so upright it is 200x300.
  const ResizeSettingList settings{
      {{200, 300, 85, File("o.webp")}, {100, 100, 85, File("sq.webp")}}};
  ASSERT_TRUE(resizer_.ResizeAll({}, File("takeout.zip/Photos/p.jpg"), settings));
  ExpectWebP(File("o.webp"), 200, 300);
  ExpectWebP(File("sq.webp"), 100, 100);
  EXPECT_EQ(opener_.opens, 1);  // one read of the member serves every setting

  // For a member the failure of the in-process decoder is final. The fake tool would have reported
  // success, so a wrong fallback would turn this error into a success.
  const base::Result<> text =
      resizer_.ResizeAll({}, File("takeout.zip/Photos/notes.jpg"), settings);
  ASSERT_FALSE(text);
  EXPECT_TRUE(text.error().Message().starts_with("couldn't decode image " +
                                                 File("takeout.zip/Photos/notes.jpg")))
      << text.error().Message();
  EXPECT_EQ(ToolRuns(tools_), 0u);
}

TEST_F(DesktopResizerTest, CancellingTheToolsRunReturnsTheContextsError) {
  // Only the second setting's target contains "last", so the first run ends at once and the second
  // reports ready and sleeps. With exec the sleep takes the place of the shell, so killing the
  // tool's process ends the sleep too.
  InstallVips(tools_, "case \"$*\" in *last*) " + std::string(FakeTools::kReady) +
                          "; exec sleep 30;; esac");
  // A format that this process does not decode, so that the work goes to the tool.
  testing::Save(DetailedPhoto(40, 30), File("scan.ppm"));
  const ResizeSettingList settings{
      {{20, 15, 85, File("first.webp")}, {10, 10, 85, File("last.webp")}}};
  base::CancellableContext c = base::WithCancel(base::Context::Background());
  base::Result<> r;
  std::thread run([&] { r = resizer_.ResizeAll(c.ctx, File("scan.ppm"), settings); });
  // Kept and asserted only after the join: leaving the test with a running thread would end the
  // whole program. Cancelling in either case also makes sure that the join does not wait for the
  // full sleep.
  const bool ready = tools_.WaitUntilReady("vipsthumbnail");
  c.cancel();
  run.join();
  ASSERT_TRUE(ready);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(base::ErrCanceled()));
  // The killed run fails with an error of its own, but the context is asked first, so the caller
  // learns of the cancelling and is not told that the file is bad.
  EXPECT_EQ(r.error().Message(), "context canceled");

  // An ended context does no work at all.
  const base::Result<> after = resizer_.ResizeAll(c.ctx, File("scan.ppm"), settings);
  EXPECT_TRUE(after.error().Is(base::ErrCanceled()));
  // Still the two runs from before, one per setting; the call made with the ended context added
  // none.
  EXPECT_EQ(ToolRuns(tools_), 2u);
}

TEST_F(DesktopResizerTest, RendersManyPhotosAtOnce) {
  testing::Save(DetailedPhoto(320, 240), File("p.jpg"), 6);
  std::vector<std::thread> threads;
  std::atomic<int> done = 0;
  for (int i = 0; i < 4; ++i) {
    // The number is captured by value, since the loop goes on changing its variable while the
    // threads run; everything else is shared on purpose.
    threads.emplace_back([&, i] {
      const std::string out = File("o" + std::to_string(i) + ".webp");
      // Upright the photo is 240x320, so 120x160 is exactly half of it.
      if (resizer_.ResizeAll({}, File("p.jpg"), ResizeSettingList{{{120, 160, 85, out}}})) ++done;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(done, 4);
  // Success alone would prove little, as the fake tool succeeds without writing. The files show
  // that all four were rendered in this process, each to its own target.
  for (int i = 0; i < 4; ++i) ExpectWebP(File("o" + std::to_string(i) + ".webp"), 120, 160);
}

}  // namespace
}  // namespace brendolax::platform
