/*
 * Checks how a path below a watched folder becomes a collection name, and how DesktopPlatform
 * describes one file or says why it cannot. The fixture tests work on real files in a temporary
 * folder: they write them, hand the watched folders to SetDirectories, call LocalMediaItem and
 * compare the item or the error. A missing file has two outcomes that must stay apart: an error
 * that matches ErrLocalMediaGone, and one that names the folder that is out of reach. The mount
 * test also runs scans, because these report the device that the later checks compare.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/platform/desktop/collection.h"
#include "core/platform/desktop/desktop_platform.h"
#include "core/platform/desktop/watched_root.h"
#include "core/platform/local_media_gone.h"
#include "core/platform/testing/drive_mount.h"
#include "core/platform/testing/fake_tools.h"
#include "core/platform/testing/zip_fixture.h"
#include "core/utils/time/file_times.h"

namespace brendolax::platform {
namespace {

// Folder names between the sync directory and the file are joined with "|||", and each is tidied:
// dots are dropped, outer spaces trimmed, and a backslash splits a name as a slash does. So "Trip
// 1.5" gives "Trip 15" and "a\b" gives "a|||b". A file directly in the directory, or one outside
// it, gives an empty name.
TEST(ExtractCollection, NamesTheFoldersBelowTheSyncDirectory) {
  struct Case {
    const char* path;
    const char* folder;
    const char* want;
  };
  for (const Case& c :
       {Case{"/p/a.jpg", "/p", ""}, Case{"/p/2019/Summer trip/a.jpg", "/p", "2019|||Summer trip"},
        Case{"/p/Trip 1.5/a.jpg", "/p", "Trip 15"}, Case{"/p/.hidden/a.jpg", "/p", "hidden"},
        Case{"/p/ x /a.jpg", "/p/", "x"}, Case{"/p//2019/./a.jpg", "/p", "2019"},
        Case{"/p/a\\b/c.jpg", "/p", "a|||b"}, Case{"/q/a/b.jpg", "/p", ""}, Case{"/p", "/p", ""},
        Case{"p/a/b.jpg", "/p", ""}}) {
    EXPECT_EQ(ExtractCollection(c.path, c.folder), c.want) << c.path << " under " << c.folder;
  }
}

// Whole components are compared after ".." is resolved: "/photos2" shares only letters with
// "/photos", and "/photos/../a.jpg" is really "/a.jpg". The folder itself does not count as
// inside, nor does a relative path.
TEST(PathIsInsideDirectory, MeansStrictlyBelow) {
  EXPECT_TRUE(PathIsInsideDirectory("/photos/a.jpg", "/photos"));
  EXPECT_TRUE(PathIsInsideDirectory("/photos/x/../a.jpg", "/photos/"));
  EXPECT_FALSE(PathIsInsideDirectory("/photos2/a.jpg", "/photos"));
  EXPECT_FALSE(PathIsInsideDirectory("/photos", "/photos"));
  EXPECT_FALSE(PathIsInsideDirectory("/photos/../a.jpg", "/photos"));
  EXPECT_FALSE(PathIsInsideDirectory("photos/a.jpg", "/photos"));
}

class LocalMediaItemTest : public ::testing::Test {
 protected:
  LocalMediaItemTest()
      : platform_(NewDesktopPlatform("cli", folder_.Join("data"), log_.logger(), true)) {}

  testing::FakeTools tools_;
  base::testing::TempFolder folder_;
  base::LogCapture log_;
  // Declared last because its initializer reads folder_ and log_, and members are initialized in
  // declaration order.
  std::shared_ptr<DesktopPlatform> platform_;
};

// The scans update LastScan in the same list that LocalMediaItem reads for the collection, so the
// two loops are made to overlap. The assertion sees only a wrong name; unsynchronized access could
// pass unnoticed without a race detector.
TEST_F(LocalMediaItemTest, UploadsReadTheSyncFoldersWhileAScanMovesTheirLastScans) {
  const std::string path = folder_.Write("p/sub/a.jpg", "x");
  platform_->SetDirectories({{1, folder_.Join("p"), std::nullopt}});
  std::thread scanner([&] {
    for (int i = 0; i < 20; ++i) {
      (void)platform_->ScanForNewItems(
          base::Context::Background(), base::Time(),
          [](const base::Context&, platform::LocalMediaItem) { return base::Ok(); });
    }
  });
  for (int i = 0; i < 20; ++i) EXPECT_EQ(platform_->LocalMediaItem(path).value().Collection, "sub");
  // Destroying a std::thread that is still joinable would end the process.
  scanner.join();
}

TEST_F(LocalMediaItemTest, DescribesAFileBelowTheFirstSyncDirectoryThatHoldsIt) {
  const std::string path = folder_.Write("p/2019/Summer trip/IMG.JPG", "12345");
  // Nested sync directories: the first in list order names the collection.
  platform_->SetDirectories({{1, folder_.Join("elsewhere"), std::nullopt},
                             {2, folder_.Join("p/2019"), std::nullopt},
                             {3, folder_.Join("p"), std::nullopt}});
  const platform::LocalMediaItem item = platform_->LocalMediaItem(path).value();
  EXPECT_EQ(item.LocalReference, path);
  EXPECT_EQ(item.Type, 0);
  EXPECT_EQ(item.Name, "IMG.JPG");
  // Directory 2 strips p/2019 and leaves "Summer trip"; directory 3, also a match, would give
  // "2019|||Summer trip".
  EXPECT_EQ(item.Collection, "Summer trip");
  EXPECT_EQ(item.Size, 5);
  // The oldest file time, in UTC, to the second.
  EXPECT_EQ(item.DateAdded, utils::OldestTime(path).value().UTC().FormatRFC3339(0));
  EXPECT_TRUE(item.DateAdded.ends_with("Z"));
  EXPECT_EQ(item.DateAdded.find('.'), std::string::npos);
  EXPECT_EQ(item.MimeType, "");
  EXPECT_FALSE(item.Liked);
  EXPECT_NE(log_.Text().find("msg=\"found library directory\" logger=desktop uri=\"" + path +
                             "\" directory=\"{ID: 2, Path: " + folder_.Join("p/2019") +
                             ", LastScan: never}\" collection=\"Summer trip\""),
            std::string::npos)
      << log_.Text();
}

TEST_F(LocalMediaItemTest, AFileOutsideEverySyncDirectoryHasNoCollection) {
  const std::string notes = folder_.Write("loose/notes.txt", "x");
  platform_->SetDirectories({{1, folder_.Join("p"), std::nullopt}});
  const platform::LocalMediaItem item = platform_->LocalMediaItem(notes).value();
  EXPECT_EQ(item.Collection, "");
  // The extension gives no media type, yet the file is still described: LocalMediaItem does not
  // refuse it for that.
  EXPECT_EQ(item.Type, -1);
  EXPECT_EQ(item.Size, 1);

  // Writing this file also creates p with one entry in it. With p absent or empty, gone.jpg would
  // be out of reach instead of gone.
  const std::string plain = folder_.Write("p/plain", "x");
  const std::string missing = folder_.Join("p/gone.jpg");
  const auto gone = platform_->LocalMediaItem(missing);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().Message(), "stat " + missing + ": no such file or directory");
  EXPECT_TRUE(gone.error().Is(ErrLocalMediaGone()));
  // A file standing where a folder should be hides the medium just as well.
  EXPECT_TRUE(platform_->LocalMediaItem(plain + "/x.jpg").error().Is(ErrLocalMediaGone()));

  // stat succeeds on the pipe, so the failure is about its kind and not its absence, and must not
  // match ErrLocalMediaGone.
  const std::string pipe = folder_.Join("loose/pipe.jpg");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const auto not_regular = platform_->LocalMediaItem(pipe);
  EXPECT_EQ(not_regular.error().Message(), "stat " + pipe + ": not a regular file");
  EXPECT_FALSE(not_regular.error().Is(ErrLocalMediaGone()));
}

// A missing file is gone only where the folder that should hold it stands and lists: a
// watched folder on a drive that is not mounted hides its files without deleting them.
TEST_F(LocalMediaItemTest, AMissingFileIsGoneOnlyWhileItsWatchedFolderCanBeRead) {
  namespace fs = std::filesystem;
  // The watched folder sits one level down, so that renaming its parent makes its whole path
  // vanish.
  const std::string watched = folder_.Join("drive/Photos");
  fs::create_directories(watched + "/2019");
  const std::string loose = folder_.Join("loose");
  fs::create_directories(loose);
  platform_->SetDirectories({{1, watched, std::nullopt}});
  const auto unmount = [&] { fs::rename(folder_.Join("drive"), folder_.Join("drive.away")); };
  struct Case {
    std::string name;
    std::string reference;
    std::function<void()> before;  // what happened to the folders
    bool gone;
  };
  // None of the referenced files is ever written, so only the state of the folders decides each
  // outcome. An emptied folder still opens but lists nothing, which counts as out of reach. For
  // the archive cases the path is cut after ".zip", so t.zip/Takeout/c.jpg asks whether loose can
  // be opened, not t.zip/Takeout.
  const Case cases[] = {
      {"watched folder stands", watched + "/2019/a.jpg", [] {}, true},
      {"watched folder unmounted", watched + "/2019/a.jpg", unmount, false},
      {"watched folder emptied", watched + "/2019/a.jpg", [&] { fs::remove(watched + "/2019"); },
       false},
      {"watched folder a dangling link", watched + "/a.jpg",
       [&] {
         // The real folder has to move away first, as the link takes its name; opendir then
         // follows the link to a target that does not exist.
         unmount();
         fs::create_directories(folder_.Join("drive"));
         fs::create_directory_symlink(folder_.Join("gone"), watched);
       },
       false},
      {"watched folder replaced by a file", watched + "/a.jpg",
       [&] {
         unmount();
         folder_.Write("drive/Photos", "x");
       },
       false},
      {"outside, its folder stands", loose + "/b.jpg", [] {}, true},
      {"outside, its folder missing", folder_.Join("elsewhere/b.jpg"), [] {}, false},
      {"archive missing, its folder stands", loose + "/t.zip/Takeout/c.jpg", [] {}, true},
      {"archive and its folder missing", folder_.Join("exports/t.zip/Takeout/c.jpg"), [] {}, false},
  };
  for (const Case& c : cases) {
    c.before();
    const auto found = platform_->LocalMediaItem(c.reference);
    ASSERT_FALSE(found) << c.name;
    EXPECT_EQ(found.error().Is(ErrLocalMediaGone()), c.gone)
        << c.name << ": " << found.error().Message();
    // Puts the tree back for the next case, whatever before() did. remove_all deletes a link
    // itself and not its target, and drive.away has to go because a rename onto a folder with
    // entries fails.
    fs::remove_all(folder_.Join("drive"));
    fs::remove_all(folder_.Join("drive.away"));
    fs::create_directories(watched + "/2019");
  }
  // The error says which folder is out of reach, and why.
  unmount();
  const base::Error unavailable = platform_->LocalMediaItem(watched + "/a.jpg").error();
  // Three parts in one message: the stat failure, the watched folder, and the opendir failure that
  // explains it.
  EXPECT_EQ(unavailable.Message(),
            "stat " + watched + "/a.jpg: no such file or directory, and its watched folder " +
                watched + " is not available: open " + watched + ": no such file or directory");
  ASSERT_TRUE(unavailable.As<WatchedFolderUnavailable>());
  EXPECT_EQ(unavailable.As<WatchedFolderUnavailable>()->folder, watched);
}

// A drive mounted at the watched folder: unmounted, the folder is an empty mount point, or
// holds what was written into it meanwhile, on the drive of its parent. The scans record
// the drive's device and keep their last scan while it is away, and a missing file is out
// of reach instead of gone.
TEST_F(LocalMediaItemTest, AMissingFileOfAnUnmountedDriveIsOutOfReachNotGone) {
  namespace fs = std::filesystem;
  const std::string watched = folder_.Join("Photos");
  fs::create_directories(watched);
  auto drive = testing::DriveMount::Enter(folder_.Join("drive"));
  if (!drive) GTEST_SKIP() << "needs mounts: " << drive.error().Message();
  // One entry for each device a scan reports, so its length also shows when a scan reported none.
  std::vector<uint64_t> recorded;
  platform_->SetDirectoryDevice = [&](const base::Context&, int64_t id, uint64_t device) {
    EXPECT_EQ(id, 1);
    recorded.push_back(device);
    return base::Ok();
  };
  platform_->SetDirectories({{1, watched, std::nullopt}});
  const auto scan = [&] {
    return platform_->ScanForNewItems(
        base::Context::Background(), base::Time(),
        [](const base::Context&, platform::LocalMediaItem) { return base::Ok(); });
  };
  // A plain folder gets no device: it can only be missing or emptied.
  folder_.Write("Photos/plain.jpg", "x");
  ASSERT_TRUE(scan());
  EXPECT_TRUE(recorded.empty());
  // The mount point must be empty beneath the drive, since the first case below expects "it lists
  // nothing".
  fs::remove(watched + "/plain.jpg");

  ASSERT_TRUE(drive->MountAt(watched));
  const std::string photo = folder_.Write("Photos/2019/a.jpg", "x");
  ASSERT_TRUE(scan());
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0], DeviceOf(watched));
  // The value that the scans run with the drive away must leave untouched.
  const std::optional<base::Time> mounted_scan = platform_->Directories()[0].LastScan;
  ASSERT_TRUE(mounted_scan);

  struct Case {
    std::string name;
    std::string left_behind;  // a file in the mount point itself, or none
    std::string reason;
  };
  // The order matters: stray.txt stays in the mount point, so the empty one has to come first.
  const Case cases[] = {
      {"an empty mount point", "", "it lists nothing"},
      {"a mount point written into", "stray.txt",
       "it is no longer the mount point of the drive its files were found on"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(drive->Unmount());
    if (!c.left_behind.empty()) folder_.Write("Photos/" + c.left_behind, "x");
    const auto found = platform_->LocalMediaItem(photo);
    ASSERT_FALSE(found) << c.name;
    EXPECT_FALSE(found.error().Is(ErrLocalMediaGone())) << c.name;
    ASSERT_TRUE(found.error().As<WatchedFolderUnavailable>()) << c.name;
    EXPECT_EQ(found.error().As<WatchedFolderUnavailable>()->reason, c.reason) << c.name;
    ASSERT_TRUE(scan()) << c.name;
    EXPECT_EQ(platform_->Directories()[0].LastScan, mounted_scan) << c.name;
    // Each round starts by unmounting, so the drive must be back at its end; the checks after the
    // loop need it mounted too.
    ASSERT_TRUE(drive->MountAt(watched)) << c.name;
  }

  // Back: the file is found, and once deleted from the drive it is gone. A drive back
  // under another device number (plugged in another order) stands as well.
  EXPECT_TRUE(platform_->LocalMediaItem(photo));
  // The recorded number is off by one here, but the folder is still on another device than its
  // parent. WatchedFolderStands fails on devices only when the number differs and the parent's
  // device matches.
  EXPECT_TRUE(WatchedFolderStands({1, watched, std::nullopt, recorded[0] + 1}));
  fs::remove(photo);
  // The folder 2019 is still on the drive, so Photos lists something and the missing photo counts
  // as gone.
  EXPECT_TRUE(platform_->LocalMediaItem(photo).error().Is(ErrLocalMediaGone()));
  // No scan with the drive away reported the device beneath it. Had that been recorded, a stray
  // file in the mount point would be enough for missing photos to count as gone.
  EXPECT_EQ(recorded.size(), 1u);
}

TEST_F(LocalMediaItemTest, AZipMemberIsDescribedFromItsPathAlone) {
  folder_.Write("p/other.jpg", "");
  testing::WriteZip(folder_.Join("p/t.zip"), {{"Takeout/clip.MOV", "abc"}});
  platform_->SetDirectories({{1, folder_.Join("p"), std::nullopt}});
  const std::string member = folder_.Join("p/t.zip/Takeout/clip.MOV");
  const platform::LocalMediaItem item = platform_->LocalMediaItem(member).value();
  EXPECT_EQ(item.LocalReference, member);
  EXPECT_EQ(item.Type, 1);
  EXPECT_EQ(item.Name, "clip.MOV");
  // LocalMediaItem returns for a member before it looks at any watched folder or file status.
  // Collection, date and size keep their defaults, though p is watched and the member holds three
  // bytes.
  EXPECT_EQ(item.Collection, "");
  EXPECT_EQ(item.DateAdded, "");
  EXPECT_EQ(item.Size, 0);
}

}  // namespace
}  // namespace brendolax::platform
