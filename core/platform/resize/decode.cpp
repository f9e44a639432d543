/*
 * Turns a forward-only stream into a decoded image, choosing the decoder by the format found in
 * the first bytes. The general formats are decoded straight from the stream and returned as
 * DecodeGeneral gives them. WebP and HEIF are first read whole into memory, because the decoder
 * and the orientation step that follows both need the file's bytes. Any other format is refused
 * before the rest of the stream is read.
 */
#include "core/platform/resize/decode.h"

#include <chrono>

#include "core/base/format.h"
#include "core/platform/resize/exif_orientation.h"
#include "core/platform/resize/general_decode.h"
#include "core/platform/resize/head.h"
#include "core/platform/resize/heif_decode.h"
#include "core/platform/resize/orientation.h"
#include "core/platform/resize/webp_decode.h"

namespace brendolax::platform {

namespace {

using Clock = std::chrono::steady_clock;
using vips::VImage;

// WebP and HEIF are decoded from the whole file in memory, which is also where their
// EXIF block is looked for.
base::Result<VImage> DecodeInMemory(std::span<const uint8_t> file, std::string_view format) {
  if (!IsHeifFormat(format)) return DecodeWebP(file);
  const auto orientation = GetExifOrientation(file);
  // A file without an orientation passes false, the same as one whose orientation needs no turn.
  return DecodeHeif(file, orientation && TurnsImage(*orientation));
}

}  // namespace

base::Result<VImage> ReadAndDecode(base::Reader& in, std::string_view file_type,
                                   const base::Logger& logger) {
  const auto start = Clock::now();
  const StreamHead head = BX_TRY(ReadHead(in, file_type));
  // ReadHead has already taken these bytes from a stream that cannot rewind, so they are given out
  // again ahead of the rest.
  ReplayReader stream(head.bytes, in);
  if (IsGeneralFormat(head.format)) {
    auto image = DecodeGeneral(stream);
    // Logged before the result is looked at, so a failed decode leaves its duration too.
    logger.Debug("done decoding", "format", head.format, "duration", Clock::now() - start);
    return image;
  }
  if (head.format != "webp" && !IsHeifFormat(head.format)) {
    return base::Errorf("unsupported image format: %s", head.format);
  }
  const std::vector<uint8_t> file = BX_TRY(ReadAll(stream));
  const VImage decoded = BX_TRY(DecodeInMemory(file, head.format));
  logger.Debug("done decoding", "format", head.format, "duration", Clock::now() - start);
  const auto turn_start = Clock::now();
  auto upright = FixOrientation(decoded, file);
  logger.Debug("done fixing orientation", "format", head.format, "duration",
               Clock::now() - turn_start);
  return upright;
}

}  // namespace brendolax::platform
