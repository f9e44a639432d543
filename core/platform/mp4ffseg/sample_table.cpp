/*
 * New turns the run-length tables into vectors of runs, each marked with the number of its first
 * sample, and the lookups find the run of a sample with RunOf and count on from its start. Offset
 * combines two of them: the chunk's position from ChunkOf and the bytes between the chunk's first
 * sample and the wanted one from BytesBefore. FirstSampleAtOrAfter goes the other way, bisecting
 * over DecodeTime. Most lookups index without a check, so callers must pass sample numbers from 1
 * to SampleCount.
 */
#include "core/platform/mp4ffseg/sample_table.h"

#include <algorithm>

#include "core/base/format.h"

namespace brendolax::mp4ffseg {

using base::Errorf;
using base::Result;

namespace {

// The last run whose first sample is at or before n: runs are ordered by first sample.
template <class Run>
const Run& RunOf(const std::vector<Run>& runs, uint64_t n) {
  // Gives the first run that starts after n, so the one before it holds n. The step back needs a
  // first run starting at 1 and n of at least 1. When an entry with count 0 makes two runs start
  // at the same sample, the later one is taken, which is the one that really has samples.
  const auto it = std::upper_bound(runs.begin(), runs.end(), n,
                                   [](uint64_t nr, const Run& r) { return nr < r.first_sample; });
  return *(it - 1);
}

}  // namespace

Result<SampleTable> SampleTable::New(const Stbl& stbl, int64_t file_size) {
  if (!stbl.stsz) return Errorf("missing stsz box");
  SampleTable t;
  t.count_ = stbl.stsz->sample_count;
  // A track without samples may lack the timing and chunk tables.
  const bool has_samples = t.count_ > 0;
  if (has_samples && !stbl.stts) return Errorf("missing stts box");
  if (has_samples && !stbl.stsc) return Errorf("missing stsc box");
  if (has_samples && !stbl.chunk_offsets) return Errorf("missing stco or co64 box");

  // Sizes: a common size cannot repeat more often than the file has bytes.
  t.common_size_ = stbl.stsz->sample_size;
  if (t.common_size_ != 0) {
    if (static_cast<unsigned __int128>(t.common_size_) * t.count_ >
        static_cast<uint64_t>(file_size)) {
      return Errorf("stsz: %d samples of %d bytes are more than the file's %d bytes", t.count_,
                    t.common_size_, file_size);
    }
  } else {
    t.sizes_ = stbl.stsz->sizes;
    // One element more than the sizes, starting with 0: sizes 1, 2, 3 give sums 0, 1, 3, 6, and
    // the bytes before sample 3 are element 2, which is 3.
    t.size_sums_.resize(t.sizes_.size() + 1);
    for (size_t i = 0; i < t.sizes_.size(); ++i)
      t.size_sums_[i + 1] = t.size_sums_[i] + t.sizes_[i];
    if (t.size_sums_.back() > static_cast<uint64_t>(file_size)) {
      return Errorf("stsz: the samples' %d bytes are more than the file's %d bytes",
                    t.size_sums_.back(), file_size);
    }
  }

  // Decode times: a run per stts entry, with the time at which it starts.
  uint64_t time = 0;
  for (const SttsEntry& e : stbl.stts.value_or(std::vector<SttsEntry>{})) {
    // The run is stored before the totals move on, so it holds its own start: entries of 3 samples
    // by 10 and 2 by 0 give runs at sample 1, time 0 and sample 4, time 30.
    t.times_.push_back({t.timed_samples_ + 1, time, e.delta});
    t.timed_samples_ += e.count;
    // The product of two 32-bit values fits in 64 bits; only the sum can overflow.
    if (__builtin_add_overflow(time, static_cast<uint64_t>(e.count) * e.delta, &time)) {
      return Errorf("stts: the decode times overflow");
    }
  }
  // Covering more samples than stsz is accepted; the surplus is simply never asked for.
  if (t.timed_samples_ < t.count_) {
    return Errorf("stts covers %d samples, fewer than the %d of stsz", t.timed_samples_, t.count_);
  }

  if (stbl.ctts) {
    uint64_t covered = 0;
    for (const CttsEntry& e : *stbl.ctts) {
      t.offsets_.push_back({covered + 1, e.offset});
      covered += e.count;
    }
    if (covered < t.count_) {
      return Errorf("ctts covers %d samples, fewer than the %d of stsz", covered, t.count_);
    }
  }

  if (stbl.stss) {
    uint32_t previous = 0;
    for (const uint32_t n : *stbl.stss) {
      // Starting from previous = 0, this refuses 0, duplicates and descending numbers at once.
      // IsSyncListed relies on the order for its binary search.
      if (n <= previous || n > t.count_) {
        return Errorf("stss: sync sample %d out of order or outside 1..%d", n, t.count_);
      }
      previous = n;
    }
    t.sync_ = stbl.stss;
  }
  if (stbl.sdtp) t.dependencies_ = *stbl.sdtp;

  // Chunks: a run per stsc entry, up to the next entry's first chunk or the last chunk.
  // A track without samples reads no chunk, so its tables are not looked at.
  if (!has_samples) return t;
  t.chunk_offsets_ = *stbl.chunk_offsets;
  const auto chunk_count = static_cast<uint64_t>(t.chunk_offsets_.size());
  const std::vector<StscEntry>& stsc = *stbl.stsc;
  uint64_t covered = 0;
  for (size_t i = 0; i < stsc.size(); ++i) {
    const StscEntry& e = stsc[i];
    // The last entry reaches through the last chunk, hence one past it as its end.
    const uint64_t next_first = i + 1 < stsc.size() ? stsc[i + 1].first_chunk : chunk_count + 1;
    if ((i == 0 && e.first_chunk != 1) || next_first <= e.first_chunk ||
        e.first_chunk > chunk_count) {
      return Errorf("stsc: entry %d names chunk %d out of order or past the %d chunks", i + 1,
                    e.first_chunk, chunk_count);
    }
    t.chunks_.push_back({covered + 1, e.first_chunk, e.samples_per_chunk});
    // With four chunks, entries (chunk 1, 2 samples) and (chunk 3, 1 sample) cover (3 - 1) * 2 = 4
    // and (5 - 3) * 1 = 2 samples, so the second run starts at sample 5.
    covered += (next_first - e.first_chunk) * e.samples_per_chunk;
  }
  if (covered < t.count_) {
    return Errorf("stsc covers %d samples, fewer than the %d of stsz", covered, t.count_);
  }
  return t;
}

uint64_t SampleTable::DecodeTime(uint64_t n) const {
  if (times_.empty()) return 0;
  const TimeRun& run = RunOf(times_, n);
  return run.start_time + (n - run.first_sample) * run.delta;
}

uint32_t SampleTable::Duration(uint32_t n) const {
  return times_.empty() ? 0 : RunOf(times_, n).delta;
}

int32_t SampleTable::CompositionOffset(uint32_t n) const {
  return offsets_.empty() ? 0 : RunOf(offsets_, n).offset;
}

uint32_t SampleTable::Size(uint32_t n) const {
  return common_size_ != 0 ? common_size_ : sizes_[n - 1];
}

uint64_t SampleTable::BytesBefore(uint32_t n) const {
  return common_size_ != 0 ? static_cast<uint64_t>(common_size_) * (n - 1) : size_sums_[n - 1];
}

SampleTable::Chunk SampleTable::ChunkOf(uint32_t n) const {
  const ChunkRun& run = RunOf(chunks_, n);
  // The divisor is not 0 for samples 1 to count_: a run of empty chunks starts at the same sample
  // as the run after it, which RunOf prefers, or past the last sample.
  const uint64_t index = (n - run.first_sample) / run.samples_per_chunk;
  return {static_cast<uint32_t>(run.first_chunk + index),
          static_cast<uint32_t>(run.first_sample + index * run.samples_per_chunk)};
}

Result<uint64_t> SampleTable::Offset(uint32_t n) const {
  const Chunk chunk = ChunkOf(n);
  uint64_t offset = 0;
  // For sizes 1 to 6 and a chunk at 200 that starts with sample 3, sample 4 lies at 200 + (6 - 3)
  // = 203. The result is not compared with the file size here.
  if (__builtin_add_overflow(chunk_offsets_[chunk.number - 1],
                             BytesBefore(n) - BytesBefore(chunk.first_sample), &offset)) {
    return Errorf("sample %d: offset overflows", n);
  }
  return offset;
}

Result<uint32_t> SampleTable::FirstSampleAtOrAfter(uint64_t time) const {
  // Once the last sample is known to qualify, the bisection must find an answer, and hi always
  // names a sample that qualifies.
  if (count_ == 0 || DecodeTime(count_) < time) {
    return Errorf("no sample starts at or after time %d", time);
  }
  uint32_t lo = 1;
  uint32_t hi = count_;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (DecodeTime(mid) >= time) {
      // Keeping mid in the range leads to the first of several samples with equal times, which a
      // delta of 0 produces.
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

bool SampleTable::IsSyncListed(uint32_t n) const {
  return sync_ && std::binary_search(sync_->begin(), sync_->end(), n);
}

std::optional<uint8_t> SampleTable::Dependency(uint32_t n) const {
  // The sdtp length is not checked in New, so a sample past its end has no dependency byte.
  if (n == 0 || n > dependencies_.size()) return std::nullopt;
  return dependencies_[n - 1];
}

}  // namespace brendolax::mp4ffseg
