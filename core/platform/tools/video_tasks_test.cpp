/*
 * Checks the transcode and preview tasks against a fake ffmpeg, a shell script installed for each
 * case. Some tests compare the exact arguments the script received; others let it write output or
 * fail, then look at which files remain. They share a fixture whose tools folder holds the inputs,
 * the targets and the cache. A task does its work only in StartTask, so the tests tell apart what
 * exists after the call, after the run and after the task is gone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "core/base/testing/log_capture.h"
#include "core/platform/testing/fake_tools.h"
#include "core/platform/testing/zip_fixture.h"
#include "core/platform/tools/preview.h"
#include "core/platform/tools/transcode.h"

namespace brendolax::platform {
namespace {

using Args = std::vector<std::string>;

class VideoTasksTest : public ::testing::Test {
 protected:
  // The empty script ends with success and writes nothing, which is enough for tests that look
  // only at arguments.
  VideoTasksTest() : desktop_(log_.logger(), tools_.folder().Join("cache")) {
    tools_.Install("ffmpeg", "");
  }
  std::string Path(const std::string& name) const { return tools_.folder().Join(name); }
  // What the cache folder holds besides nothing.
  std::vector<std::string> CacheEntries() const {
    std::vector<std::string> names;
    std::error_code ignored;
    // With the error code a cache folder that does not exist yet yields an empty list instead of
    // an exception. A folder is listed before its contents, so a single extracted file ends up
    // last.
    for (const auto& e : std::filesystem::recursive_directory_iterator(Path("cache"), ignored)) {
      names.push_back(e.path().string());
    }
    return names;
  }

  // The order of these members matters: desktop_ is built from the logger and the folder of the
  // other two, so both have to be declared before it and outlive it.
  testing::FakeTools tools_;
  base::LogCapture log_;
  DesktopTools desktop_;
};

TEST_F(VideoTasksTest, TranscodeArgumentsScaleOnlyWhenASideIsGiven) {
  struct Case {
    int width, height, mbps;
    Args scale;
    const char* rate;
  };
  // The cases cover no side, width alone and both sides. Only the first expects no "-vf" pair. All
  // three use the same target folder, so the later calls also show that a folder already there is
  // no error.
  for (const Case& c : {Case{0, 0, 4, {}, "4M"}, Case{1280, 0, 2, {"-vf", "scale=1280:0"}, "2M"},
                        Case{720, 1280, 1, {"-vf", "scale=720:1280"}, "1M"}}) {
    SCOPED_TRACE(c.width);
    auto task = TranscodeOriginalVideoH264AAC(desktop_, Path("in.mov"), Path("out/web/v.mp4"),
                                              c.width, c.height, c.mbps);
    ASSERT_TRUE(task) << task.error().Message();
    ASSERT_TRUE((*task)->StartTask());
    Args expected = {"-i",       Path("in.mov"), "-map",       "0:v:0", "-map",   "0:a:0?",
                     "-c:v",     "h264",         "-profile:v", "high",  "-level", "4.0",
                     "-pix_fmt", "yuv420p",      "-b:v",       c.rate};
    expected.insert(expected.end(), c.scale.begin(), c.scale.end());
    expected.insert(expected.end(), {"-c:a", "aac", "-b:a", "128k", "-movflags", "+faststart", "-y",
                                     Path("out/web/v.mp4")});
    EXPECT_EQ(tools_.TargetArgs("ffmpeg"), expected);
  }
  struct stat st {};
  ASSERT_EQ(stat(Path("out/web").c_str(), &st), 0);  // made at the call
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(VideoTasksTest, TranscodeRefusesATargetFolderItCannotMake) {
  // A regular file stands where the folder would have to be, so mkdir fails and the error comes
  // from the call itself, before any task exists.
  const std::string file = tools_.folder().Write("file", "");
  auto task = TranscodeOriginalVideoH264AAC(desktop_, Path("in.mov"), file + "/v.mp4", 0, 0, 4);
  ASSERT_FALSE(task);
  EXPECT_EQ(task.error().Message(),
            "failed to create directory: mkdir " + file + ": not a directory");
}

TEST_F(VideoTasksTest, PreviewArgumentsHaveOneOutputPerSetting) {
  // A quality of 0 adds no "-q:v" option to the output.
  ResizeSettingList one{{{250, 250, 0, Path("250.jpg")}}};
  auto task = PrepareScaledVideoPreview(Path("v.mp4"), one, desktop_);
  ASSERT_TRUE(task);
  ASSERT_TRUE((*task)->StartTask());
  EXPECT_EQ(tools_.TargetArgs("ffmpeg"),
            (Args{"-y", "-i", Path("v.mp4"), "-ss", "00:00:00.000", "-filter_complex",
                  "[0:v]scale=w=250:h=250:force_original_aspect_ratio=increase,crop=250:250[out0]",
                  "-map", "[out0]", "-frames:v", "1", Path("250.jpg")}));

  // Each setting gets its own filter chain, joined by ";", and its own label, out0 or out1, which
  // "-map" ties to its file. The quality of 85 becomes "-q:v 85", while -1 adds nothing, just as 0
  // does above.
  ResizeSettingList two{{{1920, 1080, 85, Path("a.jpg")}, {150, 150, -1, Path("b.jpg")}}};
  task = PrepareScaledVideoPreview(Path("v.mp4"), two, desktop_);
  ASSERT_TRUE(task);
  ASSERT_TRUE((*task)->StartTask());
  EXPECT_EQ(tools_.TargetArgs("ffmpeg"),
            (Args{"-y", "-i", Path("v.mp4"), "-ss", "00:00:00.000", "-filter_complex",
                  "[0:v]scale=w=1920:h=1080:force_original_aspect_ratio=increase,crop=1920:1080"
                  "[out0];[0:v]scale=w=150:h=150:force_original_aspect_ratio=increase,"
                  "crop=150:150[out1]",
                  "-map", "[out0]", "-frames:v", "1", "-q:v", "85", Path("a.jpg"), "-map", "[out1]",
                  "-frames:v", "1", Path("b.jpg")}));

  // An empty list is refused at the call, as there would be no output to write.
  EXPECT_EQ(PrepareScaledVideoPreview(Path("v.mp4"), {}, desktop_).error().Message(),
            "no resize settings provided");
}

TEST_F(VideoTasksTest, AFailedRunLeavesNothingWhereItsOutputsGo) {
  // Writes half a file at its last argument, the output, then fails or not.
  const std::string half = "for last; do :; done; echo half > \"$last\"";
  // The failing round has to come first: it expects an empty folder, which the files of the
  // succeeding round would spoil.
  for (const bool succeeds : {false, true}) {
    SCOPED_TRACE(succeeds);
    // The script fails only after writing, so a partial output really exists and has to be cleared
    // away.
    tools_.Install("ffmpeg", half + (succeeds ? "" : "; exit 1"));
    auto preview =
        PrepareScaledVideoPreview(Path("v.mp4"), {{{250, 250, 0, Path("out/p.webp")}}}, desktop_);
    ASSERT_TRUE(preview);
    EXPECT_EQ((*preview)->StartTask().has_value(), succeeds);
    auto transcode =
        TranscodeOriginalVideoH264AAC(desktop_, Path("v.mp4"), Path("out/t.mp4"), 0, 0, 4);
    ASSERT_TRUE(transcode);
    EXPECT_EQ((*transcode)->StartTask().has_value(), succeeds);
    std::vector<std::string> left;
    // This iterator throws when the folder is missing, so the folder itself has to outlast a
    // failed run even though its files do not.
    for (const auto& e : std::filesystem::directory_iterator(Path("out"))) {
      left.push_back(e.path().filename());
    }
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    const std::vector<std::string> made = {"p.webp", "t.mp4"};
    EXPECT_EQ(left, succeeds ? made : std::vector<std::string>());
  }
  // A task never started writes nothing either.
  std::filesystem::remove_all(Path("out"));
  (void)PrepareScaledVideoPreview(Path("v.mp4"), {{{250, 250, 0, Path("out/p.webp")}}}, desktop_);
  // The task above was destroyed unstarted at the end of its statement.
  EXPECT_FALSE(std::filesystem::exists(Path("out/p.webp")));
}

TEST_F(VideoTasksTest, AZipMemberIsExtractedForTheRunAndRemovedAfterIt) {
  const std::string archive = Path("takeout-1.zip");
  testing::WriteZip(archive, {{"Takeout/v.mp4", "video bytes"}});
  const std::string member = archive + "/Takeout/v.mp4";
  // The fake checks that its input (the argument at `position`) is a copy of the member.
  const auto fake = [](int position, bool succeeds) {
    // The script exits with 9 when the file's content differs from the member's bytes, so a run
    // given the wrong input cannot pass as a success.
    return "[ \"$(cat \"$" + std::to_string(position) + "\")\" = 'video bytes' ] || exit 9" +
           (succeeds ? "" : "; exit 1");
  };
  for (const bool succeeds : {true, false}) {
    SCOPED_TRACE(succeeds);
    // The transcode arguments start with "-i" and the path, so the input is $2.
    tools_.Install("ffmpeg", fake(2, succeeds));
    auto transcode = TranscodeOriginalVideoH264AAC(desktop_, member, Path("t.mp4"), 0, 0, 4);
    ASSERT_TRUE(transcode) << transcode.error().Message();
    EXPECT_EQ((*transcode)->StartTask().has_value(), succeeds);
    // The transcode task is still in scope here, so an empty cache shows that the end of the run
    // removes the copy, whether it succeeded or not, and not the task's destruction.
    EXPECT_EQ(CacheEntries(), std::vector<std::string>{});

    // The preview arguments start with "-y", "-i" and the path, which moves the input to $3.
    tools_.Install("ffmpeg", fake(3, succeeds));
    auto preview = PrepareScaledVideoPreview(member, {{{250, 250, 0, Path("p.jpg")}}}, desktop_);
    ASSERT_TRUE(preview) << preview.error().Message();
    EXPECT_EQ((*preview)->StartTask().has_value(), succeeds);
    EXPECT_EQ(CacheEntries(), std::vector<std::string>{});
  }

  // A task that is never started takes its copy with it.
  {
    // The copy is made at the call, so it is already in the cache although the task never starts.
    // Leaving this block destroys the task, and the check after it expects the cache to be empty
    // again.
    auto unstarted = TranscodeOriginalVideoH264AAC(desktop_, member, Path("t.mp4"), 0, 0, 4);
    ASSERT_TRUE(unstarted);
    ASSERT_EQ(CacheEntries().size(), 3u);  // the copy's folder, Takeout and v.mp4
    struct stat st {};
    // The last entry is the extracted file, since its two folders are listed before it. Only the
    // owner may read or write it.
    ASSERT_EQ(stat(CacheEntries().back().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_EQ(CacheEntries(), std::vector<std::string>{});

  // A member that is not in the archive fails at the call and leaves no folder behind in the
  // cache.
  auto missing =
      TranscodeOriginalVideoH264AAC(desktop_, archive + "/w.mp4", Path("t.mp4"), 0, 0, 4);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "failed to get unzipped path: file w.mp4 not found in zip");
  EXPECT_EQ(CacheEntries(), std::vector<std::string>{});
}

}  // namespace
}  // namespace brendolax::platform
