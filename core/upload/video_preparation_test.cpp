// What a video becomes before its upload: the web rendition's settings, its segments, and
// the imported file cut into as many parts.
#include "core/upload/video_preparation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/platform/testing/fake_host.h"
#include "core/upload/testing/memory_source.h"
#include "core/upload/testing/upload_fixture.h"

namespace brendolax::upload {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

TEST(EncodingSettingsTest, TheRenditionKeepsWithin1920AndCapsItsRate) {
  struct Case {
    int64_t bits_per_second;
    double fps;
    int width, height;
    double mbps, out_fps;
    int out_width, out_height;
  };
  // A rate of 0 takes the 4 Mbit/s cap and 30 fps, although that source says 60. A megabit counts
  // 1048576 bits: 10,000,000 is 9.54, three quarters of it 7.15, so the cap wins, while 3,000,000
  // ends at 2.15 and keeps its 60 fps. The bound of 1920 holds for the longer side, so 1080x1920
  // stays as it is; 1921x1081 scales to 1920x1080.4, and the height ends at the even 1080.
  const Case cases[] = {
      {0, 60, 3840, 2160, 4.0, 30, 1920, 1080},
      {10'000'000, 25, 4000, 3000, 4.0, 30, 1920, 1440},
      {3'000'000, 60, 1280, 720, 3'000'000 / 1048576.0 * 0.75, 60, 1280, 720},
      {1'000'000, 30, 1080, 1920, 1'000'000 / 1048576.0 * 0.75, 30, 1080, 1920},
      {1'000'000, 30, 1921, 1081, 1'000'000 / 1048576.0 * 0.75, 30, 1920, 1080},
  };
  for (const Case& c : cases) {
    const platform::VideoMetaData video{.BitsPerSecond = c.bits_per_second, .Fps = c.fps};
    auto settings = CalculateEncodingSettings(&video, c.width, c.height);
    ASSERT_TRUE(settings);
    ASSERT_EQ(settings->size(), 1u);
    const platform::EncodingSettings& s = settings->at("1920le");
    EXPECT_EQ(s.Codec, "h264");
    EXPECT_DOUBLE_EQ(s.Mbps, c.mbps) << c.bits_per_second;
    EXPECT_DOUBLE_EQ(s.Fps, c.out_fps) << c.bits_per_second;
    EXPECT_EQ(s.Width, c.out_width) << c.width;
    EXPECT_EQ(s.Height, c.out_height) << c.height;
  }
  // Without metadata the result is the same as for a rate of 0: the cap and 30 fps.
  auto without = CalculateEncodingSettings(nullptr, 640, 480);
  EXPECT_DOUBLE_EQ(without->at("1920le").Mbps, 4.0);
  EXPECT_DOUBLE_EQ(without->at("1920le").Fps, 30.0);
}

// The transcoder takes whole megabits, at least one.
TEST(PrepareHlsTest, TheTranscoderGetsWholeMegabitsAndAnEmptyOutputFails) {
  // The two fractions are what sources of 3,000,000 and 1,000,000 bits per second yield after the
  // three-quarters rule. Cutting 0.715 to a whole number would ask for 0 megabits, hence the floor
  // of one.
  const std::pair<double, int> cases[] = {{4.0, 4}, {2.146, 2}, {0.715, 1}};
  base::testing::TempFolder folder;
  base::LogCapture log;
  platform::testing::FakeHost host(folder.path());
  host.render_empty = true;
  const db::Medium medium{.local_reference = folder.Write("v.mp4", "video")};
  for (const auto& [mbps, megabits] : cases) {
    const EncodingSettingsMap settings = {{"1920le", {"h264", mbps, 30, 64, 48}}};
    auto chunks = PrepareHLS(base::Context(), log.logger(), medium, folder.path(), settings, host);
    ASSERT_FALSE(chunks);
    // Compared in full, path included, so a change of wording or of the rendition's place in the
    // work directory shows here.
    EXPECT_EQ(chunks.error().Message(),
              "could not write intermediateFile, due to some trascoding error, file must not be "
              "empty the file is empty: " +
                  folder.Join("1920le/video.mp4"));
    // The host is shared by all turns of the loop, so the last recorded call is the one for this
    // pair.
    EXPECT_EQ(host.Calls().back().settings[0].Quality, megabits) << mbps;
  }
}

// The parts lie on disk unsealed, so joining them in list order must give back the source byte for
// byte.
std::string Concatenated(const std::vector<api::Segment>& parts) {
  std::string all;
  for (const api::Segment& part : parts) all += base::testing::ReadFile(part.path);
  return all;
}

TEST(SplitFileTest, PartsCoverTheFileOneByteLongerThanAnEvenShare) {
  base::testing::TempFolder folder;
  base::LogCapture log;
  std::string content(1'000'000, '\0');
  // The pattern repeats every 251 bytes, which does not divide the part size of 200,001, so
  // swapped or shifted parts would not compare equal.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 251);
  testing::MemorySource source(content);
  auto parts = SplitFile(log.logger(), source, 1'000'000, folder.path(), 5, 10.0);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    // A part holds 1,000,000 / 5 + 1 = 200,001 bytes; four of them take 800,004 and leave 199,996
    // for the last. The listed size is the sealed one, 28 bytes more than the file on disk. The
    // duration is an even share in milliseconds, 10 s / 5 = 2000, for the shorter last part too.
    EXPECT_EQ((*parts)[i].size, (i < 4 ? 200'001 : 199'996) + 28) << i;
    EXPECT_EQ((*parts)[i].duration, 2000);
    EXPECT_EQ((*parts)[i].path, folder.Join("seg000" + std::to_string(i) + ".m4s"));
  }
  EXPECT_EQ(Concatenated(*parts), content);
}

// Six bytes in three parts of three: the file ends with the second part, and a third,
// empty one could never be sealed.
TEST(SplitFileTest, AFileEndingAtAPartsEndGetsNoEmptyPart) {
  base::testing::TempFolder folder;
  base::LogCapture log;
  testing::MemorySource source("abcdef");
  auto parts = SplitFile(log.logger(), source, 6, folder.path(), 3, 3.0);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 2u);
  EXPECT_EQ(Concatenated(*parts), "abcdef");
  // The list alone would not show a third file that was created and then left out of it.
  EXPECT_FALSE(fs::exists(folder.Join("seg0002.m4s")));
}

TEST(PrepareVideoTest, TheImportedFileIsCutIntoAsManyPartsAsTheRenditionHasSegments) {
  testing::UploadFixture f;
  const std::string path = f.media_dir() + "/walk.mp4";
  ASSERT_TRUE(testing::MakeVideo(path, 3, 320, 240));
  const int64_t id = f.AddWaiting(path, 1);
  ASSERT_TRUE(f.Import(id));
  // Read after the import, since PrepareVideo takes size, rate and duration from the medium's
  // metadata record.
  const db::Medium medium = f.Row(id);
  auto source = f.service().PrepareUploadSource(id, path);
  ASSERT_TRUE(source);
  base::testing::TempFolder work;
  auto prepared = PrepareVideo(base::Context(), f.log().logger(), medium, work.path(), f.platform(),
                               source->Reader());
  ASSERT_TRUE(prepared) << prepared.error().Message();

  const std::vector<api::Segment>& web = prepared->chunks.at("1920le");
  const std::vector<api::Segment>& orig = prepared->chunks.at("orig");
  ASSERT_GE(web.size(), 2u) << "an initialisation segment and media segments";
  // The number of raw parts follows the rendition's segment count, the initialisation segment
  // included.
  EXPECT_EQ(orig.size(), web.size());
  EXPECT_EQ(web[0].path, work.Join("1920le_0000.mp4"));
  EXPECT_EQ(web[0].duration, 0);
  EXPECT_EQ(web[1].path, work.Join("1920le_0001.m4s"));
  // The file itself stays plain; only the listed size counts the 28 bytes that sealing adds.
  EXPECT_EQ(web[0].size, static_cast<int64_t>(fs::file_size(web[0].path)) + 28);
  EXPECT_EQ(orig[0].path, work.Join("orig/seg0000.m4s"));
  EXPECT_EQ(Concatenated(orig), base::testing::ReadFile(path));
  EXPECT_TRUE(fs::exists(work.Join("1920le/video.mp4")));
}

}  // namespace
}  // namespace brendolax::upload
