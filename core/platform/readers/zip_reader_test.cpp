/*
 * Reads members of small archives written to a temporary folder, through pooled archives and
 * through one the test holds itself. Besides contents and error texts, the tests count the
 * process's open descriptors to see when archives are kept, shared or dropped. Other cases cover
 * names with either separator, references that climb out, and damaged or lying archives.
 */
#include "core/platform/readers/zip_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/base/testing/temp_folder.h"
#include "core/platform/readers/original_reader.h"
#include "core/platform/readers/zip_archive_pool.h"
#include "core/platform/readers/zip_path.h"
#include "core/platform/testing/zip_fixture.h"
#include "core/platform/tools/tool_input.h"

namespace brendolax::platform {
namespace {

// The buffer is smaller than many of the members, so "movie bytes" with its 11 bytes takes at
// least three reads and then an empty one. A failure comes back as text, which lets one comparison
// cover both outcomes.
std::string ReadAll(base::Reader& r) {
  std::string out;
  uint8_t buf[5];
  for (;;) {
    base::Result<size_t> n = r.Read(buf);
    if (!n) return "error: " + n.error().Message();
    if (*n == 0) return out;
    out.append(reinterpret_cast<char*>(buf), *n);
  }
}

// Listing the folder opens a descriptor of its own, which is counted too. Only the difference
// between two calls means something.
int OpenFdCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

class ZipReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    archive_ = folder_.Join("takeout-1.zip");
    // Two members share the name Takeout/a.jpg, and their order matters: the lookup must give the
    // first.
    testing::WriteZip(archive_, {{"Takeout/a.jpg", "first a"},
                                 {"Takeout/b.jpg", "bee"},
                                 {"Takeout/a.jpg", "second a"},
                                 {"Takeout/Photos from 2024/c d.mov", "movie bytes"}});
  }
  std::string Member(const std::string& name) const { return archive_ + name; }

  base::testing::TempFolder folder_;
  std::string archive_;
};

TEST_F(ZipReaderTest, ReadsSizesAndResetsAMember) {
  auto reader = NewZipFileReader(Member("/Takeout/Photos from 2024/c d.mov"));
  ASSERT_TRUE(reader) << reader.error().Message();
  ZipFileReader& r = **reader;
  EXPECT_EQ(r.Size(), 11);
  EXPECT_EQ(r.FilePath(), "Takeout/Photos from 2024/c d.mov");
  EXPECT_EQ(r.ZipPath(), archive_);
  uint8_t half[5];
  // Stops after 5 of the 11 bytes, so that Reset has to go back from the middle of the member.
  ASSERT_TRUE(base::ReadFull(r, half));
  ASSERT_TRUE(r.Reset());
  EXPECT_EQ(ReadAll(r), "movie bytes");
  EXPECT_EQ(r.Size(), 11);
  ASSERT_TRUE(r.Close());
  // Releasing a reader that is already closed must still succeed.
  EXPECT_TRUE(r.Release());
}

TEST_F(ZipReaderTest, MemberNamesMatchExactlyAndTheFirstOfTwinsWins) {
  struct Case {
    std::string path;
    std::string read;  // or the error
  };
  // "x/.." stays inside the archive and is resolved, while a difference in case is not forgiven.
  // The doubled space in one error is where the empty member name stands.
  for (const Case& c : {
           Case{Member("/Takeout/a.jpg"), "first a"},
           Case{Member("\\Takeout\\b.jpg"), "bee"},
           Case{Member("/Takeout/./x/../b.jpg"), "bee"},
           Case{Member("/Takeout/A.jpg"), "file Takeout/A.jpg not found in zip"},
           Case{Member(""), "file  not found in zip"},
           Case{folder_.Join("a.jpg"), "invalid file path: " + folder_.Join("a.jpg")},
       }) {
    SCOPED_TRACE(c.path);
    auto reader = NewZipFileReader(c.path);
    EXPECT_EQ(reader ? ReadAll(**reader) : reader.error().Message(), c.read);
  }
}

TEST_F(ZipReaderTest, AnArchiveStaysOpenForTheRunOneForEachReaderAtOnce) {
  // Drops archives that earlier tests may have left idle, so that `before` counts none of them.
  CloseIdleZipArchives();
  const int before = OpenFdCount();
  for (const char* name : {"/Takeout/a.jpg", "/Takeout/b.jpg", "/Takeout/missing.jpg"}) {
    auto reader = NewZipFileReader(Member(name));
    if (reader) {
      ASSERT_TRUE((*reader)->Close());
    }
    // The closed reader still exists here, so it is Close that handed the archive back for the
    // next round. The missing member borrows the archive as well, and its failure must return it.
    EXPECT_EQ(OpenFdCount(), before + 1) << "one archive kept, whatever was read";
  }
  {
    // Readers at once decompress each from an archive of their own.
    auto a = NewZipFileReader(Member("/Takeout/a.jpg"));
    auto b = NewZipFileReader(Member("/Takeout/b.jpg"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(OpenFdCount(), before + 2);
    // Read in the opposite order of opening, to show that neither reader disturbs the other.
    EXPECT_EQ(ReadAll(**b), "bee");
    EXPECT_EQ(ReadAll(**a), "first a");
  }
  // An archive replaced on disk is opened anew, and the kept ones of the old file go.
  testing::WriteZip(archive_, {{"Takeout/b.jpg", "new bee"}});
  auto replaced = NewZipFileReader(Member("/Takeout/b.jpg"));
  ASSERT_TRUE(replaced);
  EXPECT_EQ(ReadAll(**replaced), "new bee");
  // Destroying the reader without Close must hand its archive back as well.
  replaced->reset();
  EXPECT_EQ(OpenFdCount(), before + 1);
  CloseIdleZipArchives();
  EXPECT_EQ(OpenFdCount(), before);
}

TEST_F(ZipReaderTest, MembersAreFoundByTheirNamesAsStoredWithEitherSeparator) {
  const std::string windows = folder_.Join("windows.zip");
  testing::WriteZip(windows, {{"Takeout\\Photos\\a.jpg", "written on windows"},
                              {"Takeout\\b.jpg", "first b"},
                              {"Takeout/b.jpg", "second b"}});
  for (const std::string& path :
       {windows + "/Takeout/Photos/a.jpg", windows + "\\Takeout\\Photos\\a.jpg"}) {
    SCOPED_TRACE(path);
    auto reader = NewZipFileReader(path);
    ASSERT_TRUE(reader) << reader.error().Message();
    // The reader reports "/" even though this archive stores the name with backslashes.
    EXPECT_EQ((*reader)->FilePath(), "Takeout/Photos/a.jpg");
    EXPECT_EQ(ReadAll(**reader), "written on windows");
    ASSERT_TRUE((*reader)->Reset());
    EXPECT_EQ(ReadAll(**reader), "written on windows");
  }
  // A name as stored comes before one that only reads the same with "\" as "/".
  EXPECT_EQ(ReadAll(*NewZipFileReader(windows + "/Takeout/b.jpg").value()), "second b");
}

TEST_F(ZipReaderTest, AMemberDeclaringMoreBytesThanItHoldsIsRefused) {
  const std::string lying = folder_.Join("lying.zip");
  // The third value is the declared size: 0xF0000000 is 4026531840, against the 5 bytes of
  // "small".
  testing::WriteZip(lying, {{"a.jpg", "small", 0xF0000000u}});
  auto reader = NewZipFileReader(lying + "/a.jpg");
  // The message is evaluated only when the assertion fails, that is, when there is a reader to ask
  // for its size.
  ASSERT_FALSE(reader) << "size " << (*reader)->Size();
  EXPECT_EQ(reader.error().Message(),
            "member a.jpg declares 4026531840 bytes in 5 compressed bytes of " + lying);
}

TEST_F(ZipReaderTest, AReferenceThatClimbsOutOfItsArchiveIsRefusedEverywhere) {
  // These files lie where a reference might lead if it were cleaned into a plain path, so a
  // refusal cannot be mistaken for a missing file.
  folder_.Write("y.jpg", "beside the archive");
  folder_.Write("Takeout/y.jpg", "beside the archive");
  for (const std::string& path : {Member("/../y.jpg"), Member("/Takeout/../../y.jpg"),
                                  Member("\\..\\y.jpg"), Member("/a\\b/../../../y.jpg")}) {
    SCOPED_TRACE(path);
    // A climbing reference still counts as a zip member path. If it passed for a plain one,
    // callers could open it as an ordinary file.
    EXPECT_TRUE(IsZipMemberPath(path));
    const std::string invalid = "invalid file path: " + path;
    EXPECT_EQ(NewZipFileReader(path).error().Message(), invalid);
    EXPECT_EQ(OpenOriginal(path).error().Message(), invalid);
    EXPECT_EQ(PrepareToolInput(path, folder_.Join("cache")).error().Message(),
              "failed to get unzipped path: " + invalid);
  }
  auto archive = ZipArchive::Open(archive_);
  ASSERT_TRUE(archive);
  EXPECT_EQ(
      NewZipFileReaderFromZipReader(std::move(*archive), "Takeout/../../y.jpg").error().Message(),
      "invalid file path: Takeout/../../y.jpg");
}

TEST_F(ZipReaderTest, DamagedArchivesAndMembersAreErrors) {
  // At 28 bytes the text is longer than the 22 of an end record, so it is refused for lacking the
  // signature and not for being too short.
  const std::string not_zip = folder_.Write("broken.zip", "PK but not really an archive");
  auto broken = NewZipFileReader(not_zip + "/a.jpg");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().Message(), "open " + not_zip + ": Not a zip archive");

  // The member's bytes no longer match the checksum the directory records.
  std::string bytes = base::testing::ReadFile(archive_);
  // The replacement has the same length, so every offset and size stays valid and only the
  // checksum is wrong.
  bytes.replace(bytes.find("bee"), 3, "BEE");
  folder_.Write("takeout-1.zip", bytes);
  auto damaged = NewZipFileReader(Member("/Takeout/b.jpg"));
  // Opening still succeeds, as the checksum can be compared only once the bytes are read.
  ASSERT_TRUE(damaged);
  EXPECT_EQ(ReadAll(**damaged), "error: read Takeout/b.jpg: CRC error");
}

TEST_F(ZipReaderTest, ReadersOverACallersArchiveLeaveItOpen) {
  const std::shared_ptr<ZipArchive> archive = ZipArchive::Open(archive_).value();
  EXPECT_EQ(archive->Count(), 4u);
  {
    auto a = NewZipFileReaderFromZipReader(archive, "/Takeout\\a.jpg");
    ASSERT_TRUE(a) << a.error().Message();
    EXPECT_EQ((*a)->FilePath(), "Takeout/a.jpg");
    EXPECT_EQ((*a)->ZipPath(), "");
    // Must leave the shared archive usable, which the next reader opened from it proves.
    ASSERT_TRUE((*a)->Close());
  }
  auto b = NewZipFileReaderFromZipReader(archive, "Takeout/b.jpg");
  ASSERT_TRUE(b);
  uint8_t one[1];
  ASSERT_TRUE(base::ReadFull(**b, one));
  ASSERT_TRUE((*b)->Reset());
  EXPECT_EQ(ReadAll(**b), "bee");

  EXPECT_EQ(NewZipFileReaderFromZipReader(nullptr, "a.jpg").error().Message(), "zip reader is nil");
  // Each of these cleans to an empty name, and the error quotes the text as it was given.
  for (const char* invalid : {"", ".", "/"}) {
    EXPECT_EQ(NewZipFileReaderFromZipReader(archive, invalid).error().Message(),
              std::string("invalid file path: ") + invalid);
  }
  // The whole stored name is needed: the last part of "Takeout/b.jpg" alone finds nothing.
  EXPECT_EQ(NewZipFileReaderFromZipReader(archive, "b.jpg").error().Message(),
            "file b.jpg not found in zip");
}

}  // namespace
}  // namespace brendolax::platform
