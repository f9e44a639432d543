// Writing the plan: the init segment, then one media segment per planned segment, each
// a single movie fragment that carries every kept track.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/base/log.h"
#include "core/platform/mp4ffseg/file_sink.h"
#include "core/platform/mp4ffseg/media_segment.h"
#include "core/platform/mp4ffseg/segmenter.h"

namespace brendolax::mp4ffseg {

// The fragment flags of a source sample: sync-sample and sample-dependency tables in,
// sample_flags out.
uint32_t TranslateSampleFlagsForFragment(const SampleTable& samples, uint32_t n);

// Samples first to last (inclusive; none when first > last) of the track, each checked
// to lie inside one of the file's mdat payloads.
[[nodiscard]] base::Result<std::vector<FullSample>> GetFullSamplesForInterval(const File& file,
                                                                              const Track& track,
                                                                              uint32_t first,
                                                                              uint32_t last);

// Writes what `encode` puts into the file through the write buffer, aside: a failed
// write leaves the path as it was, so no half-written segment is seen.
[[nodiscard]] base::Result<> WriteBoxToFile(const std::string& path,
                                            const std::function<base::Result<>(FileSink&)>& encode);

// Writes prefix + "_0000.mp4" and the media segments "%s_%04d.m4s" from 1; segments
// written before a failure stay (the run removes them).
[[nodiscard]] base::Result<> MakeSingleTrackSegments(const base::Logger& logger,
                                                     Segmenter& segmenter, const File& file,
                                                     ReadSeeker& source, const std::string& prefix);

}  // namespace brendolax::mp4ffseg
