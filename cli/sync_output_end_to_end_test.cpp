// What a whole sync prints of each file, run as processes against the fake: one line per state
// of each file, a failing file told of and tried once per sync, and the files of a watched
// folder whose drive is not mounted kept queued until it is back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/testing/end_to_end.h"
#include "core/exec/cmd.h"
#include "core/platform/testing/drive_mount.h"

namespace brendolax::cli {
namespace {

using testing::CliResult;
using ::testing::HasSubstr;
using testing::LibraryRows;
using ::testing::Not;

namespace fs = std::filesystem;

// The lines of both streams that hold `text`.
int LinesWith(const CliResult& run, const std::string& text) {
  int n = 0;
  for (const std::string* stream : {&run.out, &run.err}) {
    std::istringstream lines(*stream);
    for (std::string line; std::getline(lines, line);) n += line.find(text) != std::string::npos;
  }
  return n;
}

// A black photo of its own width, so that no two are duplicates.
void MakePhoto(const std::string& path, int width) {
  exec::Cmd vips("vips", {"vips", "black", path, std::to_string(width), "48"});
  ASSERT_TRUE(vips.Run());
}

class EndToEndSyncOutput : public testing::EndToEndTest {};

// Photos and a video, the video's creation refused: every photo prints each of its states
// once, the video fails once with one error line, and the next sync tries it once again.
TEST_F(EndToEndSyncOutput, EachFileIsPrintedOncePerStateAndAFailingOneOncePerSync) {
  ASSERT_EQ(Login().status, 0);
  const std::string library = Dir() + "/library";
  ASSERT_NO_FATAL_FAILURE(testing::MakeMedia(library));
  std::vector<std::string> photos = {library + "/wide.jpg", library + "/narrow.jpg"};
  for (int i = 0; i < 6; ++i) {
    photos.push_back(library + "/p" + std::to_string(i) + ".jpg");
    ASSERT_NO_FATAL_FAILURE(MakePhoto(photos.back(), 30 + 2 * i));
  }
  const std::string video = library + "/clip.mp4";
  ASSERT_EQ(fake_.Ask("reply POST /api/v1/media/video 503"), "ok");

  const CliResult synced = Cli({"sync"});
  for (const std::string& photo : photos) {
    for (const std::string state : {"⚙️ processing: ", "⏫ uploading: ", "✅ uploaded: "}) {
      EXPECT_EQ(LinesWith(synced, state + photo), 1) << state << photo << "\n" << synced.out;
    }
    EXPECT_EQ(LinesWith(synced, "❌ failed: " + photo), 0) << photo;
  }
  EXPECT_EQ(fake_.Ask("confirmed"), "confirmed " + std::to_string(photos.size()));

  for (const CliResult& run : {synced, Cli({"sync"})}) {
    EXPECT_EQ(LinesWith(run, "⚙️ processing: " + video), 1) << run.out;
    EXPECT_EQ(LinesWith(run, "✅ uploaded: " + video), 0) << run.out;
    EXPECT_EQ(LinesWith(run, "❌ failed: " + video), 1) << run.out;
    EXPECT_EQ(LinesWith(run, "❌ failed to upload " + video), 1) << run.err;
    EXPECT_EQ(LinesWith(run, "level=ERROR"), 1) << run.out << run.err;
  }
  EXPECT_EQ(LibraryRows(Dir(), "SELECT COUNT(*) FROM media WHERE remote_id IS NULL"),
            std::vector<std::string>{"1"});
}

// A drive mounted at a watched folder and unmounted with a photo still queued: the syncs
// keep the photo and say once that the folder is not available, whether the bare mount point
// is empty or was written into; mounted again, the photo goes up.
TEST_F(EndToEndSyncOutput, APhotoOfAnUnmountedDriveStaysQueuedUntilTheDriveIsBack) {
  ASSERT_EQ(Login().status, 0);
  const std::string watched = folder_.Join("Photos");
  fs::create_directories(watched);
  auto drive = platform::testing::DriveMount::Enter(folder_.Join("drive"));
  if (!drive) GTEST_SKIP() << "needs mounts: " << drive.error().Message();
  ASSERT_TRUE(drive->MountAt(watched));
  const std::string photo = watched + "/holiday.jpg";
  ASSERT_NO_FATAL_FAILURE(MakePhoto(photo, 40));
  ASSERT_EQ(Cli({"sync", "add-directory", watched}).status, 0);

  // Queued: the sync that found the photo ends while its creation is on the wire.
  ASSERT_EQ(fake_.Ask("hold-next POST /api/v1/media dropped"), "ok");
  {
    auto found = Start({"sync"});
    ASSERT_EQ(fake_.Ask("wait-held"), "held");
    found->Kill();
  }
  ASSERT_EQ(fake_.Ask("release"), "ok");
  const std::string queued = "SELECT COUNT(*) FROM media WHERE remote_id IS NULL";
  ASSERT_EQ(LibraryRows(Dir(), queued), std::vector<std::string>{"1"});

  ASSERT_TRUE(drive->Unmount());
  for (const std::string left_behind : {"", "stray.txt"}) {
    if (!left_behind.empty()) folder_.Write("Photos/" + left_behind, "written while unmounted");
    const CliResult away = Cli({"sync"});
    EXPECT_EQ(LinesWith(away, "watched folder is not available"), 1) << left_behind << "\n"
                                                                     << away.out << away.err;
    EXPECT_THAT(away.out + away.err, Not(HasSubstr("❌ failed")));
    EXPECT_EQ(LibraryRows(Dir(), queued), std::vector<std::string>{"1"}) << left_behind;
  }
  EXPECT_EQ(fake_.Ask("confirmed"), "confirmed 0");

  ASSERT_TRUE(drive->MountAt(watched));
  const CliResult back = Cli({"sync"});
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(LinesWith(back, "✅ uploaded: " + photo), 1) << back.out;
  EXPECT_EQ(fake_.Ask("confirmed"), "confirmed 1");
  EXPECT_EQ(LibraryRows(Dir(), "SELECT COUNT(*) FROM media"), std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace brendolax::cli
