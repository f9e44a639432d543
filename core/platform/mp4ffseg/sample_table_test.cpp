/*
 * Builds SampleTable from small hand-made tables and checks the lookups against values worked out
 * by hand. Each test starts from SixSamples, a consistent set of tables, and the refusal cases
 * spoil one table or the file size at a time, so that the error can be traced to that change.
 */
#include "core/platform/mp4ffseg/sample_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brendolax::mp4ffseg {
namespace {

using testing::HasSubstr;

// Six samples in four chunks: two, two, one, one.
Stbl SixSamples() {
  Stbl s;
  s.stsz = Stsz{0, 6, {1, 2, 3, 4, 5, 6}};
  // The deltas of 0 put samples 4, 5 and 6 all at time 30, which tests the choice among equal
  // times.
  s.stts = std::vector<SttsEntry>{{3, 10}, {2, 0}, {1, 5}};
  s.stsc = std::vector<StscEntry>{{1, 2, 1}, {3, 1, 1}};
  s.chunk_offsets = std::vector<uint64_t>{100, 200, 300, 400};
  return s;
}

TEST(SampleTableTest, DecodeTimesFromRuns) {
  auto t = SampleTable::New(SixSamples(), 1000);
  ASSERT_TRUE(t) << t.error().Message();
  const uint64_t want[] = {0, 10, 20, 30, 30, 30, 35};  // sample 7: the whole duration
  for (uint32_t n = 1; n <= 7; ++n) EXPECT_EQ(t->DecodeTime(n), want[n - 1]) << n;
  EXPECT_EQ(t->Duration(3), 10u);
  EXPECT_EQ(t->Duration(5), 0u);
  EXPECT_EQ(t->Duration(6), 5u);
}

TEST(SampleTableTest, FirstSampleAtOrAfterATime) {
  auto t = SampleTable::New(SixSamples(), 1000);
  ASSERT_TRUE(t);
  // Sample 0 stands for an expected error, as real numbers start at 1. Time 25 gives sample 4, the
  // first of the three at 30; 31 and 35 fail because no sample starts after 30, though the track
  // lasts until 35.
  const struct {
    uint64_t time;
    uint32_t sample;
  } cases[] = {{0, 1}, {1, 2}, {10, 2}, {25, 4}, {30, 4}, {31, 0}, {35, 0}};
  for (const auto& c : cases) {
    auto n = t->FirstSampleAtOrAfter(c.time);
    if (c.sample == 0) {
      EXPECT_FALSE(n) << c.time;  // no sample starts that late
    } else {
      ASSERT_TRUE(n) << c.time;
      EXPECT_EQ(*n, c.sample) << c.time;
    }
  }
}

TEST(SampleTableTest, OffsetsFromChunksAndSizes) {
  auto t = SampleTable::New(SixSamples(), 1000);
  ASSERT_TRUE(t);
  // Sample 2 follows the 1 byte of sample 1 in the chunk at 100, and sample 4 the 3 bytes of
  // sample 3 in the chunk at 200. The others each begin a chunk.
  const uint64_t want[] = {100, 101, 200, 203, 300, 400};
  for (uint32_t n = 1; n <= 6; ++n) EXPECT_EQ(*t->Offset(n), want[n - 1]) << n;

  Stbl common = SixSamples();
  // A common size replaces the list: sample 2 now lies 7 bytes after the chunk's start at 100.
  common.stsz = Stsz{7, 6, {}};
  auto c = SampleTable::New(common, 1000);
  ASSERT_TRUE(c);
  EXPECT_EQ(*c->Offset(2), 107u);
  EXPECT_EQ(c->Size(6), 7u);
}

TEST(SampleTableTest, RefusesTablesThatContradictEachOther) {
  const struct {
    const char* name;
    void (*change)(Stbl&);
    int64_t file_size;
    const char* error;
  } cases[] = {
      {"no stsz", [](Stbl& s) { s.stsz.reset(); }, 1000, "missing stsz box"},
      {"no chunk offsets", [](Stbl& s) { s.chunk_offsets.reset(); }, 1000,
       "missing stco or co64 box"},
      {"short stts",
       [](Stbl& s) {
         s.stts = std::vector<SttsEntry>{{5, 1}};
       },
       1000, "stts covers 5 samples, fewer than the 6 of stsz"},
      {"overflowing stts",
       [](Stbl& s) {
         // One entry's product still fits in 64 bits; adding the second one overflows.
         s.stts = std::vector<SttsEntry>{{0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF}};
       },
       1000, "stts: the decode times overflow"},
      {"short ctts",
       [](Stbl& s) {
         s.ctts = std::vector<CttsEntry>{{2, 0}};
       },
       1000, "ctts covers 2 samples"},
      {"sync sample 0", [](Stbl& s) { s.stss = std::vector<uint32_t>{0}; }, 1000,
       "stss: sync sample 0"},
      {"sync samples out of order",
       [](Stbl& s) {
         s.stss = std::vector<uint32_t>{3, 2};
       },
       1000, "stss: sync sample 2"},
      {"sync sample past the end", [](Stbl& s) { s.stss = std::vector<uint32_t>{7}; }, 1000,
       "stss: sync sample 7"},
      {"stsc not from chunk 1",
       [](Stbl& s) {
         // Chunks 2 to 4 with 6 samples each would cover 18, enough for the six, so only the rule
         // about the first chunk refuses this.
         s.stsc = std::vector<StscEntry>{{2, 6, 1}};
       },
       1000, "stsc: entry 1"},
      {"stsc past the chunks",
       [](Stbl& s) {
         // There are four chunks, so chunk 5 is one past the last.
         s.stsc = std::vector<StscEntry>{{1, 1, 1}, {5, 1, 1}};
       },
       1000, "stsc: entry 2 names chunk 5"},
      {"stsc covers too few",
       [](Stbl& s) {
         // One sample in each of the four chunks makes 4.
         s.stsc = std::vector<StscEntry>{{1, 1, 1}};
       },
       1000, "stsc covers 4 samples, fewer than the 6"},
      {"more bytes than the file", [](Stbl&) {}, 20,
       "stsz: the samples' 21 bytes are more than the file's 20"},
      {"a common size repeated too often",
       [](Stbl& s) {
         // The size check comes before the coverage checks, so the error speaks of bytes although
         // stts covers far fewer samples too.
         s.stsz = Stsz{1, 0xFFFFFFFF, {}};
       },
       1000, "stsz: 4294967295 samples of 1 bytes"},
  };
  for (const auto& c : cases) {
    Stbl stbl = SixSamples();
    c.change(stbl);
    auto t = SampleTable::New(stbl, c.file_size);
    ASSERT_FALSE(t) << c.name;
    EXPECT_THAT(t.error().Message(), HasSubstr(c.error)) << c.name;
  }
}

}  // namespace
}  // namespace brendolax::mp4ffseg
