/*
 * Drives GetShareableFile against a media fixture, real temporary folders and a thumbnail provider
 * whose answer each test sets. That answer picks the route: an existing file is shared in place, a
 * missing one leads to a copy of the local original or to an error. Videos go through a writer
 * passed in as a lambda, which stands for the decryption step. The tests then look at the disk for
 * names, modes, contents and what remains after Finish or a failure.
 */
#include "core/sharing/shareable_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/base/testing/temp_folder.h"
#include "core/library/testing/media_fixture.h"

namespace brendolax::sharing {
namespace {

namespace fs = std::filesystem;
using base::testing::ReadFile;

// Answers every representation with one path, whether a file lies there or not.
class FixedThumbnails : public media_cache::ThumbnailProvider {
 public:
  // Reports success with no path, as opposed to an error.
  base::Result<std::optional<std::string>> GetFaceThumbnailPath(const base::Context &, int64_t,
                                                                std::string_view) override {
    return std::nullopt;
  }
  std::optional<std::string> GetThumbnailPath(const base::Context &, int64_t,
                                              std::string_view) override {
    return path;
  }
  // Unset makes Photo refuse the request; set to a path with no file, it sends Photo on to the
  // local original.
  std::optional<std::string> path;
};

// The mask drops the file type bits and keeps the permissions. If stat fails, the expectation
// records it and the zeroed struct yields 0.
unsigned FileMode(const std::string &path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

class ShareableFileTest : public ::testing::Test {
 protected:
  // Builds the object under test from the fixture's services, with only the thumbnail provider
  // replaced. Without a writer the std::function is empty and calling it would throw, so tests
  // that share a video must pass one.
  ShareableFiles Files(ShareableFiles::VideoWriter video = nullptr) {
    library::MediaServices media = f_.media();
    library::MediaServices with_thumbs{media.host, media.provider,      thumbs_,
                                       media.web,  media.request_cache, media.wait_cache_requests};
    return ShareableFiles(f_.parts(), with_thumbs, cache_dir_.path(), std::move(video));
  }
  std::string ShareDir() const { return cache_dir_.Join("share"); }

  library::testing::MediaFixture f_;
  FixedThumbnails thumbs_;
  base::testing::TempFolder cache_dir_;
  // Thumbnail files live outside the cache folder, so checks that the share folder is empty see
  // nothing but copies.
  base::testing::TempFolder elsewhere_;
};

TEST_F(ShareableFileTest, ExistingRepresentationIsSharedInPlace) {
  // This medium has a local original as well, so the test also shows that a readable
  // representation is preferred to a copy.
  const int64_t id = f_.AddMedium(true, "9001");
  thumbs_.path = elsewhere_.Write("cached.jpg", "twelve bytes");
  auto file = Files().GetShareableFile(id, "1920le");
  ASSERT_TRUE(file) << file.error().Message();
  EXPECT_EQ(file->Path, *thumbs_.path);
  EXPECT_EQ(file->Size, 12);
  EXPECT_FALSE(file->should_delete());
  file->Finish();
  EXPECT_TRUE(fs::exists(*thumbs_.path));
}

TEST_F(ShareableFileTest, LocalOriginalIsCopiedPrivatelyAndRemovedByFinish) {
  const int64_t id = f_.AddMedium(true, "9001");
  // Nothing exists at this path, so the size query fails and the local original is used.
  thumbs_.path = elsewhere_.Join("not-there.jpg");
  // A share folder left readable by everyone must not stay so.
  fs::create_directories(ShareDir());
  fs::permissions(ShareDir(), fs::perms::all);
  // The first name tried carries no number: medium 1, stored as "m1.jpg", becomes "1-m1.jpg".
  const std::string target =
      ShareDir() + "/" + std::to_string(id) + "-m" + std::to_string(id) + ".jpg";

  auto file = Files().GetShareableFile(id, "250h");
  ASSERT_TRUE(file) << file.error().Message();
  EXPECT_EQ(file->Path, target);
  EXPECT_TRUE(file->should_delete());
  EXPECT_EQ(ReadFile(target), ReadFile(f_.LocalFile(id)));
  EXPECT_EQ(file->Size, static_cast<int64_t>(fs::file_size(f_.LocalFile(id))));
  EXPECT_EQ(FileMode(target), 0600u);
  EXPECT_EQ(FileMode(ShareDir()), 0700u);
  file->Finish();
  EXPECT_FALSE(fs::exists(target));
  // Finish may delete the copy only, never the original it was made from.
  EXPECT_TRUE(fs::exists(f_.LocalFile(id)));
}

// Two preparations of one medium at once: the second neither rewrites the file the
// first handed out nor removes it when it is done.
TEST_F(ShareableFileTest, EachCopyOfOneMediumIsItsOwn) {
  const int64_t photo = f_.AddMedium(true, "9001");
  thumbs_.path = elsewhere_.Join("not-there.jpg");
  const int64_t video = f_.AddMedium(false, "9006", 1);
  // Opening the stream truncates the file that CopyPath reserved and keeps its mode.
  const ShareableFiles::VideoWriter writer = [](const base::Context &, const db::Medium &,
                                                std::string_view,
                                                const std::string &target) -> base::Result<> {
    std::ofstream(target) << "video bytes";
    return base::Ok();
  };
  // The photo runs through CopyOriginal and the video through the writer, so both users of
  // CopyPath are covered.
  for (const int64_t id : {photo, video}) {
    SCOPED_TRACE(id);
    ShareableFiles files = Files(writer);
    auto first = files.GetShareableFile(id, "250h");
    ASSERT_TRUE(first) << first.error().Message();
    const std::string first_bytes = ReadFile(first->Path);
    // The first copy still exists here, so its name is taken and the second gets a number, as in
    // "1-2-m1.jpg".
    auto second = files.GetShareableFile(id, "250h");
    ASSERT_TRUE(second) << second.error().Message();
    EXPECT_NE(second->Path, first->Path);
    EXPECT_EQ(fs::path(second->Path).parent_path(), fs::path(ShareDir()));
    EXPECT_EQ(ReadFile(second->Path), first_bytes);
    EXPECT_EQ(FileMode(second->Path), 0600u);
    second->Finish();
    EXPECT_FALSE(fs::exists(second->Path));
    EXPECT_EQ(ReadFile(first->Path), first_bytes);
    first->Finish();
    EXPECT_TRUE(fs::is_empty(ShareDir()));
  }
}

TEST_F(ShareableFileTest, PhotoFailures) {
  // Added without a local original, so a missing thumbnail leaves nothing to fall back on and the
  // error names the path.
  const int64_t remote_only = f_.AddMedium(false, "9002");
  thumbs_.path = elsewhere_.Join("not-there.jpg");
  auto missing = Files().GetShareableFile(remote_only, "250h");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().Message().find("not-there.jpg"), std::string::npos);

  // With no path at all, Photo fails before it queries the disk, and the message names the
  // representation instead.
  thumbs_.path.reset();
  auto no_path = Files().GetShareableFile(remote_only, "250h");
  ASSERT_FALSE(no_path);
  EXPECT_EQ(no_path.error().Message(), "invalid thumbnailPath: 250h");

  auto no_medium = Files().GetShareableFile(4242, "250h");
  ASSERT_FALSE(no_medium);
  EXPECT_EQ(no_medium.error().Message(), "invalid mediaID: 4242");

  const int64_t other = f_.AddMedium(false, "9003", 3);
  auto bad_type = Files().GetShareableFile(other, "250h");
  ASSERT_FALSE(bad_type);
  EXPECT_EQ(bad_type.error().Message(), "invalid mediaType: 3");
  // None of these failures gets as far as reserving a copy; a folder that is absent or empty both
  // satisfy the check.
  EXPECT_FALSE(fs::exists(ShareDir()) && !fs::is_empty(ShareDir()));
}

TEST_F(ShareableFileTest, VideoIsWrittenPrivatelyUnderItsStoredName) {
  const int64_t id = f_.AddMedium(false, "9004", 1);
  std::string asked;
  auto file = Files([&](const base::Context &, const db::Medium &m, std::string_view rep,
                        const std::string &target) -> base::Result<> {
                asked = std::string(rep) + " " + std::to_string(m.id);
                std::ofstream(target) << "video bytes";
                // Opens the mode up on purpose: the 0600 expected below must then come from the
                // step after the writer, not from the way the file was reserved.
                fs::permissions(target, fs::perms::all);
                return base::Ok();
              }).GetShareableFile(id, "hls_720p");
  ASSERT_TRUE(file) << file.error().Message();
  EXPECT_EQ(asked, "hls_720p " + std::to_string(id));
  EXPECT_EQ(fs::path(file->Path).filename().string(),
            std::to_string(id) + "-m" + std::to_string(id) + ".jpg");
  // "video bytes" has 11 characters; the size is taken from the file after writing.
  EXPECT_EQ(file->Size, 11);
  EXPECT_EQ(FileMode(file->Path), 0600u);
  file->Finish();
  EXPECT_FALSE(fs::exists(file->Path));
}

TEST_F(ShareableFileTest, FailedVideoLeavesNoCopy) {
  const int64_t id = f_.AddMedium(false, "9005", 1);
  std::string written;
  auto file = Files([&](const base::Context &, const db::Medium &, std::string_view,
                        const std::string &target) -> base::Result<> {
                // A failed call returns no path, so the writer notes the one it was given.
                written = target;
                std::ofstream(target) << "half";
                return base::Error("cannot find remote id: 9005");
              }).GetShareableFile(id, "hls_720p");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().Message(), "cannot find remote id: 9005");
  // Proves that the writer ran; otherwise the check below would pass on an empty path without
  // testing anything.
  ASSERT_FALSE(written.empty());
  EXPECT_FALSE(fs::exists(written));
}

}  // namespace
}  // namespace brendolax::sharing
