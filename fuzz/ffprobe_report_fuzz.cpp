// ffprobe's JSON report of a file from anywhere, and its conversion into the video
// record: any text decodes or fails, whatever decodes converts or fails, never a fault.
#include "core/platform/video/ffprobe_report.h"
#include "core/platform/video/video_conversion.h"
#include "fuzz/harness.h"

using namespace brendolax;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  const auto report = platform::DecodeFFMpegData(json);
  if (!report) return 0;
  (void)report->GetVideoStream();
  (void)report->GetAudioStream();
  platform::LocalMediaItem item;
  item.Name = "clip.MOV";
  static const base::Logger logger = fuzz::QuietLogger();
  // With the size as the bit rate's only other source: a file of 0 bytes, and of 1 MB.
  for (const int64_t bytes : {int64_t{0}, int64_t{1} << 20}) {
    if (const auto record =
            platform::ConvertFFMpegDataToVideoMetaData(*report, item, bytes, logger)) {
      (void)record->String();
      (void)record->GetCorrectedWidth();
      (void)record->GetCorrectedHeight();
    }
  }
  return 0;
}
