/*
 * Takes one input through the same steps as a real file: decode, plan, sample lookup, init
 * segment. Results are thrown away, since what counts is that each step ends with a value or an
 * error.
 */
#include "core/platform/mp4ffseg/testing/fuzz_checks.h"

#include "core/platform/mp4ffseg/box_header.h"
#include "core/platform/mp4ffseg/codecs.h"
#include "core/platform/mp4ffseg/init_segment.h"
#include "core/platform/mp4ffseg/read_seeker.h"
#include "core/platform/mp4ffseg/segment_writer.h"
#include "core/platform/mp4ffseg/segmenter.h"
#include "core/platform/mp4ffseg/validate.h"

namespace brendolax::mp4ffseg {

base::Result<> CheckBoxesAndPlan(std::span<const uint8_t> input) {
  BytesReadSeeker stream(input);
  // The loose codec walk must end on any input, with codes or with an error.
  AVCodecs codecs;
  (void)DetectAVCodecsLoose(stream, codecs);
  // The decode seeks to the start itself, so it does not matter where the codec walk left the
  // stream.
  const File file = BX_TRY(SafeDecodeFile(stream));
  Segmenter segmenter = BX_TRY(NewSegmenter(file));
  // Both targets use one segmenter, so the second round plans over the intervals of the first.
  for (const uint32_t target_ms : {5u, 2000u}) {
    const SegmentStarts starts = BX_TRY(GetSegmentStartsFromVideo(segmenter, target_ms));
    BX_TRY(segmenter.SetTargetSegmentation(starts.video_time_scale, starts.points));
    for (const Track& t : segmenter.tracks) {
      (void)SegmentDurationsMs(t);
      for (const SampleInterval& iv : t.segments) {
        BX_TRY(GetFullSamplesForInterval(file, t, iv.start_nr, iv.end_nr));
      }
    }
  }
  BX_TRY(MakeMuxedInitSegment(segmenter));
  return base::Ok();
}

}  // namespace brendolax::mp4ffseg
