// The lookups of one track's sample tables, built once with prefix sums so that every
// lookup is a bisection: decode time and duration, composition offset, size, chunk and
// file offset, sync and dependency flags of a sample, and the first sample at a time.
//
// Building checks that the tables agree: the timing and chunk tables cover every sample
// of the size table, sync samples are listed in order and exist, and the samples' bytes
// cannot add up to more than the file holds. Inside, lookups trust those checks.
// Sample numbers count from 1.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/error.h"
#include "core/platform/mp4ffseg/boxes.h"

namespace brendolax::mp4ffseg {

class SampleTable {
 public:
  // `file_size` bounds the sum of the sample sizes.
  [[nodiscard]] static base::Result<SampleTable> New(const Stbl& stbl, int64_t file_size);

  uint32_t SampleCount() const { return count_; }

  // The sum of the durations of samples 1 to n-1; n may be one past the last sample,
  // which gives the track's whole duration.
  uint64_t DecodeTime(uint64_t n) const;
  uint32_t Duration(uint32_t n) const;
  int32_t CompositionOffset(uint32_t n) const;
  uint32_t Size(uint32_t n) const;
  // The position of the sample's bytes in the file.
  [[nodiscard]] base::Result<uint64_t> Offset(uint32_t n) const;

  // The first sample whose decode time is at or after `time`; an error when no sample
  // starts that late.
  [[nodiscard]] base::Result<uint32_t> FirstSampleAtOrAfter(uint64_t time) const;

  // The sync-sample table, when the track has one (it may be empty).
  const std::optional<std::vector<uint32_t>>& SyncSamples() const { return sync_; }
  bool IsSyncListed(uint32_t n) const;
  // The sample-dependency byte of the sample, when the track has one for it.
  std::optional<uint8_t> Dependency(uint32_t n) const;

 private:
  struct TimeRun {
    uint64_t first_sample;  // of the run, from 1
    uint64_t start_time;    // decode time of that sample
    uint32_t delta;
  };
  struct OffsetRun {
    uint64_t first_sample;
    int32_t offset;
  };
  struct ChunkRun {
    uint64_t first_sample;
    uint32_t first_chunk;
    uint32_t samples_per_chunk;
  };
  struct Chunk {
    uint32_t number;        // from 1
    uint32_t first_sample;  // its first sample
  };
  Chunk ChunkOf(uint32_t n) const;
  // The bytes of samples 1 to n-1.
  uint64_t BytesBefore(uint32_t n) const;

  uint32_t count_ = 0;
  uint64_t timed_samples_ = 0;  // how many samples stts covers (at least count_)
  std::vector<TimeRun> times_;
  std::vector<OffsetRun> offsets_;
  std::vector<ChunkRun> chunks_;
  std::vector<uint64_t> chunk_offsets_;
  uint32_t common_size_ = 0;
  std::vector<uint32_t> sizes_;
  std::vector<uint64_t> size_sums_;  // size_sums_[i]: bytes of the first i samples
  std::optional<std::vector<uint32_t>> sync_;
  std::vector<uint8_t> dependencies_;
};

}  // namespace brendolax::mp4ffseg
