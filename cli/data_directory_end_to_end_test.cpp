// One program at a time on a data directory, and what a killed run left removed at the
// next start: brendolax-cli run as processes against the fake at the LOCAL address.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/testing/end_to_end.h"

namespace brendolax::cli {
namespace {

using testing::CliResult;
using ::testing::HasSubstr;
using testing::MakeMedia;

namespace fs = std::filesystem;

using EndToEnd = testing::EndToEndTest;

// Every file below `folder`, as paths relative to it.
std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_regular_file()) files.push_back(fs::relative(it->path(), folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A second sync, and a command that only reports, while a sync is uploading: both are
// refused and say why; the first sync then sends every file once.
TEST_F(EndToEnd, ASecondProgramOnTheDataDirectoryIsRefusedWhileTheFirstRuns) {
  ASSERT_EQ(Login().status, 0);
  const std::string library = Dir() + "/library";
  ASSERT_NO_FATAL_FAILURE(MakeMedia(library));

  ASSERT_EQ(fake_.Ask("hold-puts"), "ok");
  auto first = Start({"sync"});
  ASSERT_THAT(fake_.Ask("wait-request PUT /storage/"), HasSubstr("seen PUT"));
  for (const std::vector<std::string>& command :
       std::vector<std::vector<std::string>>{{"sync"}, {"status"}}) {
    SCOPED_TRACE(command.front());
    const CliResult second = Cli(command);
    EXPECT_EQ(second.status, 1);
    EXPECT_THAT(second.err, HasSubstr("❌ another brendolax-cli is using the data directory " +
                                      Dir() + ": wait for it to end"));
  }
  ASSERT_EQ(fake_.Ask("release-puts"), "ok");
  const CliResult done = first->Wait();
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(fake_.Ask("originals " + library), "opened 3 of 3");
  EXPECT_EQ(fake_.Ask("confirmed"), "confirmed 3");
}

// A sync killed while the video's segments are on their way leaves its work folder; the
// next command's start removes it and the temporaries of killed writes in the cache,
// and nothing that is not the program's. Only the segments are held: on a machine with
// few processors held photos would take every upload slot, and the video would never start.
TEST_F(EndToEnd, AStartRemovesWhatAKilledRunLeftAndNothingElse) {
  ASSERT_EQ(Login().status, 0);
  const std::string library = Dir() + "/library";
  ASSERT_NO_FATAL_FAILURE(MakeMedia(library));

  ASSERT_EQ(fake_.Ask("hold-puts /chunks/"), "ok");
  auto killed = Start({"sync"});
  ASSERT_THAT(fake_.Ask("wait-request /chunks/"), HasSubstr("seen PUT"));
  killed->Kill();
  ASSERT_EQ(fake_.Ask("release-puts"), "ok");
  const std::string uploads = Dir() + "/uploads";
  ASSERT_THAT(FilesBelow(uploads), ::testing::Not(::testing::IsEmpty()));

  const std::vector<std::string> killed_writes = {
      Dir() + "/cache/150sq/.partial-000001.webp.0123456789abcdef.webp",
      Dir() + "/cache/orig/000002/.partial-clip.mp4.0123456789abcdef.mp4"};
  const std::vector<std::string> kept = {Dir() + "/uploads/notes.txt",
                                         library + "/.partial-mine.jpg"};
  for (const std::string& path : killed_writes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "cut off";
  }
  for (const std::string& path : kept) std::ofstream(path) << "not the program's";

  const CliResult status = Cli({"status"});
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_THAT(FilesBelow(uploads), ::testing::ElementsAre("notes.txt"));
  for (const std::string& path : killed_writes) EXPECT_FALSE(fs::exists(path)) << path;
  for (const std::string& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
}

// A folder of the user's given as the data directory: what only looks like the work of a
// killed upload stays, at the first start (no library yet) and at the next (a library that
// never made those ids).
TEST_F(EndToEnd, AStartKeepsTheUsersFoldersNamedLikeUploadWork) {
  const std::string mine = folder_.Join("my-folder");
  const std::vector<std::string> files = {
      folder_.Write("my-folder/uploads/20240115/holiday.jpg", "the user's"),
      folder_.Write("my-folder/cache/takeout/upload_123456/notes.txt", "the user's")};
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    const CliResult tasks = testing::RunCli({"tasks", "--directory", mine});
    EXPECT_EQ(tasks.status, 0) << tasks.err;
    for (const std::string& path : files) EXPECT_TRUE(fs::exists(path)) << path;
  }
}

// After a sync that uploaded a video, and the originals taken away, nothing of the user's is
// left: the data directory goes whole, the work folder of video uploads with it.
TEST_F(EndToEnd, LogoutDeleteAfterAVideoUploadRemovesTheDataDirectory) {
  ASSERT_EQ(Login().status, 0);
  const std::string library = Dir() + "/library";
  ASSERT_NO_FATAL_FAILURE(MakeMedia(library));
  const CliResult sync = Cli({"sync"});
  ASSERT_EQ(sync.status, 0) << sync.err;
  fs::remove_all(library);

  const CliResult deleted = Cli({"logout", "--delete"});
  EXPECT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_THAT(deleted.out, ::testing::Not(HasSubstr("kept"))) << deleted.out;
  EXPECT_FALSE(fs::exists(Dir()));
}

// A folder whose database file is empty holds no library: logout --delete refuses it and
// changes nothing, a folder of the user's named like a map cell included.
TEST_F(EndToEnd, LogoutDeleteRefusesAFolderWhoseDatabaseIsEmpty) {
  const std::string home = folder_.Join("home");
  folder_.Write("home/data.sqlite", "");
  folder_.Write("home/cache/2023/holiday.jpg", "the user's");
  folder_.Write("home/secrets.json", "the user's");
  const auto before = testing::TreeOf(home);
  const CliResult refused = testing::RunCli({"logout", "--delete", "--directory", home});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "❌ refusing to purge " + home + ": no brendolax database in it\n");
  EXPECT_EQ(testing::TreeOf(home), before);
}

}  // namespace
}  // namespace brendolax::cli
