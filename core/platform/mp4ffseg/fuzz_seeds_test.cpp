// The fuzz target's checks over its seeds and deterministic mutations of them: every
// input must give a value or an error, never a crash or a read outside its bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "core/platform/mp4ffseg/testing/ffmpeg_clip.h"
#include "core/platform/mp4ffseg/testing/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace brendolax::mp4ffseg {
namespace {

std::vector<std::vector<uint8_t>> Seeds() {
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(BX_MP4FFSEG_SEEDS)) {
    seeds.push_back(ReadFileBytes(entry.path().string()));
  }
  return seeds;
}

// Where a known box type stands, so that its size field (4 bytes before) and the words
// after it (version and flags, entry counts, first entries) can be set to extremes.
std::vector<size_t> BoxTypePositions(const std::vector<uint8_t>& bytes) {
  static const char* const kTypes[] = {"moov", "trak", "mdia", "minf", "stbl", "stsd",
                                       "stts", "ctts", "stss", "stsc", "stco", "co64",
                                       "stsz", "mdhd", "hdlr", "mdat", "tkhd", "mvhd",
                                       "avc1", "mp4a", "ftyp", "moof", "sdtp", "elng"};
  std::vector<size_t> out;
  for (size_t i = 4; i + 4 <= bytes.size(); ++i) {
    for (const char* t : kTypes) {
      if (std::equal(t, t + 4, bytes.begin() + static_cast<std::ptrdiff_t>(i))) out.push_back(i);
    }
  }
  return out;
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  if (at + 4 > b.size()) return;
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

TEST(FuzzSeedsTest, SeedsRunThroughTheTarget) {
  const auto seeds = Seeds();
  ASSERT_GE(seeds.size(), 3u);
  int planned = 0;
  for (const auto& seed : seeds) {
    EXPECT_EQ(LLVMFuzzerTestOneInput(seed.data(), seed.size()), 0);
    if (CheckBoxesAndPlan(seed)) ++planned;
  }
  EXPECT_EQ(planned, static_cast<int>(seeds.size()) - 1);  // all but the fragmented one
}

TEST(FuzzSeedsTest, EveryTruncationIsAnError) {
  for (const auto& seed : Seeds()) {
    const size_t step = std::max<size_t>(1, seed.size() / 300);
    for (size_t n = 0; n < seed.size(); n += step) {
      const std::vector<uint8_t> cut(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_FALSE(CheckBoxesAndPlan(cut)) << "cut at " << n << " of " << seed.size();
    }
  }
}

TEST(FuzzSeedsTest, MutatedSizesCountsAndBytesNeverCrash) {
  std::mt19937 random(30);
  for (const auto& seed : Seeds()) {
    for (const size_t at : BoxTypePositions(seed)) {
      for (const uint32_t v : {0u, 1u, 7u, 9u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        for (const ptrdiff_t word : {-4, 4, 8, 12, 16}) {
          std::vector<uint8_t> m = seed;
          PutU32(m, at + static_cast<size_t>(word), v);
          (void)CheckBoxesAndPlan(m);
        }
      }
      std::vector<uint8_t> huge = seed;  // a 64-bit size far past the end
      PutU32(huge, at - 4, 1);
      PutU32(huge, at + 4, 0x7FFFFFFF);
      (void)CheckBoxesAndPlan(huge);
    }
    for (int i = 0; i < 1000; ++i) {
      std::vector<uint8_t> m = seed;
      const int flips = 1 + static_cast<int>(random() % 4);
      for (int f = 0; f < flips; ++f) m[random() % m.size()] = static_cast<uint8_t>(random());
      (void)CheckBoxesAndPlan(m);
    }
  }
}

}  // namespace
}  // namespace brendolax::mp4ffseg
