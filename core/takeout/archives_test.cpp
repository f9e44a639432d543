/*
 * Checks how an ArchiveSet finds, keeps and reads its archives, against zip files written to a
 * temporary folder. The fixture's archive lies in a folder that is itself named like a zip file,
 * and it holds both a doubled entry name and a folder ending in ".zip", so that splitting a full
 * path at the wrong place or taking the wrong entry shows in the text read. The last test writes
 * archives of its own to meet the size limit from both sides.
 */
#include "core/takeout/archives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/base/testing/temp_folder.h"
#include "core/platform/testing/deflated_zip.h"
#include "core/platform/testing/zip_fixture.h"

namespace brendolax::takeout {
namespace {

class ArchivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder_.Join("photos.zip"));
    archive_ = folder_.Join("photos.zip/takeout-20240102T030405Z.zip");
    platform::testing::WriteZip(archive_, {{"Takeout/a.json", "{}"},
                                           {"Takeout/old.zip/b.json", "bee"},
                                           {"Takeout/a.json", "second"}});
  }

  // Turns failures of both steps into text, so a test can compare content and errors alike. The
  // limit of 100 bytes is ample for the fixture's entries.
  std::string Read(ArchiveSet& set, const std::string& full_path) {
    base::Result<ArchiveMember> member = set.Resolve(full_path);
    if (!member) return "error: " + member.error().Message();
    base::Result<std::string> text = member->archive->ReadMember(member->index, 100);
    return text ? *text : "error: " + text.error().Message();
  }

  base::testing::TempFolder folder_;
  std::string archive_;
};

TEST_F(ArchivesTest, OpensEachArchiveOnceForTheRun) {
  ArchiveSet set;
  base::Result<TakeoutArchive*> first = set.Open(archive_);
  ASSERT_TRUE(first) << first.error().Message();
  EXPECT_EQ(*set.Open(archive_), *first);
  // The run keeps reading the archive it opened, whatever happens to its path.
  std::filesystem::remove(archive_);
  EXPECT_EQ(Read(set, archive_ + "/Takeout/a.json"), "{}");
}

TEST_F(ArchivesTest, SplitsAFullPathAtTheArchiveAndFindsTheStoredName) {
  ArchiveSet set;
  // A folder named like an archive above it, and a folder so named inside it.
  EXPECT_EQ(Read(set, archive_ + "/Takeout/old.zip/b.json"), "bee");
  // A name listed twice is its first entry.
  EXPECT_EQ(Read(set, archive_ + "/Takeout/a.json"), "{}");
  EXPECT_EQ(Read(set, archive_ + "/Takeout/none.json"),
            "error: file Takeout/none.json not found in zip");
}

TEST_F(ArchivesTest, RefusesFullPathsThatLeaveTheArchiveOrNeedCleaning) {
  ArchiveSet set;
  for (const char* member :
       {"/../takeout-20240102T030405Z.zip/Takeout/a.json", "/Takeout/../Takeout/a.json",
        "//Takeout/a.json", "/Takeout/./a.json", "/Takeout\\a.json", ""}) {
    EXPECT_EQ(Read(set, archive_ + member), "error: invalid file path: " + archive_ + member);
  }
  // The only ".zip/" here follows a folder, not a regular file, so no prefix is left to try.
  const std::string plain = folder_.Write("photos.zip/a.json", "{}");
  EXPECT_EQ(Read(set, plain), "error: invalid file path: " + plain);
}

// Writes one deflated entry whose headers claim that it inflates to 10 bytes.
void WriteUnderstatedZip(const std::string& path, const std::string& content) {
  platform::testing::WriteDeflatedZip(path, {{"bomb.json", content}});
  std::string bytes = base::testing::ReadFile(path);
  // The length is given because the text holds NULs, which would otherwise cut it after one byte.
  // Four little-endian bytes replace four, so later offsets do not move.
  const auto claim_ten = [&](size_t at) { bytes.replace(at, 4, std::string("\x0a\0\0\0", 4)); };
  claim_ten(22);                             // the local header's uncompressed size
  claim_ten(bytes.find("PK\x01\x02") + 24);  // the directory's
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(ArchivesTest, RefusesAMemberThatInflatesBeyondTheLimit) {
  // small.json is exactly at the limit and bomb.json one byte above it; runs of spaces deflate so
  // well that the file stays under 100,000 bytes.
  const std::string path = folder_.Join("takeout-20240102T030405Z-1.zip");
  platform::testing::WriteDeflatedZip(path,
                                      {{"small.json", std::string(kMaxMetadataBytes, ' ')},
                                       {"bomb.json", std::string(kMaxMetadataBytes + 1, ' ')}});
  ASSERT_LT(std::filesystem::file_size(path), 100'000u);
  const std::string understated = folder_.Join("takeout-20240102T030405Z-2.zip");
  WriteUnderstatedZip(understated, std::string(kMaxMetadataBytes + 1, ' '));

  ArchiveSet set;
  TakeoutArchive* opened = *set.Open(path);
  base::Result<std::string> read =
      opened->ReadMember(*opened->Find("small.json"), kMaxMetadataBytes);
  ASSERT_TRUE(read) << read.error().Message();
  EXPECT_EQ(read->size(), static_cast<size_t>(kMaxMetadataBytes));
  // An understated member is refused as soon as it gives more than it declares.
  for (const auto& [archive, refusal] :
       {std::pair{path, "bomb.json inflates to more than 8388608 bytes"},
        std::pair{understated,
                  "read bomb.json: Zip archive inconsistent: more bytes than the directory "
                  "declares"}}) {
    // The first archive states the true size and is refused before a byte is read; the second
    // claims 10 bytes, passes that check and fails in the reader.
    opened = *set.Open(archive);
    read = opened->ReadMember(*opened->Find("bomb.json"), kMaxMetadataBytes);
    ASSERT_FALSE(read) << archive;
    EXPECT_EQ(read.error().Message(), refusal);
  }
}

}  // namespace
}  // namespace brendolax::takeout
