/*
 * Exercises GetExifOrientation on byte buffers built in memory. TiffWriter makes a TIFF structure
 * in either byte order, and Concat and Text put a marker or container bytes in front of it. The
 * cases go from well-formed blocks to cut, looping and absent ones, and end with randomly damaged
 * data, where a value or ErrExifNotFound is accepted but no other error.
 */
#include "core/platform/resize/exif_orientation.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/platform/resize/testing/image_fixtures.h"

namespace brendolax::platform {
namespace {

using testing::ExifEntry;
using testing::kExifLong;
using testing::kExifOrientationTag;
using testing::kExifShort;
using testing::Orientation;

// A TIFF structure with one directory per list, chained in order.
class TiffWriter {
 public:
  explicit TiffWriter(bool big_endian) : big_(big_endian) {}
  std::vector<uint8_t> Build(const std::vector<std::vector<ExifEntry>>& directories) const {
    return testing::TiffStructure(big_, directories);
  }

 private:
  bool big_;
};

// A prefix does not disturb a TIFF structure, because the offsets inside it count from its own
// first byte.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

// The explicit length 6 keeps the two zero bytes; built from the bare literal, the string would
// end after "Exif".
const std::vector<uint8_t> kMarker = Text(std::string("Exif\0\0", 6));

TEST(GetExifOrientationTest, ReadsTheOrientationOfTheBlock) {
  TiffWriter le(false), be(true);
  const ExifEntry other{0x010F, 2, 4, 0x41424344};  // a camera maker before it
  // The reader starts from 1 and replaces it only with a readable, non-empty list of shorts. So 8
  // followed by 3 gives 3, while a long or a count of 0 leaves the 1.
  const struct {
    const char* name;
    std::vector<uint8_t> data;
    uint16_t want;
  } cases[] = {
      {"little-endian", le.Build({{other, Orientation(6)}}), 6},
      {"big-endian", be.Build({{Orientation(3)}}), 3},
      {"no orientation entry", le.Build({{other}}), 1},
      {"last entry of a directory wins", le.Build({{Orientation(8), Orientation(3)}}), 3},
      // The directory after the first is the thumbnail's: its orientation is not the image's.
      {"the thumbnail's orientation does not count", le.Build({{Orientation(1)}, {Orientation(8)}}),
       1},
      {"not even where the image has none", be.Build({{other}, {Orientation(6)}}), 1},
      {"nor over the image's", be.Build({{Orientation(6)}, {Orientation(1)}}), 6},
      {"a value that is not a short is skipped",
       le.Build({{{kExifOrientationTag, kExifLong, 1, 6}}}), 1},
      {"an empty value list is skipped", le.Build({{{kExifOrientationTag, kExifShort, 0, 6}}}), 1},
      {"inside a JPEG segment",
       Concat({Text("\xFF\xD8\xFF\xE1"), kMarker, be.Build({{Orientation(5)}})}), 5},
      {"bare, after other bytes", Concat({Text("RIFF....WEBPEXIF"), le.Build({{Orientation(7)}})}),
       7},
      // A chance header in compressed bytes ahead of the real, marked block.
      {"the marked block wins",
       Concat({le.Build({{Orientation(2)}}), kMarker, le.Build({{Orientation(8)}})}), 8},
  };
  for (const auto& c : cases) {
    const auto got = GetExifOrientation(c.data);
    // Stops before the value is read from a failed result; the name tells which row broke.
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST(GetExifOrientationTest, ABlockCutShortGivesWhatItsEntriesSay) {
  // Layout: 8 bytes of header, 2 of entry count, then 12 for each entry, so the second entry
  // starts at byte 22.
  const std::vector<uint8_t> block = TiffWriter(false).Build({{Orientation(6), Orientation(3)}});
  // The second entry is cut off: the first one counts.
  const std::vector<uint8_t> cut(block.begin(), block.begin() + 10 + 12 + 4);
  // With 26 bytes left, the second entry's tag and type can still be read but its count cannot, so
  // its 3 is skipped and the 6 stays.
  EXPECT_EQ(GetExifOrientation(cut).value(), 6);
  // Only the header and the entry count are left.
  const std::vector<uint8_t> bare(block.begin(), block.begin() + 10);
  // The count still says 2, but the first tag at byte 10 is missing, which ends the loop with the
  // default.
  EXPECT_EQ(GetExifOrientation(bare).value(), 1);
}

TEST(GetExifOrientationTest, ADirectoryChainThatLoopsEnds) {
  std::vector<uint8_t> block = TiffWriter(false).Build({{Orientation(6)}});
  // The block ends with the 4-byte offset of the next directory, low byte first, so writing 8 here
  // points it at the directory right behind the header.
  block[block.size() - 4] = 8;  // the next directory is the first one again
  EXPECT_EQ(GetExifOrientation(block).value(), 6);
}

TEST(GetExifOrientationTest, BytesWithoutABlockAreNotFound) {
  // The header is well formed, but its directory offset is 65535 in a buffer of 8 bytes.
  const std::vector<uint8_t> header_only = {'I', 'I', 0x2A, 0, 0xFF, 0xFF, 0, 0};  // far away
  for (const auto& data : {std::vector<uint8_t>{}, Text("no exif here at all"), header_only,
                           Concat({kMarker, Text("MM")})}) {
    const auto got = GetExifOrientation(data);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().Is(ErrExifNotFound()));
  }
}

// Damaged blocks (outside input) never read outside the data.
TEST(GetExifOrientationTest, SurvivesDamagedBlocks) {
  const std::vector<uint8_t> valid =
      Concat({kMarker, TiffWriter(true).Build({{Orientation(6), {0x8769, kExifLong, 1, 26}},
                                               {Orientation(1), {0x0100, kExifShort, 9, 4}}})});
  // A fixed seed gives the same damage in every run, so a failing round can be repeated.
  std::mt19937 random(20);
  for (int round = 0; round < 5000; ++round) {
    std::vector<uint8_t> damaged = valid;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) damaged[random() % damaged.size()] = random() & 0xFF;
    // Also cuts 0 to 11 bytes off the end, after 1 to 4 bytes were overwritten.
    damaged.resize(damaged.size() - random() % 12);
    const auto got = GetExifOrientation(damaged);
    // A value is not checked, since a changed byte can turn the orientation into another number.
    if (!got) {
      EXPECT_TRUE(got.error().Is(ErrExifNotFound()));
    }
  }
}

}  // namespace
}  // namespace brendolax::platform
