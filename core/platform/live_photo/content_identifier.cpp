/*
 * Gets the identifier from a photo by parsing its maker notes in memory, and from a video by
 * running ffprobe and decoding its JSON. Each step that fails ends in an empty result; only the
 * video side logs, and only when the run or the decoding fails, not when the tag is absent or
 * blank.
 */
#include "core/platform/live_photo/content_identifier.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/base/io.h"
#include "core/base/log.h"
#include "core/platform/live_photo/apple_maker_note.h"
#include "core/platform/paths.h"
#include "core/platform/tools/ffmpeg_run.h"
#include "core/platform/tools/output_text.h"
#include "core/platform/video/ffprobe_report.h"

namespace brendolax::platform {

namespace {

// Cameras put the EXIF block near the start; the cap bounds what a huge file costs.
constexpr size_t kPhotoSearchBytes = 64 << 20;
constexpr const char* kVideoIdentifierTag = "com.apple.quicktime.content.identifier";

// Gives at most `limit` bytes, fewer when the file is shorter. A read error discards what was
// already read, while an empty file gives an empty vector rather than nothing.
std::optional<std::vector<uint8_t>> ReadPrefix(const std::string& path, size_t limit) {
  base::Result<base::FileReader> file = base::FileReader::Open(path);
  if (!file) return std::nullopt;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> chunk(1 << 16);
  while (bytes.size() < limit) {
    base::Result<size_t> n = file->Read(chunk);
    if (!n) return std::nullopt;
    if (*n == 0) break;
    // Trims the last chunk: with a limit of 100000, a full first chunk of 65536 leaves room for
    // 34464.
    const size_t take = std::min(*n, limit - bytes.size());
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(take));
  }
  return bytes;
}

}  // namespace

std::optional<std::string> ApplePhotoContentIdentifier(const std::string& path) {
  const std::optional<std::vector<uint8_t>> bytes = ReadPrefix(path, kPhotoSearchBytes);
  if (!bytes) return std::nullopt;
  // The notes are views into `bytes`, which must stay alive throughout the loop. A note that is no
  // Apple note gives nothing, and the next one is tried.
  for (const std::span<const uint8_t> note : ExifMakerNotes(*bytes)) {
    if (auto id = AppleMakerNoteStringTag(note, kAppleContentIdentifierTag)) return id;
  }
  return std::nullopt;
}

std::optional<std::string> AppleVideoContentIdentifier(const std::string& path,
                                                       base::Duration limit) {
  const base::Logger log = base::DefaultLogger();
  // An absolute path cannot be read as an option ("-x") or a protocol ("http:").
  const base::Result<std::string> input = AbsolutePath(path);
  if (!input) return std::nullopt;
  const base::CancellableContext timed = base::WithTimeout(base::Context::Background(), limit);
  // -show_format prints the container's data, where the tag is looked up; -v quiet silences
  // ffprobe's own log.
  const ToolRun run = CallFFMPEG(timed.ctx, "ffprobe",
                                 {"-v", "quiet", "-print_format", "json", "-show_format", *input});
  timed.cancel();
  // `error` is a result, so it tests false when the run failed. Checked before decoding, as the
  // output of a failed run may be incomplete.
  if (!run.error) {
    log.Error("ffprobe failed to extract content identifier", "path", path, "error",
              run.error.error(), "output", run.standard_output, "stderr", run.standard_error);
    return std::nullopt;
  }
  const base::Result<FFMpegData> report = DecodeFFMpegData(run.standard_output);
  if (!report) {
    log.Error("failed to unmarshal ffprobe output", "path", path, "error", report.error(), "output",
              run.standard_output, "stderr", run.standard_error);
    return std::nullopt;
  }
  const auto tag = report->Format.Tags.find(kVideoIdentifierTag);
  if (tag == report->Format.Tags.end()) return std::nullopt;
  const std::string_view id = TrimSpace(tag->second);
  if (id.empty()) return std::nullopt;
  // Copied because `id` is a view into the report, which ends with this function.
  return std::string(id);
}

}  // namespace brendolax::platform
