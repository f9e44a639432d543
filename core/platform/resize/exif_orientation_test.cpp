#include "core/platform/resize/exif_orientation.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace brendolax::platform {
namespace {

struct Entry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint32_t value;  // the value field as written: inline shorts or an offset
};

constexpr uint16_t kOrientation = 0x0112;
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;

Entry Orientation(uint16_t v) { return {kOrientation, kShort, 1, v}; }

// A TIFF structure with one directory per list, chained in order.
class TiffWriter {
 public:
  explicit TiffWriter(bool big_endian) : big_(big_endian) {}

  std::vector<uint8_t> Build(const std::vector<std::vector<Entry>>& directories) {
    out_.clear();
    out_.push_back(big_ ? 'M' : 'I');
    out_.push_back(big_ ? 'M' : 'I');
    U16(0x2A);
    U32(8);
    for (size_t d = 0; d < directories.size(); ++d) {
      const auto& entries = directories[d];
      U16(static_cast<uint16_t>(entries.size()));
      for (const Entry& e : entries) {
        U16(e.tag);
        U16(e.type);
        U32(e.count);
        // A short sits in the first two bytes of the value field.
        if (e.type == kShort && e.count <= 2) {
          U16(static_cast<uint16_t>(e.value));
          U16(0);
        } else {
          U32(e.value);
        }
      }
      const bool last = d + 1 == directories.size();
      U32(last ? 0 : static_cast<uint32_t>(out_.size() + 4));
    }
    return out_;
  }

 private:
  void U16(uint16_t v) {
    if (big_) {
      out_.push_back(v >> 8), out_.push_back(v & 0xFF);
    } else {
      out_.push_back(v & 0xFF), out_.push_back(v >> 8);
    }
  }
  void U32(uint32_t v) {
    if (big_) {
      U16(v >> 16), U16(v & 0xFFFF);
    } else {
      U16(v & 0xFFFF), U16(v >> 16);
    }
  }

  bool big_;
  std::vector<uint8_t> out_;
};

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

const std::vector<uint8_t> kMarker = Text(std::string("Exif\0\0", 6));

TEST(GetExifOrientationTest, ReadsTheOrientationOfTheBlock) {
  TiffWriter le(false), be(true);
  const Entry other{0x010F, 2, 4, 0x41424344};  // a camera maker before it
  const struct {
    const char* name;
    std::vector<uint8_t> data;
    uint16_t want;
  } cases[] = {
      {"little-endian", le.Build({{other, Orientation(6)}}), 6},
      {"big-endian", be.Build({{Orientation(3)}}), 3},
      {"no orientation entry", le.Build({{other}}), 1},
      {"last entry of a directory wins", le.Build({{Orientation(8), Orientation(3)}}), 3},
      {"the thumbnail's directory comes last", be.Build({{Orientation(6)}, {Orientation(1)}}), 1},
      {"a value that is not a short is skipped", le.Build({{{kOrientation, kLong, 1, 6}}}), 1},
      {"an empty value list is skipped", le.Build({{{kOrientation, kShort, 0, 6}}}), 1},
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
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST(GetExifOrientationTest, ABlockCutShortGivesWhatItsEntriesSay) {
  const std::vector<uint8_t> block = TiffWriter(false).Build({{Orientation(6), Orientation(3)}});
  // The second entry is cut off: the first one counts.
  const std::vector<uint8_t> cut(block.begin(), block.begin() + 10 + 12 + 4);
  EXPECT_EQ(GetExifOrientation(cut).value(), 6);
  // Only the header and the entry count are left.
  const std::vector<uint8_t> bare(block.begin(), block.begin() + 10);
  EXPECT_EQ(GetExifOrientation(bare).value(), 1);
}

TEST(GetExifOrientationTest, ADirectoryChainThatLoopsEnds) {
  std::vector<uint8_t> block = TiffWriter(false).Build({{Orientation(6)}});
  block[block.size() - 4] = 8;  // the next directory is the first one again
  EXPECT_EQ(GetExifOrientation(block).value(), 6);
}

TEST(GetExifOrientationTest, BytesWithoutABlockAreNotFound) {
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
      Concat({kMarker, TiffWriter(true).Build({{Orientation(6), {0x8769, kLong, 1, 26}},
                                               {Orientation(1), {0x0100, kShort, 9, 4}}})});
  std::mt19937 random(20);
  for (int round = 0; round < 5000; ++round) {
    std::vector<uint8_t> damaged = valid;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) damaged[random() % damaged.size()] = random() & 0xFF;
    damaged.resize(damaged.size() - random() % 12);
    const auto got = GetExifOrientation(damaged);
    if (!got) {
      EXPECT_TRUE(got.error().Is(ErrExifNotFound()));
    }
  }
}

}  // namespace
}  // namespace brendolax::platform
