// Opening a medium's file for upload: plain files, and members of zip archives extracted
// into a staging folder of the cache that nothing escapes and nothing outlives.
#include "core/upload/upload_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/base/testing/temp_folder.h"
#include "core/cache/testing/cache_fixture.h"
#include "core/platform/testing/fake_host.h"
#include "core/platform/testing/zip_fixture.h"
#include "core/upload/upload_service.h"

namespace brendolax::upload {
namespace {

namespace fs = std::filesystem;
using base::testing::ReadFile;
using platform::testing::WriteZip;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Reads as many bytes as the reader says it holds, from where it stands; one that ends earlier
// fails the test.
std::string ReadAll(media::ReadCloserWithSize& reader) {
  std::string out(static_cast<size_t>(reader.Size()), '\0');
  EXPECT_TRUE(base::ReadFull(reader, {reinterpret_cast<uint8_t*>(out.data()), out.size()}));
  return out;
}

// Gives each test an archive of ordinary and hostile member names, in a temporary folder apart
// from the cache folder that members are extracted into.
class UploadSourceTest : public ::testing::Test {
 protected:
  UploadSourceTest() {
    // `a` is a file while `a/b.jpg` needs a folder of the same name, so the two could not lie side
    // by side in one staging folder; each test stages one member per medium id.
    WriteZip(archive_, {{"Takeout/Google Photos/a.jpg", "photo a"},
                        {"../../x", "climbs out"},
                        {"a", "plain a"},
                        {"a/b.jpg", "nested"},
                        {"//x", "absolute"}});
  }
  // The parent of the staging folders. It appears with the first extraction, which lets a test
  // tell that a plain file was never staged.
  std::string Takeout() const { return cf_.dir() + "/takeout"; }
  // Every file below the temporary folder and the cache's parent, as relative paths.
  std::vector<std::string> FilesOutside() const {
    std::vector<std::string> found;
    for (const fs::path& root : {fs::path(files_.path()), fs::path(cf_.dir()).parent_path()}) {
      for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // The archive and whatever lies under the cache folder are expected to be there; any other
        // regular file counts as having got out.
        if (entry.is_regular_file() && entry.path() != archive_ &&
            !entry.path().string().starts_with(cf_.dir())) {
          found.push_back(entry.path().filename().string());
        }
      }
    }
    return found;
  }

  base::testing::TempFolder files_;
  // Built from `files_`, which must therefore be declared first. The constructor's body fills the
  // archive once the members exist.
  const std::string archive_ = files_.Join("takeout-20240101T000000Z.zip");
  cache::testing::CacheFixture cf_;
  std::shared_ptr<platform::testing::FakeHost> host_ =
      std::make_shared<platform::testing::FakeHost>(cf_.dir());
  UploadService service_{
      std::shared_ptr<db::Repo>(&cf_.library().repo(), [](db::Repo*) {}),
      cf_.log().logger(),
      std::make_shared<UploadClient>(),
      std::make_shared<platform::Provider>(cf_.cache(), host_, host_, cf_.log().logger()),
      nullptr,
      host_,
      nullptr,
      2};
};

TEST_F(UploadSourceTest, AZipMemberIsReadFromACopyThatReleaseRemoves) {
  // A reference to a member is the archive's path, a slash and the member's name.
  auto source = service_.PrepareUploadSource(42, archive_ + "/Takeout/Google Photos/a.jpg");
  ASSERT_TRUE(source) << source.error().Message();
  // The id is padded to six digits, so 42 becomes "000042", and the member's own folders are kept
  // below the staging folder.
  EXPECT_EQ(source->LocalReference(), Takeout() + "/upload_000042/Takeout/Google Photos/a.jpg");
  EXPECT_EQ(ReadAll(source->Reader()), "photo a");
  EXPECT_EQ(ReadFile(source->LocalReference()), "photo a");
  ASSERT_TRUE(source->Release());
  EXPECT_FALSE(fs::exists(Takeout() + "/upload_000042"));
  // Releasing removes the medium's own folder and leaves the parent, which other media may be
  // using at the same time.
  EXPECT_TRUE(fs::exists(Takeout()));

  auto long_id = service_.PrepareUploadSource(12345678, archive_ + "/a");
  ASSERT_TRUE(long_id) << long_id.error().Message();
  // Six digits are the least, not the most: an id of eight digits is written in full, so two long
  // ids cannot end up in one folder.
  EXPECT_EQ(long_id->LocalReference(), Takeout() + "/upload_12345678/a");
  {
    // A source dropped without a release still removes its copy.
    UploadSource dropped = std::move(*long_id);
  }
  // The source left behind in `long_id` has no reader any more, so its destructor at the end of
  // the test has nothing to release.
  EXPECT_FALSE(fs::exists(Takeout() + "/upload_12345678"));
}

// Archives hold names longer than a folder entry can be: the copy gets one that fits,
// with the extension the readers go by, and whole characters.
TEST_F(UploadSourceTest, AMemberWithANameTooLongForAFolderEntryIsStagedUnderOneThatFits) {
  std::string long_name;
  for (int i = 0; i < 150; ++i) long_name += "\xc3\xa4";  // "ä", 300 bytes in all
  // The folder on the way to the member is too long as well, so each part of the path has to be
  // shortened, not just the file name.
  const std::string folder(300, 'f');
  WriteZip(archive_, {{"Takeout/" + folder + "/" + long_name + ".jpg", "long photo"}});

  auto source =
      service_.PrepareUploadSource(11, archive_ + "/Takeout/" + folder + "/" + long_name + ".jpg");
  ASSERT_TRUE(source) << source.error().Message();
  const fs::path staged(source->LocalReference());
  EXPECT_EQ(ReadAll(source->Reader()), "long photo");
  const std::string name = staged.filename().string();
  EXPECT_LE(name.size(), 255u);
  EXPECT_TRUE(name.ends_with(".jpg")) << name;
  // Without the four bytes of ".jpg", what is left must be the beginning of the original name.
  EXPECT_TRUE(long_name.starts_with(name.substr(0, name.size() - 4)));
  // Each "ä" takes two bytes and ".jpg" four, so a name of whole characters has an even length. Of
  // the 255 bytes allowed, 251 are left beside the extension; that is room for 125 characters,
  // which makes 254 bytes in all.
  EXPECT_EQ(name.size() % 2, 0u) << "a character was cut in two";
  // The folder's name is plain ASCII and has no extension to keep, so it is cut at exactly 255
  // bytes.
  EXPECT_EQ(staged.parent_path().filename().string(), std::string(255, 'f'));
  ASSERT_TRUE(source->Release());
  EXPECT_FALSE(fs::exists(Takeout() + "/upload_000011"));
}

TEST_F(UploadSourceTest, APlainFileIsOpenedWhereItIsAndReleasedAlone) {
  // A real folder that is called like an archive: the reference looks like one to a zip member,
  // yet it names a plain file and must be opened as such.
  const std::string folder_like_archive = files_.Write("photos.zip/b.jpg", "photo b");
  for (const std::string& path : {files_.Write("b.jpg", "photo b"), folder_like_archive}) {
    auto source = service_.PrepareUploadSource(7, path);
    ASSERT_TRUE(source) << path << ": " << source.error().Message();
    EXPECT_EQ(source->LocalReference(), path);
    EXPECT_EQ(ReadAll(source->Reader()), "photo b");
    EXPECT_TRUE(source->Release());
    // The source has no staging folder here, so releasing it closes the reader and must leave the
    // user's file in place.
    EXPECT_TRUE(fs::exists(path));
  }
  EXPECT_FALSE(fs::exists(Takeout()));
  EXPECT_EQ(service_.PrepareUploadSource(7, files_.Join("missing.jpg")).error().Message(),
            "open " + files_.Join("missing.jpg") + ": no such file or directory");
}

TEST_F(UploadSourceTest, MembersThatAreMissingOrNotPlainRelativePathsAreRefused) {
  struct Case {
    std::string member;  // as the reference writes it
    std::string error;
  };
  // The first member is merely absent. The second climbs out once its backslashes count as
  // separators. The others hold a backslash or a NUL byte, and their errors show the name quoted
  // and escaped. The NUL case passes its length, 7, because a string built from the literal alone
  // would end after "/a".
  const Case cases[] = {
      {"/Takeout/b.jpg", "file Takeout/b.jpg not found in zip"},
      {"/..\\..\\x", "refusing to extract zip member of " + archive_ +
                         "/..\\..\\x: it climbs out of its archive"},
      {"/\\/x", "refusing to extract zip member \"/\\\\/x\": not a plain relative path"},
      {"/a\\b.jpg", "refusing to extract zip member \"/a\\\\b.jpg\": not a plain relative path"},
      {std::string("/a\0.jpg", 7),
       "refusing to extract zip member \"/a\\x00.jpg\": not a plain relative path"},
  };
  for (const Case& c : cases) {
    auto source = service_.PrepareUploadSource(5, archive_ + c.member);
    ASSERT_FALSE(source) << c.error;
    EXPECT_EQ(source.error().Message(), c.error);
    // A refusal must not leave the medium's staging folder behind either.
    EXPECT_FALSE(fs::exists(Takeout() + "/upload_000005")) << c.error;
  }
  EXPECT_THAT(FilesOutside(), ::testing::IsEmpty());
}

TEST_F(UploadSourceTest, StagingStartsAfreshAndWritesNothingThroughALink) {
  // What a crash left behind: the staging folder, with a link where the copy goes.
  const std::string outside = files_.Join("outside");
  fs::create_directories(outside);
  const std::string staging = Takeout() + "/upload_000009";
  fs::create_directories(staging);
  // If the old folder were used again, writing "a/b.jpg" would follow this link and put the copy
  // into `outside`.
  fs::create_directory_symlink(outside, staging + "/a");
  std::ofstream(staging + "/stale.jpg") << "old";

  auto source = service_.PrepareUploadSource(9, archive_ + "/a/b.jpg");
  ASSERT_TRUE(source) << source.error().Message();
  EXPECT_EQ(ReadFile(staging + "/a/b.jpg"), "nested");
  // The copy went into a real folder `a`, made anew, and not through the link.
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_FALSE(fs::exists(staging + "/stale.jpg"));
  ASSERT_TRUE(source->Release());
  EXPECT_FALSE(fs::exists(staging));
}

TEST_F(UploadSourceTest, AFailedCopyLeavesNoStagingFolder) {
  // The stored member's bytes no longer match its checksum: reading it fails at its end.
  std::string bytes = ReadFile(archive_);
  // The text can be found because the member is stored uncompressed. Its name, "Google
  // Photos/a.jpg", does not match the search, so the hit is the content.
  const size_t at = bytes.find("photo a");
  ASSERT_NE(at, std::string::npos);
  // One letter is exchanged for another, so the length and the archive's offsets still hold and
  // the checksum alone is wrong.
  bytes[at] = 'P';
  std::ofstream(archive_, std::ios::binary | std::ios::trunc) << bytes;

  auto source = service_.PrepareUploadSource(3, archive_ + "/Takeout/Google Photos/a.jpg");
  ASSERT_FALSE(source);
  EXPECT_EQ(source.error().Message(), "read Takeout/Google Photos/a.jpg: CRC error");
  // The caller gets no source to release in this case, so the failing call itself has to clear the
  // folder away.
  EXPECT_FALSE(fs::exists(Takeout() + "/upload_000003"));
}

}  // namespace
}  // namespace brendolax::upload
