/*
 * Runs WriteWebP against real files in a temporary folder and checks three things: the modes of
 * what it creates, the texts of its errors, and what is left on disk. A failed write must leave
 * the old target untouched. Three of the tests count the folder's entries, so that a temporary
 * file forgotten beside the target makes them fail.
 */
#include "core/platform/resize/webp_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "core/base/testing/log_capture.h"
#include "core/platform/resize/testing/image_fixtures.h"

namespace brendolax::platform {
namespace {

using testing::MarkedPhoto;

// The mask drops the file type and keeps the permission, set-id and sticky bits, so a regular
// file's 0100666 reads as 0666. A failed stat is reported but does not end the test; the result is
// then 0.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class WriteWebPTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  base::LogCapture log_;
};

TEST_F(WriteWebPTest, CreatesTheFolderAndTheFileWithTheirModes) {
  // The mask belongs to the whole process and would hide the requested modes: under 022 a file
  // asked for as 0666 ends up 0644. It is put back before the first ASSERT, which may return
  // early.
  const mode_t old_mask = ::umask(0);
  const std::string path = dir_.File("a/b/out.webp");
  const auto written = WriteWebP(path, MarkedPhoto(30, 20), log_.logger(), 80);
  ::umask(old_mask);
  ASSERT_TRUE(written) << written.error().Message();
  EXPECT_EQ(ModeOf(dir_.File("a")), 0755u);
  EXPECT_EQ(ModeOf(dir_.File("a/b")), 0755u);
  EXPECT_EQ(ModeOf(path), 0666u);
  const auto info = testing::ReadWebPInfo(path);
  EXPECT_TRUE(info.webp);
  EXPECT_EQ(info.width, 30);
  EXPECT_NE(log_.Text().find("msg=\"preparing file done\" path=" + path), std::string::npos);
}

TEST_F(WriteWebPTest, AFailedWriteLeavesTheTargetAsItWas) {
  const std::string path = dir_.File("out.webp");
  testing::WriteBytes(path, {'o', 'l', 'd'});
  const auto empty = WriteWebP(path, vips::VImage(), log_.logger(), 80);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Message(), "webp encode: the image is empty");
  EXPECT_EQ(testing::ReadBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
  // Beyond libwebp's largest side.
  const auto huge = WriteWebP(path, MarkedPhoto(17000, 2), log_.logger(), 80);
  ASSERT_FALSE(huge);
  EXPECT_TRUE(huge.error().Message().starts_with("webp encode: ")) << huge.error().Message();
  EXPECT_EQ(testing::ReadBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
  // No half-written file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
}

TEST_F(WriteWebPTest, WritersOfOneTargetLeaveOneWholeFile) {
  const std::string path = dir_.File("shared/out.webp");
  std::vector<std::thread> writers;
  for (int i = 0; i < 4; ++i) {
    // The sides are 40, 50, 60 and 70, all square, so width equals height whichever writer comes
    // last. `side` is copied because `i` moves on.
    writers.emplace_back([&, side = 40 + 10 * i] {
      EXPECT_TRUE(WriteWebP(path, MarkedPhoto(side, side), log_.logger(), 80));
    });
  }
  for (auto& w : writers) w.join();
  const auto info = testing::ReadWebPInfo(path);
  EXPECT_TRUE(info.webp);
  EXPECT_EQ(info.width, info.height);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.File("shared")), {}), 1);
}

TEST_F(WriteWebPTest, NamesTheFolderThatCouldNotBeMade) {
  testing::WriteBytes(dir_.File("file"), {'x'});
  const auto under_file =
      WriteWebP(dir_.File("file/out.webp"), MarkedPhoto(4, 4), log_.logger(), 80);
  ASSERT_FALSE(under_file);
  EXPECT_EQ(under_file.error().Message(),
            "mkdir: mkdir " + dir_.File("file") + ": not a directory");
}

TEST_F(WriteWebPTest, NamesTheFileThatCouldNotBeCreated) {
  // A folder in the target's place cannot be replaced by the finished file.
  const std::string target = dir_.File("taken.webp");
  std::filesystem::create_directory(target);
  const auto taken = WriteWebP(target, MarkedPhoto(4, 4), log_.logger(), 80);
  ASSERT_FALSE(taken);
  // Only the two ends of the text are compared, as the paths named by the rename between them are
  // not fixed here.
  EXPECT_TRUE(taken.error().Message().starts_with("create " + target + ": rename "))
      << taken.error().Message();
  EXPECT_TRUE(taken.error().Message().ends_with(": is a directory")) << taken.error().Message();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
}

}  // namespace
}  // namespace brendolax::platform
