#include "core/platform/readers/zip_archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/testing/temp_folder.h"
#include "core/platform/testing/deflated_zip.h"
#include "core/platform/testing/zip_fixture.h"

namespace brendolax::platform {
namespace {

// Reads the member to its end, `chunk` bytes at a time.
std::string ReadMember(ZipArchive& archive, uint64_t index, size_t chunk = 7) {
  auto stream = archive.OpenMember(index);
  if (!stream) return "error: " + stream.error().Message();
  std::string out;
  std::vector<uint8_t> buffer(chunk);
  for (;;) {
    const base::Result<size_t> n = (*stream)->Read(buffer);
    if (!n) return "error: " + n.error().Message();
    if (*n == 0) return out;
    out.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
  }
}

class ZipArchiveTest : public ::testing::Test {
 protected:
  std::shared_ptr<ZipArchive> Open(const std::string& path) {
    auto archive = ZipArchive::Open(path);
    EXPECT_TRUE(archive) << archive.error().Message();
    return archive ? std::shared_ptr<ZipArchive>(std::move(*archive)) : nullptr;
  }

  base::testing::TempFolder folder_;
};

// Archives over 4 GiB keep every size and offset in their ZIP64 records: the plain
// records only say "see there".
TEST_F(ZipArchiveTest, ReadsTheSizesAndOffsetsOfZip64Records) {
  const std::string path = folder_.Join("big.zip");
  testing::WriteZip(path, {{"Takeout/a.jpg", "first"}, {"Takeout/b.json", "{\"x\":1}"}},
                    /*zip64=*/true);
  const std::shared_ptr<ZipArchive> archive = Open(path);
  ASSERT_TRUE(archive);
  ASSERT_EQ(archive->Count(), 2u);
  EXPECT_EQ(archive->Name(1), "Takeout/b.json");
  EXPECT_EQ(archive->FindStored("Takeout/b.json"), 1u);
  EXPECT_EQ(archive->CheckedSize(1).value_or(-1), 7);
  EXPECT_EQ(ReadMember(*archive, 0), "first");
  EXPECT_EQ(ReadMember(*archive, 1), "{\"x\":1}");
}

// Inflaters go back to the archive and serve the next members: one left half read must
// leave nothing of its input to the next.
TEST_F(ZipArchiveTest, DeflatedMembersReadWholeAfterOneLeftHalfRead) {
  const std::string path = folder_.Join("deflated.zip");
  const std::string long_text(200'000, 'a');
  std::string mixed;
  for (int i = 0; i < 20'000; ++i) mixed += std::to_string(i * 7919) + ",";
  testing::WriteDeflatedZip(path, {{"long.txt", long_text}, {"mixed.txt", mixed}, {"e", ""}});
  const std::shared_ptr<ZipArchive> archive = Open(path);
  ASSERT_TRUE(archive);
  {
    auto half = archive->OpenMember(1);
    ASSERT_TRUE(half);
    std::vector<uint8_t> some(1000);
    ASSERT_EQ((*half)->Read(some).value_or(0), some.size());
  }
  EXPECT_EQ(ReadMember(*archive, 0, 4096), long_text);
  EXPECT_EQ(ReadMember(*archive, 1, 100'000), mixed);
  EXPECT_EQ(ReadMember(*archive, 2), "");
  EXPECT_EQ(ReadMember(*archive, 1), mixed);
}

// The directory is outside input: a member it places outside the file, or a count it
// cannot hold, is refused when the archive opens.
TEST_F(ZipArchiveTest, RefusesADirectoryThatPointsOutsideTheFile) {
  const std::string path = folder_.Join("a.zip");
  testing::WriteZip(path, {{"a.jpg", "bytes"}});
  const std::string good = base::testing::ReadFile(path);
  const size_t directory = good.find("PK\x01\x02");
  const size_t end = good.find("PK\x05\x06");
  struct Damage {
    size_t at;
    std::string bytes;
  };
  for (const Damage& damage : {Damage{directory + 42, std::string("\x00\x10\x00\x00", 4)},
                               Damage{directory + 20, std::string("\x00\x10\x00\x00", 4)},
                               Damage{end + 8, std::string("\x09\x00\x09\x00", 4)},
                               Damage{end + 16, std::string("\x00\x10\x00\x00", 4)}}) {
    std::string bytes = good;
    bytes.replace(damage.at, damage.bytes.size(), damage.bytes);
    folder_.Write("a.zip", bytes);
    auto archive = ZipArchive::Open(path);
    ASSERT_FALSE(archive) << damage.at;
    EXPECT_EQ(archive.error().Message(), "open " + path + ": Zip archive inconsistent");
  }
}

}  // namespace
}  // namespace brendolax::platform
